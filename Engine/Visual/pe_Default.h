// pe_Default: the full-screen post effect of the 3D frame. The scene is drawn into the main buffer
// "post.main-buf" (the window's size); a bright pass copies what lies above the bloom threshold into the
// first blur buffer, a horizontal and a vertical blur go through the second and back into the first (both
// blur_size x blur_size / 2), and the composite draws the main buffer plus the tinted bloom onto the saved
// render target through the colour matrix and a filmic tone-mapping curve.
//
//     effect.create_resources(render);      // after the device is up, and again after each reset
//     effect.load_config("config/def-post-effect.tc");
//     effect.begin(render);  ...draw the 3D scene...  effect.end(render);  effect.render(render);
//
// The effect is enabled only while every resource exists: its three render targets, the shaders it looks
// up by name ("VDecl'pe.pt", "VProg'pe.copy", "VProg'pe.blur", "VProg'pe.post", "FShader'pe.copy",
// "FShader'pe.blur", "FShader'pe.post", which the game's packages bring) and its two vertex buffers.
// While disabled, begin, end and render do nothing and the frame is drawn straight.
//
// Constants the shaders receive:
//   bright pass   pixel c0 (threshold, strength, 0, 0)
//   blur passes   vertex c56..c59 the four tap offsets, pixel c0 the four tap weights
//   composite     pixel c0..c2 the colour-matrix rows, c3 the bloom colour, c4 (threshold, strength, 0, 0),
//                 c5 (A, B, C, D), c6 (E, F, white scale, 0) of the tone-mapping curve
//                 f(x) = (x (A x + C B) + D E) / (x (A x + B) + D F) - E / F
#pragma once

#include "Core/base/Types.h"
#include "Driver/video/video_Types.h"

class AttributeTable;
class RenderDX9;
class TextureDX9;
class VertexBufferDX9;

class pe_Default {
public:
    static constexpr const char* Channel = "pe_Default";

    struct Vector {
        f32 x, y, z;
    };
    // The parameters, as the configuration node "/pe_Default" holds them; the constructor sets the defaults. Nine
    // reflected record types, each registered with the class factory under its table's name: "pe_Default",
    // "bloom", "color" (the bloom's colour), "hsv_correction", "color_matrix", its rows "r", "g" and "b", and
    // "tonemap"; a nested member bears its type's name, the four vectors {x, y, z} have the semantics "vector3f".
    // A record made by a class factory holds zeros until given its defaults.
    struct Config {
        struct Bloom {
            struct Color : Vector {
                static const AttributeTable& attribute_table();
            };
            f32 threshold;
            f32 strength;
            Color color;
            static const AttributeTable& attribute_table();
        };
        struct HsvCorrection {
            u8 enabled;
            u8 override_colormatrix;
            f32 hue_shift; // degrees, -180 to 180
            f32 saturation;
            f32 brightness;
            static const AttributeTable& attribute_table();
        };
        struct ColorMatrix {
            struct R : Vector {
                static const AttributeTable& attribute_table();
            };
            struct G : Vector {
                static const AttributeTable& attribute_table();
            };
            struct B : Vector {
                static const AttributeTable& attribute_table();
            };
            R r;
            G g;
            B b;
            static const AttributeTable& attribute_table();
        };
        struct Tonemap {
            f32 shoulder_strength;
            f32 linear_strength;
            f32 linear_angle;
            f32 toe_strength;
            f32 toe_numerator;
            f32 toe_denominator;
            f32 linear_white_point;
            static const AttributeTable& attribute_table();
        };

        Bloom bloom;
        HsvCorrection hsv_correction;
        ColorMatrix color_matrix;
        Tonemap tonemap;

        Config();
        // A set of zeros, as the class factory makes it.
        struct ZeroFilled {};
        explicit Config(ZeroFilled) : bloom(), hsv_correction(), color_matrix(), tonemap() {}
        // The table "pe_Default".
        static const AttributeTable& attribute_table();
    };
    // The nine tables in registration order; count receives their number.
    static const AttributeTable* const* config_tables(u32& count);

