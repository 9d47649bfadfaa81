// VisualTrail: a ribbon behind a moving scene node (a sword swing, the wake of a projectile, a streak behind a
// runner). It is a node, usually hung on a bone or part of an actor, and an Updatable of the global update pass:
// while it emits it samples its own world position and Y axis at a fixed interval into a list of points, ages
// them and rebuilds a triangle strip between them in a dynamic vertex buffer of its own ("trail:vb"); when
// emitting stops it fades out over the fade time and then empties itself. Each point's colour fades with its age
// over the duration. The ribbon follows the Y axis each point was sampled with, or (a billboard trail) turns its
// flat side toward the camera.
//
// The ribbon draws in the Transparent pass only, with "VDecl/PTC", "VProg/trail" (world-space vertices through
// the pipeline's "VP__VIEWPROJECTION") and "FShader/trail-x1", "-x2" or "-x4" by overbright, blended by alpha
// or additively, without culling and without writing depth.
//
// The point list holds as many points as set_duration gave it room for and drops its oldest point for each new
// one once full; the vertex buffer is sized for that room (at least 18,432 bytes) and made again when
// set_duration grows the room past it. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_Strip.h"

class VertexBufferDX9;

class VisualTrail : public Node3D, public Updatable {
public:
    static constexpr i32 BlendingAlpha = 2;
    static constexpr i32 BlendingAdditive = 4;
    // The vertex buffer never holds less than this (768 vertices, 128 ribbon segments).
    static constexpr u32 MinBufferBytes = 18432;
    // One ribbon segment: two triangles of PTC vertices.
    static constexpr u32 SegmentBytes = 6 * sizeof(PtcVertex);

    using Vertex = PtcVertex;

    // One sampled point, in world space.
    struct TrailPoint {
        Vector3 position;   // the node's world translation when sampled
        Vector3 axis;       // the node's world Y axis then
        f32 age;            // seconds since it was sampled
        f32 segment_length; // distance to the previous point, 0 for the first of a trail
    };

    // Width 1, no head extension, white, overbright 1, Alpha blending, no image, a point every 1/30 s, duration 1,
    // fade time 1, following the node's axis. Registered for updates but not enabled: it draws nothing until
    // set_emitting(true).
    VisualTrail();
    // Releases the vertex buffer and the points, and leaves the update list.
    ~VisualTrail() override;

    const HString& class_name() const override;
    // Draws the ribbon in the Transparent pass; other passes draw nothing.
    void draw(RenderDX9& device, u32 pass) override;
    // The midpoint of the oldest and the newest point with half their distance as radius; with fewer than two
    // points the world position and radius 10.
    void bounding_sphere(BoundingSphere& out) override;

    // The clamps below keep values within 0.001 of a bound as given; NaN becomes the lower bound.
    // Duration clamped to [0.1, 10] s; a point count of 0 takes one point per 1/60 s (59 for one second). The
    // interval becomes duration / count, the fade time 0.15 x duration, and the list is emptied with room for
    // count + 1 points. A count whose vertex buffer would not fit in 32 bits, or whose room cannot be had, is an
    // error and leaves room for 8 points.
    void set_duration(f32 seconds, u32 point_count);
    // Clamped to [0.1, 10] s.
    void set_fade_time(f32 seconds);
    // The half-width of the ribbon, clamped to [0.001, 1000].
    void set_width(f32 width);
    // How far the newest point is pushed forward along the newest segment; not clamped.
    void set_head_extension(f32 extension) { _head_extension = extension; }
    // Red, green and blue clamped to [0, 1]; the alpha is not used.
    void set_color(const f32 rgba[4]);
    void set_overbright(i32 overbright) { _overbright = overbright; }
    void set_blend_mode(i32 blending) { _blend_mode = blending; }
    // The frames of a texture name or "atlas.image"; only the first frame is drawn.
    void set_image(const char* name) { _image.construct(name); }
    // One frame of exactly these texture coordinates.
    void set_image_uv(Texture_ref texture, f32 ua, f32 va, f32 ub, f32 vb, bool rotated) {
        _image.set_uv(texture, ua, va, ub, vb, rotated);
    }
    void set_billboard_trail(bool on) { _billboard_trail = on; }
    // true: the trail starts afresh with two points at the node's world position and is updated from now on.
    // false: the fade-out starts (a trail that is not running stays as it is).
    void set_emitting(bool on);

    // One step of dt milliseconds: the fade-out or the sampling, the points' ages, then build_geometry.
    void update(f32 dt) override;
    // Rebuilds the vertex buffer from the points.
    void build_geometry();

    f32 width() const { return _width; }
    f32 head_extension() const { return _head_extension; }
    const f32* color() const { return _color; }
    i32 overbright() const { return _overbright; }
    i32 blend_mode() const { return _blend_mode; }
    f32 fade() const { return _fade; }
    f32 interval() const { return _interval; }
    f32 duration() const { return _duration; }
    f32 fade_time() const { return _fade_time; }
    f32 fade_left() const { return _fade_left; }
    bool fading() const { return _fading; }
    bool billboard_trail() const { return _billboard_trail; }
    f32 length() const { return _length; }
    f32 next_point() const { return _next_point; }
    const Array<TrailPoint>& points() const { return _points; }
    // How many points the list holds before it drops its oldest.
    u32 room() const { return _room; }
    u32 triangle_count() const { return _triangle_count; }
    VertexBufferDX9* vertex_buffer() const { return _vb; }
    // The size the vertex buffer was created with (0 before it exists).
    u32 vertex_buffer_bytes() const { return _vb_bytes; }

    // The shaders and the declaration are looked up at the first draw of the process and kept; this forgets them
    // so that the next draw looks them up again (for tests that load the packages anew).
    static void forget_resources();

private:
    // Room for n points (the list emptied); false when it cannot be had.
    bool make_room(u32 n);
    // Appends a point at the node's current world position and Y axis, dropping the oldest of a full list.
    void sample();
    void empty_points();
    // The vertex buffer, made or made larger for the room; null when the device gives none.
    VertexBufferDX9* buffer_for_room();

    f32 _width = 1.0f;
    f32 _head_extension = 0.0f;
    f32 _color[3] = {1.0f, 1.0f, 1.0f};
    i32 _overbright = 1;
    f32 _fade = 1.0f;
    i32 _blend_mode = BlendingAlpha;
    TextureImage _image;
    f32 _interval = 1.0f / 30.0f;
    f32 _duration = 1.0f;
    Array<TrailPoint> _points;
    u32 _room = 0;
    f32 _length = 0.0f;
    f32 _next_point = 0.0f;
    VertexBufferDX9* _vb = nullptr;
    u32 _vb_bytes = 0;
    u32 _triangle_count = 0;
    f32 _fade_left = 0.0f;
    f32 _fade_time = 1.0f;
    bool _billboard_trail = false;
    bool _fading = false;
};
