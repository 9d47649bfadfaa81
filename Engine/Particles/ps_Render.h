// ps_Render: the particle batch renderer. It draws the live particles of one system at a time as textured,
// coloured quads (two triangles, six "VDecl/PTC" vertices each) from one vertex buffer in main memory, in
// user-pointer draws of up to 170 particles through RenderDX9. Quads face the camera, stretch along their
// velocity as the camera sees it, or lie in the horizontal or vertical world plane; with animation each
// particle's frame picks a cell of the image's grid.
//
// The renderer is a process-wide singleton (create_instance / destroy_instance). It also holds the particle
// camera and the ground height the game gives the particle manager; both are kept beside the singleton too, so
// they survive its re-creation. The blending, texture frame, lighting flag and current fragment shader stay from
// one system to the next until changed. Main thread only, inside the transparent pass.
#pragma once

#include "Core/math/Matrix4.h"
#include "Driver/video/video_TextureImage.h"
#include "Driver/video/video_Types.h"

class RenderDX9;
class ps_Container;
namespace cam {
class Camera;
}

// What a system's draw tells the renderer about one batch.
struct ps_RenderParams {
    u32 overbright = 1; // 1, 2 or 4; any other value keeps the previous fragment shader
    f32 opacity = 1.0f;
    bool disable_depth_test = false;
    bool animated = false;
    f32 frame_rate = 0.0f; // not used here: the frame is already in the particle
    u32 col_count = 4;     // image layout; 0 counts as 1
    u32 row_count = 4;
    bool velocity = false; // the orientation flags; all clear means Camera
    bool horizontal = false;
    bool vertical = false;
    f32 particle_offset = 0.0f; // metres towards the eye along the camera's forward axis
    bool host_space = false;    // positions are relative to system_position
    Vector3 system_position;
    Vector3 illumination; // base + scale x the system's light colour when illuminated
    bool illuminated = false;
};

class ps_Render {
public:
    static constexpr const char* OrientationEnum = "Visualization.Effect.ParticleOrientation";
    // The blend modes (values of the "Blending" enumeration).
    static constexpr u32 BlendingOpaque = 1;
    static constexpr u32 BlendingAlpha = 2;
    static constexpr u32 BlendingAdditive = 4;

    // The vertex as "VDecl/PTC" reads it (24 bytes).
    struct Vertex {
        f32 x, y, z;
        f32 u, v;
        u32 color; // alpha << 24 | red << 16 | green << 8 | blue
    };
    static_assert(sizeof(Vertex) == 24, "the PTC vertex is 24 bytes");
    static constexpr u32 VerticesPerParticle = 6;
    static constexpr u32 BufferBytes = 24576;
    static constexpr u32 BatchVCount = BufferBytes / sizeof(Vertex);           // 1024 vertices
    static constexpr u32 ParticlesPerDraw = BatchVCount / VerticesPerParticle; // 170

    // The current image frame: texture, left, top, right, bottom and the frame's flag.
    struct Frame {
        Texture_ref texture;
        f32 left = 0, top = 0, right = 0, bottom = 0;
        bool flag = false;
    };

    // Creates the singleton when there is none (buffer allocated, Alpha blending, no camera), then registers
    // the orientation enumeration unless it is registered. False when the singleton cannot be made.
    static bool create_instance();
    static void destroy_instance();
    static ps_Render* instance();
    // Registers "Visualization.Effect.ParticleOrientation" (Camera 1, Velocity 4, Horizontal 2, Vertical 3)
    // unless it is registered.
    static void register_enums();

    // The particle camera, kept beside the singleton and in it when it exists.
    static void set_camera(cam::Camera* camera);
    static cam::Camera* camera();
    // The renderer's camera's world position; the origin without a renderer or camera.
    static Vector3 camera_position();
    static void set_ground_y(f32 height);
    static f32 ground_y();

    // The five frame values and its flag (a frame turned by a quarter in the texture), and the blend mode.
    void set_texture(const TextureImage::Frame& frame, u32 blending);
    void set_lighting(bool lit) { _lighting = lit; }
    // The system's world position, vertex-shader constant 66.
    void set_system_position(const Vector3& p);

    // Draws the container's live particles in array order, then restores culling, depth test, depth writes, the
    // depth function and alpha blending to the pipeline's defaults. Without a camera (assertion "_cam") or a
    // render device (assertion "render") nothing is drawn.
    void render_batch(const ps_Container& container, const ps_RenderParams& params, RenderDX9* render);
    // Draws the particles written since the last draw, if any.
    void flush(RenderDX9* render);

    // ---- state, for the owner and tests ----
    u32 blending() const { return _blending; }
    const Frame& frame() const { return _frame; }
    bool lighting() const { return _lighting; }
    bool resources_loaded() const { return _resources_loaded; }
    const Matrix4& view_projection() const { return _view_projection; }
    // The overbright factor whose shader the next draw uses (0 until a batch chose one).
    u32 current_shader_factor() const { return _current_factor; }
    // The vertex buffer: the last draw's vertices stay there until the next batch writes over them.
    const Vertex* vertices() const { return _buffer; }
    u32 batch_count() const { return _batch_count; }

    ~ps_Render();
    ps_Render(const ps_Render&) = delete;
    ps_Render& operator=(const ps_Render&) = delete;

private:
    ps_Render() = default;
    bool create_buffer();
    void fetch_resources();

    bool _resources_loaded = false;
    bool _lighting = false;
    f32 _system_position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    cam::Camera* _cam = nullptr;
    VertexDecl_ref _decl;
    VertexProg_ref _program;
    VertexProg_ref _lit_program; // lit systems draw with the plain program: nothing fills this slot
    FragmentShader_ref _shaders[3];
    FragmentShader_ref _current_shader;
    u32 _current_factor = 0;
    Matrix4 _view_projection;
    Frame _frame;
    u32 _blending = BlendingAlpha;
    Vertex* _buffer = nullptr;
    Vertex* _write = nullptr;
    u32 _batch_count = 0;
};
