// VisualMaterial: how one group of a mesh's triangles is drawn. Per render pass it picks the pipeline
// variant (vertex declaration, vertex program, fragment shader), sets the blend, depth, alpha-test and cull
// states, binds its textures with their texture-coordinate generation and uploads its shader constants.
// Materials arrive inside mesh data as "VMAT" records; a mesh calls begin for the pass, draws, and calls
// end. The material clock that drives texture animations is process-wide.
//
// The "VMAT" record (little-endian; a name index at or beyond the name count means no string):
//   "VMAT"; a stored NameTable; then, from its end:
//   +0 u32 source-name index, +4 u32 flags, +8 u32 animation, +12 u16 rows, +14 u16 cols,
//   +16 f32 u-speed, +20 f32 v-speed, +24 six u32 key fields (lighting, blending, reflection, morphing,
//   bump, detail), +48 four u8 key fields 8 to 11 (diffuse-alpha first), +52 f32 vertex factor,
//   +56 four f32 colour, +72 four f32 second colour, +88 nine s16 colour-matrix entries (row by row, the
//   first three columns, value x 8192), +106 two bytes of padding, +108 three f32 specular colour,
//   +120 f32 specular level, +124 f32 reflection level, +128 f32 glow intensity, +132 f32 aux factor,
//   +136 u16 texel offset u x 255 (0: no texel offset), +138 u16 texel offset v x 255,
//   +140 u32 pipeline-class index, +144 u32 reserved, +148 u32 V;
//   V variables of 24 bytes: u32 name hash, u16 register kind (1 vertex, 2 fragment), u16 name index,
//   four f32; u32 T; T textures of 48 bytes: u32 slot, u32 hash of the name (not read), u32 name index,
//   eight f32 texgen (S, then T), u32 texgen flag (bit 0); u32 slot 0's texgen flag and its eight f32
//   texgen values again, which are the ones that count.
// The variable and texture counts are checked against the bytes that remain before anything is read for
// them; read answers false for a record cut short. A texture entry of slot 8 or more is skipped with a
// warning. Float-to-integer conversions saturate, NaN giving 0: the colour matrix is written truncated, the
// texel offset rounded to the nearest (so that a stored offset read and written again keeps its value), and
// the animation frame is truncated. Rows or cols of 0 count as 1.
//
// Pipelines are held by handle and resolved at each begin: a pipeline unloaded since the read binds no
// shaders. begin takes the sun light, the camera's view direction and the environment, irradiance and
// detail bindings from VisualWorld3D; without a sun it uses the world's defaults (direction (0, 0, 1),
// white). Messages go to the channel "VisualMaterial". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/v_MaterialEnums.h"

class InStream;
class OutStream;
class RenderDX9;
class RenderPipeline2;

class VisualMaterial {
public:
    static constexpr const char* Channel = "VisualMaterial";
    static constexpr u32 Tag = 0x54414D56; // "VMAT"
    static constexpr u32 SlotCount = 8;
    static constexpr u32 CopyBufferSize = 1024;
    // The bytes of a record besides its name table, variables and textures.
    static constexpr u32 FixedSize = 196;
    static constexpr u32 VariableSize = 24;
    static constexpr u32 TextureSize = 48;

    enum Flags : u32 {
        flagTwoSided = 1,
        flagColorOverridden = 2,
        flagGlowEnabled = 4,
        flagPerPolySort = 8,
        flagAlphaTest = 0x10,
        flagColorCorrection = 0x20
    };
    enum Animation : u32 { animNone = 0, animScroll = 1, animFrame = 2 };
    enum RegisterKind : u32 { regVertex = 1, regFragment = 2 };
    // The passes begin and end know by number; 4 to 6 only select shaders.
    enum Pass : u32 { passGlow = 3, passDepth = 4, passShadowMap = 5, passAmbientOcclusion = 6 };

    struct Variable {
        u32 hash;
        u32 kind; // RegisterKind
        i32 reg;  // -1 while unresolved
        f32 values[4];
    };
    struct VariableName {
        u32 hash;
        u32 index; // into the name table; at or beyond its count: no name
    };
    struct Texgen {
        f32 s[4];
        f32 t[4];
        bool enabled;
    };

    // An empty material: the defaults, no textures, no variables, no pipelines.
    VisualMaterial();
    virtual ~VisualMaterial();
    VisualMaterial(const VisualMaterial&) = delete;
    VisualMaterial& operator=(const VisualMaterial&) = delete;

    // Fills the material from a "VMAT" record and resolves its pipelines (a class that is not loaded falls
    // back to "base" with a warning). A wrong tag is logged and the record is read all the same. False when
    // the name table is damaged or a read ran past the end of the record.
    bool read(InStream& stream);
    // Writes the material as a "VMAT" record; false when the stream took fewer bytes than the record has.
    bool write(OutStream& stream) const;
    // Makes out an independent copy through a record of this material's size (the assertion
    // "data_size()<data_sz" reports one of 1024 bytes or more, which is copied whole all the same).
    void copy_to(VisualMaterial& out) const;
    // The bytes write gives.
    u32 data_size() const;

