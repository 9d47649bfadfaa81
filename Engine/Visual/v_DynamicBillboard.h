// DynamicBillboard: a textured quad centred on the node's world position that faces the camera, stands
// upright turning only about the world's up axis, or keeps a fixed heading. It can sway one edge like
// vegetation in wind, run a frame animation over the frames of its image and be lit.
//
// Billboards never draw one by one: draw appends six PNTC vertices (centre, corner, texture coordinates,
// colour) to one process-wide batch, which goes to the device in a single call when the next quad needs
// other render settings, when the batch holds 1024 vertices or more, and when the render queue moves to
// another class (end_batch). The vertex programs expand each corner along the axes the flush uploads:
// centre + corner.x c10 + corner.y c9 + corner.z c8, transformed by c4 to c7 (the view-projection).
//
// The batch, its key, the billboard clock, the pbs settings and the sway generator are process-wide and
// belong to the main thread; only the render pass touches the batch.
#pragma once

#include "Core/app/ValueAnimation.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Visual/Node3D.h"

class DynamicBillboard : public Node3D {
public:
    static constexpr const char* Channel = "DynamicBillboard";

    // The blending values the billboard knows (the material "Blending" enumeration).
    static constexpr i32 BlendingOpaque = 1;
    static constexpr i32 BlendingAlpha = 2;
    static constexpr i32 BlendingAdditive = 4;

    // The vertex of the batch, laid out as "VDecl/PNTC" reads it (36 bytes).
    struct Vertex {
        f32 x, y, z;    // the billboard's centre
        f32 cx, cy, cz; // the corner in billboard units
        f32 u, v;
        u32 color; // alpha << 24 | red << 16 | green << 8 | blue
    };
    static_assert(sizeof(Vertex) == 36, "the PNTC vertex is 36 bytes");

    // The values of a billboard that its quads' batch key holds (with the texture and the sort order), laid
    // out so that a draw compares them at once.
    struct QuadKey {
        i32 blending;
        i32 overbright;
        i32 rotation_degrees;
        bool upright;
        bool heading_locked;
        bool lit;
        bool unused; // always false
    };
    static_assert(sizeof(QuadKey) == 16, "the quad key is compared as 16 bytes");

    // The batch is flushed before a quad is appended once it holds this many vertices.
    static constexpr u32 BatchVertices = 1024;

    // Width and height 1, Alpha blending, white, sort order 9900; the sway values come from the shared
    // generator, so billboards made one after another sway out of step.
    DynamicBillboard();
    ~DynamicBillboard() override;

    const HString& class_name() const override;
    // Appends the quad in the transparent pass (kind 1); other passes draw nothing.
    void draw(RenderDX9& device, u32 pass) override;
    void end_batch() override { flush_batch(); }
    // Centre at the world position, radius max(width, height) x 0.707.
    void bounding_sphere(BoundingSphere& out) override;

    void set_size(f32 width, f32 height) {
        _width = width;
        _height = height;
        shape();
    }
    void set_width(f32 width) {
        _width = width;
        shape();
    }
    void set_height(f32 height) {
        _height = height;
        shape();
    }
    void set_extent_z(f32 z) { _extent_z = z; }
    void set_upright(bool on) { _quad.upright = on; }
    void lock_heading(bool on) { _quad.heading_locked = on; }
    void set_pbs(bool on) { _quad.lit = on; }
    // The rotation in whole degrees (truncated toward zero, saturated) and its unit direction (-sin, cos, 0).
    void set_rotation(f32 radians);
    // The vertical offset subtracted from every corner; a negative anchor sways the top edge, any other the bottom.
    void set_anchor(f32 anchor) {
        _anchor = anchor;
        shape();
    }
    // The frames of a texture name or "atlas.image"; the number of frames obtained.
    u32 set_image(const char* name) {
        _frame_index = NoFrame;
        return _image.construct(name);
    }
    // One frame of exactly these texture coordinates.
    void set_image_uv(Texture_ref texture, const Vector2& first, const Vector2& second, bool rotated) {
        _frame_index = NoFrame;
        _image.set_uv(texture, first.x, first.y, second.x, second.y, rotated);
    }
    // Stores the blending; the packed colour keeps its premultiplication until the colour is set again.
    void set_blending(i32 blending) { _quad.blending = blending; }
    void set_color(const f32 rgba[4], i32 overbright);
    void set_opacity(f32 opacity);
    // Runs the frame index from 0 to the last frame over trunc(frames x 1000 / fps) ms; nothing for fps at or
    // below 1e-6 or an image of fewer than two frames. Does not start the animation.
    void set_animation(i32 type, f32 fps);
    void start_animation() {
        _animated = true;
        _frame_animation.restart();
    }
    void enable_sway(bool on) { _sway_enabled = on; }
    void set_sway_period(f32 seconds) { _sway_inverse_period = 1.0f / seconds; }
    // Clamped to [0.01, 1].
    void set_sway_amplitude(f32 amplitude);

