// VisualRepresentation: how an actor or an effect shows itself. An ordered list of parts built from a
// descriptor: static meshes, skinned multi-meshes, billboards, segment billboards, particle systems, 3D
// sounds, sounds and trails, each an engine object placed on the owner's scene node or on a bone of the
// skeleton of the first multi-mesh part. Parts are found by index or by the hash of their uid text.
//
// The representation owns every part object except particle systems, which the particle manager owns: they
// are spawned from it and handed back (stopped and released) by clear. Destruction clears. The optional
// dynamic shadow's settings come with the descriptor; the shadow's render target, while one is held, comes
// from vfx::TextureManager and goes back to it in clear. A cleared static-mesh or multi-mesh part's node and a
// representation given back by its owner are kept, made over into new ones, for the parts and owners built after them
// (take, give_back).
//
// Parts are switched on and off, hidden, faded out, restarted and animated by index or uid
// (g_VisualRepresentation_parts.cpp); a shadowed owner's multi-meshes are rendered along the sun into a borrowed
// target and laid as a decal on the clip-mesh ground below it (g_VisualRepresentation_shadow.cpp).
//
// Messages go to "game3d.VisRepresentation". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/str/FixedString.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/v_World3D.h"

class AttributeTable;
class MeshSkeleton;
class MultiPartObject3D;
class Node3D;
class RenderDX9;
class Updatable;
class VisualMultiMesh;

namespace ani2 {
class Animation;
}

namespace game3d {

class VisualRepresentation {
public:
    static constexpr const char* Channel = "game3d.VisRepresentation";
    static constexpr const char* PartTypeName = "game3d.VisualRepresentation.PartType";
    static constexpr u32 MaxDescriptorParts = 16;
    // The most objects one descriptor part makes (one per matching bone).
    static constexpr u32 MaxObjectsPerPart = 16;
    static constexpr u32 UidTextBytes = 12;

    enum PartType : i32 {
        partNone = 0,
        partStaticMesh = 1,
        partMultiMesh = 2,
        partBillboard = 3,
        partSegmentBillboard = 4,
        partParticleSystem = 5,
        partSound3D = 6,
        partTrail = 7,
        partBillboardTrail = 8,
        partSound = 9
    };
    enum PartFlags : u8 {
        partAnimating = 0x01,
        partDeactivating = 0x02,
        partForceActivity = 0x04,
        partActivity = 0x08
    };

    // ---- the descriptor (configuration records, reflected) ----
    struct Xyz {
        f32 x, y, z;
    };
    struct Scale : Xyz {
        static const AttributeTable& attribute_table();
    };
    struct Offset : Xyz {
        static const AttributeTable& attribute_table();
    };
    struct Rotation : Xyz { // degrees
        static const AttributeTable& attribute_table();
    };
    struct Pivot : Xyz {
        static const AttributeTable& attribute_table();
    };
    struct DescriptorPart {
        ShortName uid;
        Enum type; // PartType
        FixedString<256> rc_name;
        FixedString<64> subcls_name;
        FixedString<64> bone_name;
        u32 image_color; // ARGB
        Enum image_blending;
        Enum image_overbright;
        Enum image_animation_type;
        f32 image_animation_fps;
        f32 life_time;
        bool initially_visible;
        i32 priority;
        Scale scale;
        Offset offset;
        Rotation rotation;
        Pivot pivot;
        static const AttributeTable& attribute_table();
    };
    struct DynamicShadow {
        bool is_enabled;
        u32 color; // ARGB
        f32 opacity;
        f32 thickness;
        f32 decal_size;
        i32 decal_texture_size;
        f32 blur_radius;
        static const AttributeTable& attribute_table();
    };
    // The record "Descriptor" of the class "game3d.VisualRepresentation". Constructed, it holds zeros and
    // "Default" enums; set_defaults gives it its default content.
    struct Descriptor {
        i32 base_priority;
        CArray<DescriptorPart, MaxDescriptorParts> part;
        DynamicShadow dynamic_shadow;

        // No parts, every one of the 16 part slots holding the default part, the shadow's defaults.
        static void set_defaults(Descriptor& descriptor);
        // Registers the factory under "game3d.VisualRepresentation" unless the name is taken.
        static void register_class();
        static const AttributeTable& attribute_table();
    };

    // ---- the parts ----
    struct Part {
        u32 uid_hash = 0;            // StringUtil::hash of the whole uid text
        char uid[UidTextBytes] = {}; // its first 11 characters
        i32 type = partNone;
        u8 flags = 0;               // beside the type and the object, which every step reads with it
        f32 life_time = 1000000.0f; // particle systems: the descriptor's, in seconds
        Node3D* object = nullptr;
        u32 name_hashes[4] = {};               // sounds: the buffer names
        u32 name_index = 0;                    // sounds: the name in use
        u32 name_count = 1;                    // sounds: how many names (1 when none were given)
        MultiPartObject3D* skeleton = nullptr; // segment billboards that follow two bones
        i32 bone_a = -1;
        i32 bone_b = -1;
        ani2::Animation* animation = nullptr; // multi-meshes: the part animation, owned
        f32 delay = 0.0f;
        f32 elapsed = 0.0f;
    };