    // The shaders' vertex: position and texture coordinates.
    struct Vertex {
        f32 x, y, z;
        f32 u, v;
    };
    static constexpr u32 VertexCount = 6;

    pe_Default() = default;
    ~pe_Default();
    pe_Default(const pe_Default&) = delete;
    pe_Default& operator=(const pe_Default&) = delete;

    // The width of the blur buffers (their height is half of it); set before create_resources.
    u32 blur_size = 256;

    // Releases what exists and makes everything again; enabled only when all of it succeeded. Ends by
    // applying the default configuration, so parameters loaded earlier must be applied again.
    void create_resources(RenderDX9& render);
    // Deletes the vertex buffers, the blur buffers and the main buffer; disabled.
    void release_resources();
    void apply_params(const Config& config);
    // Applies the "/pe_Default" node of the file, read through the package file system; a file that is
    // missing, does not parse or lacks the node changes nothing (false).
    bool load_config(const char* file_name);

    // Makes the main buffer the render target, keeping the current one for the composite.
    void begin(RenderDX9& render);
    // Makes the kept render target current again.
    void end(RenderDX9& render);
    // The four passes, onto the kept render target.
    void render(RenderDX9& render);

    bool enabled() const { return _enabled; }
    TextureDX9* main_buffer() const { return _main_buf; }
    TextureDX9* blur_buffer(u32 index) const { return _blur_buf[index < 2 ? index : 0]; }
    VertexBufferDX9* vertex_buffer(u32 index) const { return _vb[index < 2 ? index : 0]; }

    // The shader parameters, four floats a register.
    const f32* color_matrix_row(u32 row) const { return _color_matrix[row < 3 ? row : 0]; }
    const f32* bloom_color() const { return _bloom_color; }
    const f32* bloom_params() const { return _bloom_params; }
    const f32* tonemap_abcd() const { return _tonemap[0]; }
    const f32* tonemap_ef() const { return _tonemap[1]; }
    const f32* blur_offsets_h() const { return _blur_h[0]; }
    const f32* blur_offsets_v() const { return _blur_v[0]; }
    const f32* blur_weights() const { return _blur_weights; }

    // The six vertices of the full-screen quad (two triangles); shifted by half a pixel of a w x h target
    // (x less 1 / w, y plus 1 / h) when w and h are given.
    static void quad_vertices(Vertex out[VertexCount], u32 w = 0, u32 h = 0);
    // The tone-mapping curve with the parameters A to F.
    static f32 tonemap_curve(f32 x, const f32* abcdef);

private:
    bool create_main_buffer(RenderDX9& render);
    bool create_blur_buffers(RenderDX9& render);
    bool find_shaders();
    VertexBufferDX9* create_vertex_buffer(RenderDX9& render, const char* name, u32 w, u32 h);
    void blur_pass(RenderDX9& render, TextureDX9* target, TextureDX9* source, const f32* offsets);

    TextureDX9* _main_buf = nullptr;
    TextureDX9* _blur_buf[2] = {};
    VertexBufferDX9* _vb[2] = {};
    TextureDX9* _cur_rt = nullptr;
    VertexDecl_ref _decl{};
    VertexProg_ref _vp_copy{}, _vp_blur{}, _vp_post{};
    FragmentShader_ref _fs_copy{}, _fs_blur{}, _fs_post{};

    f32 _color_matrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    f32 _bloom_color[4] = {1, 1, 1, 0};
    f32 _bloom_params[4] = {0.5f, 1.0f, 0, 0};
    f32 _tonemap[2][4] = {};
    f32 _blur_h[4][4] = {};
    f32 _blur_v[4][4] = {};
    f32 _blur_weights[4] = {0.25f, 0.2f, 0.25f, 0.2f};
    bool _enabled = false;
};