    // Shaders, states, textures and constants for drawing in the pass; the success of the last constant
    // upload (true for the passes that only select shaders).
    bool begin(RenderDX9& render, int pass);
    // Restores the states begin changed.
    void end(RenderDX9& render, int pass);

    // The colour (fragment c0), marking it overridden.
    void set_color(f32 r, f32 g, f32 b, f32 a);
    // The colour, the colour matrix and their flags (overridden, colour correction) as the source has them: a copy
    // whose colours were changed is the source's copy again.
    void take_colors(const VisualMaterial& source);
    // The colour matrix from a hue rotation (degrees, clamped to -180..180), saturation and value (each
    // clamped to 0..2); turns colour correction on.
    void set_hsv(f32 hue, f32 saturation, f32 value);
    // The rows of that colour matrix for the values as given, none of them clamped; the fourth column 0.
    static void hsv_color_matrix(f32 hue, f32 saturation, f32 value, f32 rows[3][4]);
    // The hue bound of set_hsv: -180..180 degrees, applied only beyond 0.001 of it.
    static f32 clamp_hue(f32 hue);
    // A description with Log::write, every line after indent spaces (below 16).
    void dump(u32 indent) const;

    // The material clock, in seconds: advanced by dt milliseconds; reset to 0 (true).
    static void advance_clock(f32 dt);
    static bool reset_clock();
    static f32 clock();
    // Materials keep no process-wide storage; nothing to release.
    static void release_allocator() {}

    // ---- what the material holds ----
    u32 flags() const { return _flags; }
    const MaterialKey& key() const { return _key; }
    // The key the main pipeline is searched with: color-corr 1 while colour correction is on.
    MaterialKey effective_key() const;
    const char* source_name() const { return name_at(_source_index); }
    const char* rp_class() const { return name_at(_rp_class_index); }
    // The pipelines, resolved now (null when unloaded or never found).
    RenderPipeline2* rp_main() const;
    const f32* tex_factor() const { return _tex_factor; }
    const f32* color_matrix_row(u32 row) const { return _color_matrix[row < 3 ? row : 0]; }
    u32 animation() const { return _animation; }
    u32 rows() const { return _rows; }
    u32 cols() const { return _cols; }
    const Array<Variable>& variables() const { return _variables; }
    const Variable* find_variable(u32 hash) const;
    // The variable's name, or null.
    const char* variable_name(u32 hash) const;
    Texture_ref texture(u32 slot) const { return slot < SlotCount ? _textures[slot] : Texture_ref(); }
    const Texgen& texgen(u32 slot) const { return _texgen[slot < SlotCount ? slot : 0]; }
    bool has_texel_offset() const { return _has_texel_offset; }
    const f32* texel_offset() const { return _texel_offset; }

private:
    const char* name_at(u32 index) const { return index < _names.count() ? _names.name(index) : nullptr; }
    void reset();
    bool read_fields(InStream& stream);
    bool read_variables(InStream& stream);
    bool read_textures(InStream& stream);
    void resolve_pipelines();
    void insert_variable(const Variable& v, u32 name_index);
    // The pipeline and key of the pass.
    const RenderPipeline2* pass_pipeline(int pass, MaterialKey& key) const;
    bool depth_write_turned_off() const;
    u32 bump_stage() const;
    bool upload_variables(RenderDX9& render);
    void upload_lighting(RenderDX9& render);
    bool bind_textures(RenderDX9& render);
    bool upload_animation(RenderDX9& render);

    NameTable _names;
    u32 _flags = 0;
    u32 _source_index = ~0u;
    f32 _vertex_factor = 1.0f;
    f32 _tex_factor[4] = {1, 1, 1, 1};
    f32 _tex_factor2[4] = {1, 1, 1, 1};
    f32 _color_matrix[3][4] = {};
    f32 _specular_color[3] = {1, 1, 1};
    f32 _specular_level = 0.0f;
    f32 _reflection_level = 0.0f;
    f32 _glow_intensity = 1.0f;
    f32 _aux_factor = 0.0f;
    MaterialKey _key;
    u32 _rp_class_index = ~0u;
    u32 _reserved = 0;
    Handle _rp_main, _rp_fill, _rp_depth, _rp_ssao;
    Array<Variable> _variables;          // by hash, unsigned order
    Array<VariableName> _variable_names; // by hash
    Texture_ref _textures[SlotCount] = {};
    Texgen _texgen[SlotCount] = {};
    u32 _animation = animNone;
    u32 _rows = 1, _cols = 1;
    f32 _u_speed = 0.0f, _v_speed = 0.0f;
    f32 _texel_offset[2] = {0, 0};
    bool _has_texel_offset = false;
};