    f32 width() const { return _width; }
    f32 height() const { return _height; }
    i32 rotation_degrees() const { return _quad.rotation_degrees; }
    const Vector3& rotation_dir() const { return _rotation_dir; }
    bool upright() const { return _quad.upright; }
    bool heading_locked() const { return _quad.heading_locked; }
    bool lit() const { return _quad.lit; }
    i32 blending() const { return _quad.blending; }
    i32 overbright() const { return _quad.overbright; }
    f32 opacity() const { return _opacity; }
    u32 packed_color() const { return _packed_color; }
    f32 sway_amplitude() const { return _sway_amplitude; }
    f32 sway_inverse_period() const { return _sway_inverse_period; }
    f32 sway_phase() const { return _sway_phase; }
    const ValueAnimation& frame_animation() const { return _frame_animation; }
    // A caller may start or move the animation through this reference: from then on every draw reads it.
    ValueAnimation& frame_animation() {
        _animated = true;
        return _frame_animation;
    }
    // The frame index the next draw shows: the animation's value truncated (saturated) to unsigned.
    u32 current_frame() const;

    // Draws and empties the batch (also the end_batch slot).
    static void flush_batch();
    // The shared clock the sway reads, in seconds.
    static void advance_time(f32 seconds) { s_clock += seconds; }
    static f32 clock() { return s_clock; }
    static void set_pbs_enabled(bool on) { s_pbs_enabled = on; }
    static bool pbs_enabled() { return s_pbs_enabled; }
    static void set_pbs_params(f32 roughness, f32 a2r_threshold) {
        s_pbs_roughness = roughness;
        s_pbs_threshold = a2r_threshold;
    }
    // The vertices the open batch holds.
    static u32 batch_count();
    static const Vertex* batch_vertices();
    // Resets the shared state (batch, key, clock, pbs settings, sway generator) to its first values; for tests.
    static void reset_shared_state();

private:
    static constexpr u32 NoFrame = 0xFFFFFFFFu;

    void pack_color();
    // Draws and empties the batch; a flush inside a run (closing false) leaves its states for the next.
    static void flush(bool closing);
    // The corners' offsets from the size and the anchor.
    void shape() {
        _half_width = _width * 0.5f;
        _top = _height * 0.5f - _anchor;
        _bottom = -_height * 0.5f - _anchor;
        _top_sways = _anchor < 0.0f;
    }

    // Read while swaying or by the setters (before the lines a draw reads).
    f32 _anchor = 0.0f;
    f32 _width = 1.0f;
    // What every draw reads, in one cache line of its own: the quad's batch key and size, the packed colour, a
    // copy of the frame it showed last (frame _frame_index of the image; NoFrame when the image has changed
    // since), the sway switches, and whether the frame animation has been started or handed out (until then it
    // stands at frame 0 and the draw does not read it).
    alignas(64) QuadKey _quad{BlendingAlpha, 1, 0, false, false, false, false};
    f32 _half_width = 0.5f; // the corners at -_half_width and _half_width, _top and _bottom
    f32 _top = 0.5f;
    f32 _bottom = -0.5f;
    f32 _extent_z = 0.0f;
    u32 _packed_color = 0xFFFFFFFFu;
    u32 _frame_index = NoFrame;
    Texture_ref _frame_texture; // the frame, as TextureImage::Frame holds it
    f32 _frame_ua = 0.0f;
    f32 _frame_va = 0.0f;
    f32 _frame_ub = 0.0f;
    f32 _frame_vb = 0.0f;
    bool _frame_rotated = false;
    bool _sway_enabled = false;
    bool _top_sways = false; // a negative anchor sways the top edge, any other the bottom
    bool _animated = false;
    // Read by animated billboards.
    ValueAnimation _frame_animation;
    // Read when the batch key changes, while swaying, or by the setters.
    f32 _height = 1.0f;
    f32 _sway_inverse_period = 0.0f;
    f32 _sway_amplitude = 0.0f;
    f32 _sway_phase = 0.0f;
    Vector3 _rotation_dir{0.0f, 1.0f, 0.0f};
    f32 _opacity = 1.0f;
    f32 _color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    TextureImage _image;

    static f32 s_clock;
    static bool s_pbs_enabled;
    static f32 s_pbs_roughness;
    static f32 s_pbs_threshold;
};
