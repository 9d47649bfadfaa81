// ComicsComposition: an animated picture of layered images, played full screen by the main menu's comics player.
// Each image layer is a textured, optionally masked polygon that moves, turns, scales and fades under key-framed
// channels; an optional camera layer moves a perspective camera over the scene.
//
// Composition coordinates are pixels, y downward, z growing away from the viewer; angles are degrees. The file
// (node "/composition") holds "width", "height" and "layer" children, each with "id", "type" ("image" or "camera",
// any case), "image", "width", "height", and the children "pivot" {x, y}, "transform" {"channel"...} and
// "mask" {"shape" {"vertex" {x, y}...}}; a channel is named "position", "rotation", "scale", "opacity" or
// "horz_fov" (any case) and read as ani2::Channel::load reads it.
//
// The composition is an Updatable whose enabled flag is its running switch: while it runs, the update pass
// advances its time (milliseconds times 0.001) and loops it at the duration, the latest key of any channel. It
// draws, whether running or not, through RenderDX9 with the vertex declaration "VDecl/PTC", the vertex program
// "VProg/copy-PTC-xform" (its matrix in vertex constants 12 to 15) and the fragment shader "FShader/alphablend.x1",
// looked up once per process at the first draw. Main thread only; one composition draws at a time.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Animation/ani_Channel.h"

class RenderDX9;

namespace ktw1 {

// The vertex of "VDecl/PTC": position, texture coordinates, colour (0xAARRGGBB); 24 bytes.
struct VertexPTC {
    f32 x, y, z;
    f32 u, v;
    u32 colour;
};
static_assert(sizeof(VertexPTC) == 24, "the vertex of VDecl/PTC is 24 bytes");

// The screen rectangle a composition draws into, in pixels; the edges in the order top, left, right, bottom.
struct ComicsRect {
    i32 top, left, right, bottom;
};

class ComicsComposition : public Updatable {
public:
    enum LayerType : i32 { layerImage = 0, layerCamera = 1 };
    enum ChannelSlot : u32 { slotPosition = 0, slotRotation, slotScale, slotOpacity, slotHorzFov, slotCount };

    static constexpr const char* VertexDeclName = "VDecl/PTC";
    static constexpr const char* VertexProgName = "VProg/copy-PTC-xform";
    static constexpr const char* FragmentShaderName = "FShader/alphablend.x1";
    // The first vertex constant of the layer matrix (four rows).
    static constexpr u32 MatrixRegister = 12;
    // The field of view of a camera layer without a horz_fov channel with keys, and of the default camera.
    static constexpr f32 DefaultHorzFov = 45.0f;
    static constexpr u32 MaxAtlases = 4;

    struct Layer {
        i32 type = layerImage;
        u32 id = 0xFFFFFFFFu; // the file gives none: all bits set
        TextureImage image;   // frame 0 is the picture
        Array<VertexPTC> vertices;
        Array<u16> indices; // three per triangle
        u32 triangle_count = 0;
        u32 width = 0, height = 0;
        f32 pivot_x = 0, pivot_y = 0;
        // Owned channels (null: none) and their states, whose values are the channels' current values.
        ani2::Channel* channels[slotCount] = {};
        ani2::Channel::State states[slotCount];

        Layer();
        ~Layer();
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;
        // The current values of the channels (the default values after a load).
        Vector3 position() const { return states[slotPosition].float3(); }
        f32 rotation() const { return states[slotRotation].float1(); }
        Vector3 scale() const { return states[slotScale].float3(); }
        f32 opacity() const { return states[slotOpacity].float1(); }
    };

    // Empty: no layers, sizes, duration and time 0, no camera layer, not running.
    ComicsComposition();
    ~ComicsComposition() override;

    // Replaces the whole content by the file's (a name on the package file system), the images looked up as
    // "<atlas>.<image>" in the atlases of the list (up to four names separated by any of ",; "), in order. True
    // when the file was read; false, leaving the composition empty, when it cannot be opened or parsed or has no
    // node "/composition". Neither the running switch nor the time change.
    bool load(const char* path, const char* atlas_list);
    // Deletes every layer (channels, geometry, image), keeps the layer array's capacity, sets width, height and
    // duration to 0 and the camera layer to -1. The running switch and the time stay.
    void clear();

    // Stops, rewinds every channel to its first key and sets the time to 0.
    void reset();
    // Time 0 and running; the channels stay where they stand (call reset first to start from the beginning).
    void play();
    // Not running; time and channels stay.
    void stop();
    bool is_running() const { return enabled(); }

    // Advances the time by 0.001 dt seconds. Past the duration the time comes back by whole durations into
    // (0, duration] and every channel is rewound and evaluated at the new time; otherwise every channel moves by
    // the step. With a duration of 0 the time stays 0 and nothing moves.
    void update(f32 dt) override;

    // Draws the current picture into the rectangle, back to front (larger z first, equal z by larger id), camera
    // layers never. Fitted to the rectangle keeping the composition's aspect, or with fill over the whole
    // rectangle with the camera brought closer. The device states it sets are restored afterwards (blending off,
    // depth test and writes on, culling counter-clockwise, the viewport it had, no scissor). No layers, a height
    // or width of 0, or a rectangle without width or height draws nothing and touches no device state.
    void draw(const ComicsRect& rect, bool fill, RenderDX9* render);

    f32 width() const { return _width; }
    f32 height() const { return _height; }
    f32 duration() const { return _duration; }
    f32 time() const { return _time; }
    i32 camera_layer() const { return _camera_layer; }
    u32 layer_count() const { return _layers.count(); }
    const Layer* layer(u32 index) const { return index < _layers.count() ? _layers[index] : nullptr; }

    // The drawing order of the layer indices by the rule of draw (image and camera layers alike), into order,
    // which is resized to the layer count.
    void drawing_order(Array<u32>& order) const;
    // The layer's world-view-projection matrix for the view-projection vp, rows for column vectors.
    static Matrix4 layer_matrix(const Matrix4& vp, const Layer& layer);
    // Forgets the draw resources looked up at the first draw, so that the next draw looks them up again (for a
    // video system initialised anew, as tests do).
    static void forget_draw_resources();

private:
    void rewind_channels();
    void evaluate_channels(f32 step);
    bool load_layer(const DataTree::Node* node, Layer& layer, char* const* atlases, u32 atlas_count);
    static void load_channels(const DataTree::Node* node, Layer& layer);
    static void build_geometry(const DataTree::Node* node, Layer& layer);

    f32 _width = 0;
    f32 _height = 0;
    Array<Layer*> _layers;
    f32 _duration = 0;
    i32 _camera_layer = -1;
    f32 _time = 0;
};

} // namespace ktw1
