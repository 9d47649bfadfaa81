// SegmentBillboard: a textured strip between two points, turned about the line between them so that its flat
// side faces the camera (beams, lasers, ropes, bolts, streaks between two bones). It has a width, an image whose
// frames can loop as an animation, a colour and opacity, a blending mode and an overbright factor.
//
// Each strip draws itself with one call of two triangles from memory: six PTC vertices in world space
// ("VDecl/PTC"), the program "VProg/billboard.segment" with the view-projection in vertex registers c12 to c15,
// and the fragment shader "FShader/alphablend.x1", ".x2" or ".x4" by overbright. It draws in every pass its pass
// mask names: a new strip is in Opaque (and RenderDepth and ShadowMap); Alpha and Additive blending move it to
// Transparent. The resources are looked up at the first draw of the process and kept. Main thread only.
#pragma once

#include "Core/app/ValueAnimation.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_Strip.h"

class SegmentBillboard : public Node3D {
public:
    static constexpr i32 BlendingOpaque = 1;
    static constexpr i32 BlendingAlpha = 2;
    static constexpr i32 BlendingAdditive = 4;

    using Vertex = PtcVertex;

    // No image, Opaque, white, opacity 1, overbright 1, both ends at the origin, width 1; in the Opaque pass
    // (not Transparent, Debug or Glow) and the passes from RenderDepth on.
    SegmentBillboard();
    ~SegmentBillboard() override;

    const HString& class_name() const override;
    // Draws the strip in whatever pass it is asked for (the pass mask chooses the passes).
    void draw(RenderDX9& device, u32 pass) override;
    // Centred on the world end point with the strip's length as radius (at least 0.0001).
    void bounding_sphere(BoundingSphere& out) override;

    // The frames of a texture name or "atlas.image"; with more than one frame and fps above 1e-6 the frame index
    // loops from 0 to the last frame over trunc(frames x 1000 / fps) ms. True in every case.
    bool set_image(const char* name, f32 fps);
    // One frame of exactly these texture coordinates (no animation).
    void set_image_uv(Texture_ref texture, f32 ua, f32 va, f32 ub, f32 vb, bool rotated) {
        _image.set_uv(texture, ua, va, ub, vb, rotated);
    }
    void set_color(const f32 rgba[4], i32 overbright);
    // Clamped to [0, 1] (within 0.001 of a bound it stays as given).
    void set_opacity(f32 opacity);
    // 1 puts the strip in the Opaque pass and takes it out of Transparent, 2 and 4 the other way round; other
    // values are stored and leave the passes alone.
    void set_blending(i32 blending);
    // Both ends in the node's local space; a width at or below 1e-6 fails the assertion and is kept.
    void set_segment(const Vector3& start, const Vector3& end, f32 width);
    // The start moves to the transform's translation and the end lies the strip's length along its third column
    // (normalised; a column of length 1e-6 or less is used as it is).
    void place(const Matrix4& transform);

    // The six corners of the two triangles the next draw sends, from the world transform, the current camera and
    // the current frame (whose texture goes to texture when it is given). False, writing nothing, for a segment
    // shorter than 1e-6, which draws nothing.
    bool build_vertices(Vertex (&out)[6], Texture_ref* texture = nullptr);

    const Vector3& start() const { return _start; }
    const Vector3& end() const { return _end; }
    f32 width() const { return _width; }
    i32 blending() const { return _blending; }
    i32 overbright() const { return _overbright; }
    f32 opacity() const { return _opacity; }
    u32 packed_color() const { return _packed_color; }
    const TextureImage& image() const { return _image; }
    const ValueAnimation& frame_animation() const { return _frame_animation; }
    ValueAnimation& frame_animation() { return _frame_animation; }
    // The frame index the next draw shows: the animation's value truncated (saturated) to unsigned.
    u32 current_frame() const;

    // The shaders and the declaration are looked up at the first draw of the process and kept; this forgets them
    // so that the next draw looks them up again (for tests that load the packages anew).
    static void forget_resources();

private:
    void pack_color();

    TextureImage _image;
    i32 _blending = BlendingOpaque;
    f32 _color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 _opacity = 1.0f;
    u32 _packed_color = 0xFFFFFFFFu;
    i32 _overbright = 1;
    ValueAnimation _frame_animation;
    Vector3 _start;
    Vector3 _end;
    f32 _width = 1.0f;
};