    VisualRepresentation();
    virtual ~VisualRepresentation();
    // The most representations given back and kept for new owners.
    static constexpr u32 MaxSpares = 64;
    // A representation for a new owner: the last one given back, in the state of a new one (no parts, no step
    // signal, the shadow settings of a new one) with the storage of its part and shadow lists kept, else a new
    // one; null without memory.
    static VisualRepresentation* take();
    // Clears the representation and keeps it for take while fewer than MaxSpares are kept, else destroys it.
    // Null does nothing.
    static void give_back(VisualRepresentation* rep);
    // Keeps new representations until count are kept (at most MaxSpares): room made at the world's start for the
    // crowd of a busy level, so that the first time as many owners are about at once takes no block.
    static void keep_room(u32 count);
    // Destroys the kept representations.
    static void release_spares();
    VisualRepresentation(const VisualRepresentation&) = delete;
    VisualRepresentation& operator=(const VisualRepresentation&) = delete;

    // Clears, then builds the parts from the descriptor on the root node. True when a part of a known type
    // was made or tried (meshes and multi-meshes only count when their resource bound); the shadow settings
    // are taken in every case. A null root asserts "root" and builds nothing (false).
    bool load(const Descriptor& descriptor, Node3D* root);
    // Destroys every part (stopping sounds, handing particle systems back) and returns a held shadow target.
    void clear();

    // Every multi-mesh part follows the given skeleton.
    void set_skeleton(MeshSkeleton* skeleton);
    // Every trail is updated right before the given object.
    void link_trails(Updatable* updatable);

    void insert_into_scene(VisualWorld3D::Scene* scene);
    // Every part but the particle systems leaves the scene; particle systems stop emitting, and with
    // detach_particles leave their parent keeping their place in the world.
    void remove_from_scene(VisualWorld3D::Scene* scene, bool detach_particles);
    // Every part leaves its parent (keeping its place) and hangs on node with the matrix as its placement:
    // as a plain child, or on the named bone of skeleton.
    void attach_parts_to_node(Node3D* node, const Matrix4& matrix);
    void attach_parts(Node3D* node, MultiPartObject3D* skeleton, const char* bone, const Matrix4& matrix);
    // Every part object's sort priority moves by delta, clamped at 0 from below.
    void add_priority(i32 delta);

    u32 part_count() const { return _parts.count(); }
    // Null beyond the count.
    const Part* part(u32 index) const { return index < _parts.count() ? &_parts[index] : nullptr; }
    // The first part whose uid hash is that of the text; -1 for none or a null text.
    i32 find_part(const char* uid) const;
    Part* find_part_record(u32 uid_hash);
    // Counts the clears (every load clears first): part indices taken under one generation stay valid through it.
    u32 generation() const { return _generation; }
    // The first multi-mesh part's object, or null.
    VisualMultiMesh* first_multi_mesh() const;
    i32 root_bone() const { return _root_bone; }

    // ---- part control (by index; an index beyond the count does nothing, false for the queries) ----
    // Restarts every part: billboards' animations, particle systems for their life time, sounds with their
    // next buffer name, trails emitting.
    void start_parts();
    // The per-part step of dt seconds in part order: part animations, delayed deactivations with their
    // fades, two-bone segments. While no part has anything to step, none is read.
    void update_parts(f32 dt) {
        if (_stepping)
            step_parts(dt);
    }
    // Whether a part may have something to step (update_parts reads none while not).
    bool stepping() const { return _stepping; }
    // A flag of the owner's kept equal to stepping() from now on (null for none): an owner that steps many
    // representations each frame tests its own flag and reads nothing of a representation with nothing to step.
    void set_step_signal(bool* signal) {
        _step_signal = signal;
        if (signal)
            *signal = _stepping;
    }
    // Switches the part on or off by its type; a running fade is abandoned, and on restores full opacity
    // or gain.
    void activate_part(u32 index, bool on);
    // The first part of the uid; a warning for none.
    void activate_part_by_uid(const char* uid, bool on);
    // Sets the part's hidden flag; showing restores full opacity or gain. A running fade is abandoned.
    void hide_part(u32 index, bool hidden);
    // The first part of the uid; nothing for none.
    void hide_part_by_uid(const char* uid, bool hidden);
    // Fades the part out over delay seconds and ends it then (a delay of 0 s or less ends it at the next
    // update); ignored while one runs.
    void deactivate_part_delayed(u32 index, f32 delay);
    bool part_is_active(u32 index) const;
    // False while a particle system runs or a sound plays.
    bool parts_finished() const;
    // Multi-mesh parts with a skeleton play the clip from its start, once or looped; errors name the clip.
    void start_part_animation(u32 index, const char* clip);
    void start_part_animation_looped(u32 index, const char* clip);
    // The mesh keeps its last pose.
    void stop_part_animation(u32 index);
    // The part's mutable record (for the representation animations); null beyond the count. A fade or a part
    // animation begins through the operations above, which set the step going.
    Part* part_record(u32 index) { return index < _parts.count() ? &_parts[index] : nullptr; }
    // The switch of activate_part(on) by type, without touching the flags.
    static void switch_on(Part& record);

