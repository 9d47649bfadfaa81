// TextureImage: a picture made of one or more frames, each a rectangle of a texture given in texture
// coordinates. Billboards, trails, particles, the HUD and the like refer to their pictures through it, by
// "atlas.image": a texture atlas and an image of it, or a wildcard pattern of images whose frames, in name
// order, make a flip-book animation. It lives here, under the atlases that own images of their own.
//
// The frames name their textures by handle and do not keep them loaded. Messages go to the channel
// "TextureImage". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"
#include "Driver/video/video_Types.h"

class TextureImage {
public:
    struct Frame {
        Texture_ref texture;
        f32 ua = 0; // first corner: left, top
        f32 va = 0;
        f32 ub = 0; // second corner: right, bottom
        f32 vb = 0;
        // The picture is stored turned by a quarter in the texture.
        bool rotated = false;

        // The picture's size in pixels (width, height): the rectangle's extent times the texture's size,
        // the two exchanged for a rotated frame (width from the v extent and the texture's height). A
        // texture that is not loaded has the size 0 x 0.
        Vector2 pixel_size() const;
    };

    // No frames.
    TextureImage() = default;
    // Room for n frames kept from now on, so that frames up to that many are stored without an allocation; false
    // without the memory.
    bool reserve_frames(u32 n) { return _frames.reserve(n); }
    virtual ~TextureImage() = default;
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    // Replaces the frames from a name and returns how many it gave, 0 on failure:
    //  - "atlas.image" (split at the last '.'): the frames of every image of the atlas whose name matches
    //    the part after the dot as a wildcard pattern, in name order; an unknown atlas logs the error
    //    "tex-atlas \"%s\" not found\n" (once per atlas name until a package comes or goes), no match the
    //    warning "atlas \"%s\" has no image(s) named \"%s\"\n", and both leave no frames;
    //  - a name without a '.': the whole texture of that name, {texture, 0, 0, 1, 1, not rotated}, or no
    //    frames (silently) when no such texture is loaded;
    //  - a name without a base ("", ".x"): the warning "invalid image name (...)" and the frames stay.
    u32 construct(const char* name);
    // Replaces the frames by one frame cut from the texture in pixels: (x, y) to (x + w, y + h) over the
    // texture's width and height. A texture that is not loaded (or has no size) gives the frame zero
    // coordinates, with the warning "set_rect: texture \"%s\" has no size, empty frame\n".
    void set_rect(Texture_ref texture, i32 x, i32 y, i32 w, i32 h, bool rotated);
    // Replaces the frames by one frame of exactly these values.
    void set_uv(Texture_ref texture, f32 ua, f32 va, f32 ub, f32 vb, bool rotated);
    // Replaces the frames by a copy of the other image's, so that this image shows the same picture; false, with
    // no frames left, when the copy cannot be stored.
    bool copy_frames(const TextureImage& other);

    // The frame at the index; past the last, a frame of zeros with the null texture, with the warning
    // "invalid frame requested (%u/%u),returning dummy\n" (index, count) the first time this image is asked
    // for one since its frames last changed.
    const Frame& frame(u32 index) const;
    u32 frame_count() const { return _frames.count(); }
    const Array<Frame>& frames() const { return _frames; }

private:
    Array<Frame> _frames;
    mutable bool _dummy_told = false;
};
