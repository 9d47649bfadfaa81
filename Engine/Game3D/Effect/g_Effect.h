// Effect: a short-lived visual and sound object (an explosion, a puff of dust, a muzzle flash) that shows a visual
// representation for its class's life time and then finishes. Classes come from descriptor files of "effect"
// entries, each a record of the class "game3d.Effect.Prototype" (table "Prototype"):
//
//   effect { class_name = "dust" life_time = 1 fade_out = true representation { part { ... } }
//            representation_animation { enabled = false rc_name = "" } }
//
// class_name keeps 59 characters and rc_name 251; keys an entry does not name keep the reset's values (an empty
// name, life time 0, no fade, the visual descriptor's defaults with no part, the animation off). A life time
// below 0.000001 means 8 hours. Classes live in a fixed table of 128 slots keyed by the name's hash, each
// prototype in an allocation of its own; a class defined again replaces its prototype, whose interface (view)
// is released before it is freed. Effects are pooled per class: a finished effect waits idle in the effect list
// and serves the next spawn of its class with a new uid. While active an effect counts its remaining time down by
// each frame's time, the fraction of a millisecond carried to the next frame; with fade-out its billboards and 3D
// sounds follow remaining / life. The script table "Effect" has "SpawnAt" and "SpawnDirected". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Visual/v_World3D.h"

class AttributeTable;
class MultiPartObject3D;
class Serializable;
class Node3D;

namespace game3d {

class Effect : public Updatable, public ScriptableBase {
public:
    static constexpr const char* Channel = "game3d.Effect";
    static constexpr u32 ClassSlots = 128;
    // The life time that a zero life time stands for, in seconds (8 hours).
    static constexpr f32 InfiniteLife = 28800.0f;

    enum State : u32 { stateActive = 0, stateIdle = 1, stateFinishing = 2 };
    enum Flags : u8 { flagFadeOut = 1 };

    // The record "game3d.Effect.Prototype" of one "effect" entry. Its interface is filed under its address, so
    // a prototype does not move or get copied while it has one; the destructor releases it.
    struct Prototype {
        // The record "representation_animation".
        struct Animation {
            u8 enabled = 0;
            FixedString<256> rc_name;
            static const AttributeTable& attribute_table();
        };
        FixedString<64> class_name;
        f32 life_time = 0.0f; // seconds
        u8 fade_out = 0;
        VisualRepresentation::Descriptor representation;
        Animation representation_animation;

        Prototype() = default;
        ~Prototype();
        Prototype(const Prototype&) = delete;
        Prototype& operator=(const Prototype&) = delete;

        // The table "Prototype" (class "game3d.Effect.Prototype").
        static const AttributeTable& attribute_table();
        // The interface over the table, made and filed on the first request; null only when no memory is left.
        Serializable* view();
        // Empty name, zero life time, no fade, the visual descriptor's defaults, animation off.
        static void reset(Prototype& prototype);
    };
    // A slot of the class table; a class id of 0 marks it free.
    struct ClassRecord {
        u32 class_id = 0;
        Prototype* prototype = nullptr; // owned by the table
    };
    // An entry of the interaction list.
    struct InteractionDesc {
        PropSet props;
        u32 effect_hash = 0;
        FixedString<28> effect_name;
    };

    // ---- spawning: the effect, or null with a warning for an unknown class ----
    static Effect* spawn_by_id(u32 class_id, const Matrix4& transform, Node3D* parent = nullptr,
                               MultiPartObject3D* multi_part = nullptr, const char* part_name = nullptr);
    static Effect* spawn(const char* class_name, const Matrix4& transform, Node3D* parent = nullptr,
                         MultiPartObject3D* multi_part = nullptr, const char* part_name = nullptr);
    static void spawn_at(const char* class_name, f32 x, f32 y, f32 z);
    static Effect* spawn_directed(const char* class_name, const Vector3& position, const Vector3& direction);

    // ---- the module ----
    // Registers the script table "Effect" (once) and creates the effect scene; asserts "_Scene == 0".
    static void initialize_module();
    // Deletes every effect and removes the effect scene.
    static void uninitialize_module();
    // Deletes every effect; the list becomes empty.
    static void remove_all();
    // Finishing effects whose parts have finished become idle.
    static void retire_finished();
    // Loads every descriptor file the package file system lists for the name or pattern.
    static void load_desc_files(const char* name);
    static void load_desc(const char* file);
    // Reloads each "effect" entry of the file; the live effects of a reloaded class are deleted.
    static void reload_desc(const char* file);
    static void reload_class(const DataTree::Node* node, bool quiet);
    // Replaces the interaction list from the "interaction" children of the root; a null root does nothing.
    static void load_interaction_descs(const DataTree::Node* root);

    // ---- what tests and tools read ----
    static const ClassRecord* find_class(u32 class_id);
    static u32 effect_count();
    static Effect* effect_at(u32 index);
    static u32 interaction_count();
    static const InteractionDesc* interaction_at(u32 index);
    static VisualWorld3D::Scene* scene();
    static const ScriptableBase::TypeInfo& type_info();

    void update(f32 dt_ms) override;

    u32 state() const { return _state; }
    u32 class_id() const { return _class_id; }
    u32 uid() const { return _uid; }
    i32 remaining_ms() const { return _remaining; }
    Node3D* attach_node() const { return _attach; }
    Node3D* own_node() const { return _own; }
    VisualRepresentation& representation() { return _rep; }
    RepAni* animation() const { return _animation; }

    ~Effect() override;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

private:
    Effect() = default;
    // Out of the update pass and the scene, finishing.
    void stop();
    void apply_fade();

    u32 _state = stateIdle;
    u32 _class_id = 0;
    u32 _uid = 0;
    Node3D* _own = nullptr;
    Node3D* _attach = nullptr;
    VisualRepresentation _rep;
    RepAni* _animation = nullptr;
    f32 _life_time = 0.0f;
    u8 _flags = 0;
    i32 _remaining = 0;
    // The part of a millisecond of frame time not yet taken off the remaining time.
    f64 _carry_ms = 0.0;
};

} // namespace game3d