    // ---- dynamic shadow ----
    bool shadow_state() const { return _shadow_enabled; }
    // Places the shadow decal for an owner standing at (x, y, z): the clip-mesh triangles below it along
    // the first directional light (straight down without one), lifted by push along their normals, and
    // renders the multi-mesh parts' silhouette into a render target borrowed from vfx::TextureManager.
    // tag_mask -1 takes every triangle. An empty or oversized clip result keeps the last geometry and
    // borrows nothing.
    void update_shadow(f32 x, f32 y, f32 z, i32 tag_mask, f32 push, RenderDX9& renderer);
    // Lays the decal placed by the last update_shadow and gives the render target back.
    void draw_shadow(RenderDX9& renderer);
    // The direction the shadow falls: that of the first directional light of the list, else straight down.
    static Vector3 shadow_direction(const VisualWorld3D::Light* lights, u32 count);
    // The decal's corner count (three per triangle).
    u32 shadow_vertex_count() const { return _shadow_vertices.count(); }
    // Corner i: position x, y, z, then u, v.
    const f32* shadow_vertex(u32 i) const { return &_shadow_vertices[i].x; }

    // The shadow settings of the last load.
    bool shadow_enabled() const { return _shadow_enabled; }
    const f32* shadow_color() const { return _shadow_color; }
    f32 shadow_opacity() const { return _shadow_opacity; }
    u32 shadow_texture_size() const { return _shadow_texture_size; }
    f32 shadow_size() const { return _shadow_size; }
    f32 shadow_thickness() const { return _shadow_thickness; }
    // The shadow's render target while one is held (the null handle otherwise).
    Texture_ref shadow_texture() const { return _shadow_texture; }
    void set_shadow_texture(Texture_ref texture) { _shadow_texture = texture; }

    // Registers the enumeration "game3d.VisualRepresentation.PartType" (once).
    static void register_enums();
    // Creates the script class "VisualRepresentation" once per process.
    static void register_script_shadow();

private:
    struct ShadowVertex {
        f32 x, y, z, u, v;
    };
    struct Build;
    // update_parts over the part list; afterwards _stepping tells whether a part is left to step.
    void step_parts(f32 dt);
    // _stepping and the owner's signal set together.
    void set_stepping(bool on) {
        _stepping = on;
        if (_step_signal)
            *_step_signal = on;
    }
    // The builders of the part types: each makes its objects into the build; the mesh builders answer
    // whether the resource bound.
    bool build_static_mesh(Build& b);
    bool build_multi_mesh(Build& b);
    void build_billboards(Build& b);
    void build_segments(Build& b);
    void build_particles(Build& b);
    template <class S> void make_sounds(Build& b);
    void build_trails(Build& b, bool billboard);
    // A sound record's buffer names and its random start index.
    static void keep_sound_names(Part& record, const DescriptorPart& d, i32 type);
    // Destroys the record's object by its type (sounds stopped, particle systems handed back).
    static void destroy_object(Part& record);
    // The first bone without a parent (0 for none).
    static i32 root_bone_of(const MeshSkeleton& skeleton);
    void start_animation(u32 index, const char* clip, bool looped);
    i32 find_part_by_hash(u32 uid_hash) const;
    // The end of a delayed deactivation by type.
    static void end_part(Part& record);
    // The fade value applied by type.
    static void fade_part(Part& record, f32 v);
    void animate_part(Part& record, f32 dt);
    // clear, and every setting back to a new representation's (the generation goes on counting).
    void reset_to_new();

    Array<Part> _parts;
    i32 _root_bone = 0;
    Array<ShadowVertex> _shadow_vertices;
    Texture_ref _shadow_texture{};
    f32 _shadow_color[3] = {0.0f, 0.0f, 0.0f};
    f32 _shadow_opacity = 0.0f;
    u32 _shadow_texture_size = 0;
    f32 _shadow_size = 0.0f;
    f32 _shadow_thickness = 0.0f;
    bool _shadow_enabled = false;
    // Whether a part may have something to step: set with a part animation, a delayed deactivation or a
    // segment that follows two bones, cleared by the step that finds none left.
    bool _stepping = false;
    bool* _step_signal = nullptr;
    u32 _generation = 0;
};

} // namespace game3d
