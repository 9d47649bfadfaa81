// Render pipelines and shader variables.
//
// RenderPipeline2 (resource class "RenderPipeline2"): a pipeline of a named class ("base", "fill",
// "render-depth", "ssao", ...) listing variants, each the vertex declaration, vertex program and fragment
// shader for one combination of material properties (the first nine fields of a MaterialKey), and flags
// that switch depth testing, depth writing or culling off while its variants draw. Every loaded pipeline
// is on the list of loaded pipelines, in load order, and owns a handle in the global handle table, by
// which materials refer to it; an unloaded pipeline's handle resolves to null.
//
// RenderPipelineCfg2 (resource class "RenderPipelineCfg2"): a configuration that fills the shader-variable
// registry (name -> vertex constant register) and gives the static variables their first values. It is
// kept as loaded and interpreted when RenderPipeline::apply_config applies it.
//
// The static variables: named 4-float vectors and 4x4 matrices, set by name or by StringUtil::hash of
// the name, uploaded to their vertex constant registers by RenderPipeline::upload_static_vars when they
// changed (vectors in registers 0 to 3 at every upload). They are created only by applying a
// configuration.
//
// Payloads, after the 20-byte record header, whose version byte neither class checks (little-endian):
//   RenderPipeline2: a stored NameTable; u32 class-name index (an index at or beyond the name count: no
//     class); u32 flags (1 no depth test, 2 no depth write, 4 no culling); u32 V; V variants of 48 bytes:
//     eight u32 key fields (lighting, blending, reflection, morphing, bump, shadows, detail, color-corr),
//     four u8 (diffuse-alpha and three further values), u32 name indices of the vertex declaration, the
//     vertex program and the fragment shader.
//   RenderPipelineCfg2 (the header's payload size long): u32 S, S bytes of string pool (NUL-terminated
//     names addressed by their offset in the pool); u32 V and V words (register << 24 | name offset);
//     u32 C and C statics, each a word (kind << 24 | name offset) and its value: kind 1 four f32, kind 4
//     sixteen f32, other kinds nothing.
// Every count is checked against the bytes that remain before anything is allocated or looped over: a
// damaged pipeline fails its load (a pipeline that was loaded keeps what it had), a damaged configuration
// fails to apply and changes nothing. A configuration entry whose name offset lies outside the pool, or
// whose name has no NUL inside it, is refused with a warning, as is a static matrix whose four registers
// would pass c255; the other entries apply.
//
// Messages go to the channel "RenderPipeline". Main thread only; nothing locks.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_Resource.h"
#include "Core/str/HString.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/v_MaterialEnums.h"

class RenderDX9;

// The process-wide variable registry and static variables, and the pools of the two resource classes.
class RenderPipeline {
public:
    static constexpr const char* Channel = "RenderPipeline";
    static constexpr u32 MaxRegister = 255;

    struct StaticVector {
        u32 reg;
        f32 values[4];
        bool dirty;
    };
    struct StaticMatrix {
        u32 reg;
        f32 values[16]; // four constant registers, as stored
        bool dirty;
    };

    // Creates the pools of "RenderPipeline2" and "RenderPipelineCfg2" once and registers them with the
    // ResourceCache; true.
    static bool initialize();
    // Unregisters the two pools (their resources are destroyed) and deletes them.
    static void uninitialize();

    // Applies the configuration of that name: false when there is none (the cache warns) or when its
    // payload is damaged (an error), in both cases changing nothing. Otherwise the registry and the static
    // vectors are emptied and filled from the configuration; the static matrices keep their entries (a
    // matrix already entered keeps its values and register when the configuration names it again).
    static bool apply_config(const char* name);

    // The register of the variable, -1 when the name is not registered.
    static int variable_register(const char* name);
    static int variable_register(u32 hash);

    // Store the values of an existing static and mark it dirty; false, with warnings, when there is none.
    // A null matrix only checks that the matrix exists.
    static bool set_static_4f(const HString& name, f32 x, f32 y, f32 z, f32 w);
    static bool set_static_4f(u32 hash, f32 x, f32 y, f32 z, f32 w);
    static bool set_static_4x4f(const HString& name, const f32* matrix);
    static bool set_static_4x4f(u32 hash, const f32* matrix);

    // Uploads the dirty statics (and the vectors of registers 0 to 3) to their vertex constants, then sets
    // the fragment constants c0 = (1, 1, 1, 1) and c1 = (0, 0, 0, 1); true when every upload succeeded. A
    // static whose upload failed stays dirty.
    static bool upload_static_vars(RenderDX9& render);

    // The static of the name hash, or null.
    static const StaticVector* static_vector(u32 hash);
    static const StaticMatrix* static_matrix(u32 hash);
};

class RenderPipeline2 : public Resource {
public:
    static constexpr const char* ClassName = "RenderPipeline2";
    static constexpr u32 VariantSize = 48;

    enum Flags : u32 { flagNoZTest = 1, flagNoZWrite = 2, flagNoCull = 4 };

    struct Variant {
        u32 flags;                            // the pipeline's
        i32 key[MaterialKey::ComparedFields]; // in MaterialKey order
        i32 further[3];                       // carried, not interpreted
        i32 constant[4];                      // always 1
        VertexDecl_ref vertex_decl;
        VertexProg_ref vertex_prog;
        FragmentShader_ref fragment_shader;

        // Selects the three shader resources (null handles select none), then turns off what the flags
        // say: 1 the depth test, 2 depth writing, 4 culling.
        void bind(RenderDX9& render) const;
        // Turns back on what the flags turned off (culling as counter-clockwise); the shaders stay.
        void unbind(RenderDX9& render) const;
        // The key's item names and the shader resources' names ("<none>" for a null handle), each line
        // after indent spaces.
        void dump(u32 indent) const;
    };

    // Takes a handle in the global handle table for the pipeline.
    explicit RenderPipeline2(const char* name);
    ~RenderPipeline2() override;

    // The first loaded pipeline of that class (byte-wise, case-sensitive), or null.
    static RenderPipeline2* find_class(const char* class_name);
    // The handle of the loaded pipeline of that resource name (the cache warns about a missing one), or
    // the null handle.
    static Handle handle_by_name(const char* name);
    // The pipelines loaded now, in load order.
    static const Array<RenderPipeline2*>& loaded();

    // The first variant whose nine compared fields equal the key's; null, with a warning naming the key's
    // items, when none does.
    const Variant* find_variant(const MaterialKey& key) const;

    // The pipeline, its flags and its variants, with Log::write.
    void dump();
    void dump(u32) override { dump(); }

    Handle handle() const { return _handle; }
    // The class name, or null when it has none.
    const char* class_name() const;
    u32 flags() const { return _flags; }
    u32 variant_count() const { return _variants.count(); }
    const Variant& variant(u32 i) const { return _variants[i]; }

protected:
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    void leave_loaded_list();

    Handle _handle;
    NameTable* _names = nullptr;
    u32 _class_index = 0;
    u32 _flags = 0;
    Array<Variant> _variants;
};

class RenderPipelineCfg2 : public Resource {
public:
    static constexpr const char* ClassName = "RenderPipelineCfg2";

    explicit RenderPipelineCfg2(const char* name) : Resource(name) {}

    const u8* payload() const { return _payload.data(); }
    u32 payload_size() const { return _payload.count(); }

protected:
    // Copies the payload whole (its size from the header, checked against the bytes that remain); a
    // configuration loaded before keeps its payload when the load fails.
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    Array<u8> _payload;
};
