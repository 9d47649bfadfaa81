// game3d::Trigger (class name "game3d.Trigger"): a volume of the level built from one entry of a "TriggerSet2"
// set, a scene node of its own scene that owns a collision shape and a phantom. The phantom's listener reports
// actors (collision objects of user type 10) beginning and ending to overlap it; an active trigger runs its enter
// action for each matching actor that is not inside yet (a trigger without auto-reactivate then goes inactive),
// and every ending contact runs the leave action. Actions: world events carrying "actor" and "trigger", world
// variable changes (owner 1), the actor's event listeners, tag changes and script threads with "trigger_id",
// "actor_uid" and "target_label". Scripts query triggers through the table "Trigger".
//
// At most 512 triggers exist at once: an entry beyond them is refused with an error naming the set and entry,
// and no trigger, shape or phantom is made for it. Ids count 1, 2, 3 ... over the whole run. Game thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/script/script_ScriptableBase.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Visual/Node3D.h"

class CollisionShape;

namespace game3d {

class Actor;

class Trigger : public Node3D, public PhantomListener {
public:
    static constexpr const char* ClassName = "game3d.Trigger";
    static constexpr const char* LogChannel = "game3d.Trigger";
    static constexpr u32 MaxTriggers = 512;
    static constexpr i32 ActorUserType = 10;
    static constexpr i32 TriggerUserType = 11;
    enum Shape : u32 { shapeNone = 0, shapeSphere = 1, shapeBox = 2 };
    enum Action : u32 {
        actionNone = 0,
        actionGameEvent = 1,
        actionGameVarInc = 2,
        actionGameVarDec = 3,
        actionGameVarSet = 4,
        actionGameVarClear = 5,
        actionActorEvent0 = 6,
        actionActorSetTag = 7,
        actionActorClearTag = 8,
        actionScript = 9,
    };
    enum Flags : u8 { flagActive = 0x01, flagAutoReactivate = 0x02 };

    ~Trigger() override;

    // One trigger per entry of the named set, placed by base times the entry's transform; the number built.
    static u32 create_from_set(const char* set_name);
    static u32 create_from_set(const char* set_name, const Matrix4& base);
    // The trigger collision group and mask from ",;"-separated "CollisionGroup" names; for triggers built later.
    static void set_collision_group_mask(const char* group_names, const char* mask_names);
    static u32 collision_group();
    // The entry's string variable of that name (ignoring case); "" when absent or when no trigger has the id.
    static const char* string_var(u32 id, const char* name);
    // Removes the trigger scene from the visual world and deletes every trigger.
    static void destroy_all();
    // The enums "game3d.Trigger.Shape" and "game3d.Trigger.Action" and the script table "Trigger", once.
    static void register_types();
    static u32 count();
    static Trigger* get(u32 index);
    // The trigger of that id, or null.
    static Trigger* find(u32 id);

    const HString& class_name() const override;
    void draw(RenderDX9& device, u32 pass) override;
    void bounding_sphere(BoundingSphere& out) override;
    void bounding_box(AABB& out) override;

    void on_enter(CollisionObject* object) override;
    void on_contact(CollisionObject*, f32, f32, f32, f32, f32, f32, f32) override {}
    void on_leave(CollisionObject* object) override;

    u32 id() const { return _id; }
    bool active() const { return (_flags & flagActive) != 0; }
    bool auto_reactivate() const { return (_flags & flagAutoReactivate) != 0; }
    u32 shape_kind() const { return _shape_kind; }
    Phantom* phantom() const { return _phantom; }
    const l3d::TriggerSet::Entry* entry() const { return _entry; }
    const Array<Actor*>& inside() const { return _inside; }
    // The entry's variable of that name, compared ignoring case; the first match, or null.
    const l3d::SetVar* var(const char* name) const;

    static const ScriptableBase::TypeInfo& type_info();

private:
    Trigger() = default;
    bool passes(const Actor* actor) const;
    void run(Actor* actor, u32 kind, u32 value, const char* script);

    u32 _id = 0;
    u32 _shape_kind = shapeNone;
    Vector3 _half;
    u32 _tag_mask = 0xFFFFFFFFu;
    const char* _target = nullptr;
    u32 _enter_kind = actionNone, _enter_value = 0;
    const char* _enter_script = nullptr;
    u32 _leave_kind = actionNone, _leave_value = 0;
    const char* _leave_script = nullptr;
    const l3d::TriggerSet::Entry* _entry = nullptr;
    CollisionShape* _shape = nullptr;
    Phantom* _phantom = nullptr;
    u8 _flags = 0;
    Array<Actor*> _inside;
};

} // namespace game3d
