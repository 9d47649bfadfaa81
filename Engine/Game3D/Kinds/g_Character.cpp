// The character's class, creation and set-up, spawn, kill and release, and the module.
#include "Engine/Game3D/Kinds/g_Character.h"

#include "Core/base/Debug.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TagSet.h"
#include "Core/mem/mem_SpareList.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <new>

namespace game3d {

namespace {

Character::LiveTable s_live;

class CharacterClass : public Character::Class {
public:
    CharacterClass() : Character::Class(Character::ClassName, Character::Channel) {}

    // A subclass beyond the storage's room is refused with an error naming it; true otherwise.
    bool add_prototype(const char* subclass, const DataTree::Node* node) override {
        if (subclass && !prototypes().find(subclass) && prototypes().count() >= Character::MaxPrototypes) {
            Log::error(Character::Channel, "prototype storage full (%u), ignoring sub-class \"%s\"\n",
                       Character::MaxPrototypes, subclass);
            return true;
        }
        prototypes().add(subclass, node);
        register_action_map(subclass);
        return true;
    }
    bool reload_prototype(const char* subclass, const DataTree::Node* node) override {
        prototypes().reload(subclass, node);
        register_action_map(subclass);
        return true;
    }

    // The record's action map, read or not, goes to the subclass's alias map.
    void register_action_map(const char* subclass) {
        if (const CharacterPrototype* prototype = prototypes().find(subclass))
            CharacterAliasMaps::add(subclass, prototype->action_map);
    }

    Actor* create(const char* subclass, const Matrix4* world) override {
        const CharacterPrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Character::Channel, "can't create Character of unknown sub-class \"%s\"\n",
                       subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Character* character = new (std::nothrow) Character(&Character::ClassName, &subclass_name);
        if (!character) {
            Log::error(Character::Channel, "no memory for a Character of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        character->set_up(*prototype);
        Actor::init_vars_from_prototype(character);
        character->set_world_matrix(world ? *world : Matrix4(), false);
        return character;
    }
};

constexpr const char* RigidBodyType = "RigidBody.Type";
constexpr u32 BodyKinematic = 3;

// An enumeration: type name, then {value, item} in registration order. A type already registered (by an earlier
// start of the world in the same process) is left as it is.
struct EnumItem {
    u32 value;
    const char* name;
};
void register_enum(const char* type, std::initializer_list<EnumItem> items) {
    if (Enum::is_registered(type))
        return;
    Enum::register_type(type);
    for (const EnumItem& item : items)
        Enum::register_item(type, item.value, item.name);
}

// The storage of characters that have gone, kept for the process: a character made after another (a summons after a
// summons) sets up its collision parts and its pose in storage already made. Made on first need and never destroyed,
// so nothing is freed after the allocators at the process's end. Main thread only, as the characters.
struct SpareStorage {
    Array<Matrix4> part_xforms;
    Array<Matrix4> previous_part_xforms;
    Array<i32> bone_indices;
    MultiPartPose pose;
};
SpareValues<SpareStorage, 16> s_spare_storage;

} // namespace

const ShortName Character::ClassName("Character");

// ---- construction ----

Character::Character(const ShortName* class_name, const ShortName* subclass_name) : Actor(class_name, subclass_name) {}

Character::~Character() {
    // A character deleted without its release leaves no entry behind.
    if (Character* const* entry = s_live.find(uid()); entry && *entry == this)
        s_live.remove(uid());
    destroy_physics();
    keep_storage();
}

void Character::keep_storage() {
    if (_part_xforms.capacity() == 0 && _previous_part_xforms.capacity() == 0 && _bone_indices.capacity() == 0 &&
        _pose.part_count() == 0)
        return;
    SpareStorage* place = s_spare_storage.place_to_keep();
    if (!place)
        return;
    SpareStorage& kept = *place;
    _part_xforms.clear();
    _previous_part_xforms.clear();
    _bone_indices.clear();
    _pose.clear();
    kept.part_xforms = static_cast<Array<Matrix4>&&>(_part_xforms);
    kept.previous_part_xforms = static_cast<Array<Matrix4>&&>(_previous_part_xforms);
    kept.bone_indices = static_cast<Array<i32>&&>(_bone_indices);
    kept.pose.swap(_pose);
}

void Character::take_storage() {
    if (_part_xforms.capacity() != 0 || _previous_part_xforms.capacity() != 0 || _bone_indices.capacity() != 0 ||
        _pose.part_count() != 0)
        return;
    SpareStorage* taken = s_spare_storage.kept();
    if (!taken)
        return;
    SpareStorage& kept = *taken;
    _part_xforms = static_cast<Array<Matrix4>&&>(kept.part_xforms);
    _previous_part_xforms = static_cast<Array<Matrix4>&&>(kept.previous_part_xforms);
    _bone_indices = static_cast<Array<i32>&&>(kept.bone_indices);
    _pose.swap(kept.pose);
}

// ---- set-up from the prototype ----

void Character::set_up(const CharacterPrototype& prototype) {
    take_storage();
    set_tag(prototype.tags.mask());
    set_offset_from_prototype(prototype);
    build_visual_representation(prototype.visual);
    bind_rep_animations(prototype);
    bind_generic_animations(prototype);
    if (!StringUtil::is_empty(prototype.default_visual_skin.text()))
        select_skin_by_name(prototype.default_visual_skin.text());
    const VisualMultiMesh* mesh = visual_representation() ? visual_representation()->first_multi_mesh() : nullptr;
    _root_motion_frame = mesh ? mesh->local_xform() : Matrix4();

    build_physics(prototype.physics);

    const CharacterPrototype::CharPhysics& physics = prototype.char_physics;
    const CharacterPrototype::Skidding& skidding = physics.skidding_damping;
    if (!skidding.enabled)
        _skidding_k = -0.000001f;
    else
        _skidding_k = skidding.k <= -0.001f ? 0.0f : (skidding.k >= 1.001f ? 1.0f : skidding.k);
    _skidding_threshold = skidding.velocity_threshold;
    if (prototype.physics.part.count() > 0) {
        const PhysicalRepresentation::Descriptor::Body& body = prototype.physics.part[0].rigid_body;
        _default_damping = body.linear_damping;
        _default_damping_k = body.linear_damping_k;
    }
    const CharacterPrototype::Landing& landing = physics.landing;
    _landing_height = landing.min_height;
    _grounded_gravity = landing.grounded_gravity;
    _airborne_gravity = landing.airborn_gravity;
    _ground_ray_mask = landing.event.tag_mask.mask();
    _max_wall_normal_y = prototype.char_collision.max_wall_normal_y;
    _ground = landing.event.enabled ? u8(_ground | groundEventsEnabled) : u8(_ground & ~groundEventsEnabled);
    if (_airborne_gravity < -0.000001f && prototype.physics.part.count() > 0)
        _airborne_gravity = prototype.physics.part[0].rigid_body.gravity;

    _collision_parts = &prototype.char_collision;
    _part_count = prototype.char_collision.part.count();
    if (_part_xforms.resize(_part_count) && _previous_part_xforms.resize(_part_count) &&
        _bone_indices.resize(_part_count)) {
        const Matrix4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (u32 i = 0; i < _part_count; ++i) {
            _part_xforms[i] = zero;
            _previous_part_xforms[i] = zero;
            _bone_indices[i] = -1;
        }
    } else {
        Log::error(Channel, "no memory for the %u collision parts of {%u}\n", _part_count, uid());
        _part_count = 0;
    }
    _alias_map = CharacterAliasMaps::find(subclass_id());
    _collision_flags = prototype.char_collision.anti_cd_during_attack ? u8(_collision_flags | collisionDuringAttack)
                                                                      : u8(_collision_flags & ~collisionDuringAttack);
    set_default_behaviour(prototype.default_behaviour.text());
}

void Character::build_physics(const PhysicalRepresentation::Descriptor& descriptor) {
    destroy_physics();
    PhysicalRepresentation* physical = new (std::nothrow) PhysicalRepresentation();
    if (!physical) {
        Log::error(Channel, "no memory for the physical representation of {%u}\n", uid());
        return;
    }
    set_physical_representation(physical);
    if (!physical->build(descriptor, CollisionUserType, static_cast<Actor*>(this)))
        return;
    physical->set_step_hook(this);
    if (descriptor.part.count() == 0)
        return;
    const PhysicalRepresentation::Descriptor::Part& part0 = descriptor.part[0];
    if (!part0.rigid_body.is_used || part0.rigid_body.type.value() == BodyKinematic)
        return;
    _phantom = physical->create_part_phantom(0, true, PhantomMargin);
    if (!_phantom) {
        Log::error(Channel, "no ground phantom for {%u}\n", uid());
        return;
    }
    const TagSet::Text group = part0.collision.group.to_text();
    _phantom->set_collision_groups(group.c_str(), "world");
    _phantom->set_listener(this);
}

void Character::destroy_physics() {
    if (_phantom) {
        Phantom::release(_phantom);
        _phantom = nullptr;
    }
    PhysicalRepresentation* physical = physical_representation();
    if (!physical)
        return;
    set_physical_representation(nullptr);
    physical->clear();
    delete physical;
}

// ---- spawn ----

void Character::take_skeleton() {
    VisualMultiMesh* mesh = visual_representation() ? visual_representation()->first_multi_mesh() : nullptr;
    _skeleton = mesh ? mesh->skeleton() : nullptr;
    if (mesh && !ASSERT_TEXT(_skeleton, "_skeleton"))
        _skeleton = nullptr;
}

void Character::on_spawned(const char* behaviour_name) {
    Actor::on_spawned(behaviour_name);
    _step_flags |= 0x1;
    take_skeleton();
    if (_skeleton && _skeleton->part_count() != _pose.part_count() && !_pose.create(_skeleton->part_count())) {
        Log::error(Channel, "no memory for the pose of %u bones of {%u}\n", _skeleton->part_count(), uid());
        _skeleton = nullptr;
    }
    for (u32 i = 0; i < _pose.part_count(); ++i) {
        _pose.matrix(i) = Matrix4();
        _pose.rotation(i) = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        _pose.translation(i) = Vector3(0.0f, 0.0f, 0.0f);
    }

    _motive_action = nullptr;
    _motive_part = -1;
    _layers.set_count(3);
    _layers[0].init(layerPrimary, this);
    _layers[1].init(layerSecondary, this);
    _layers[2].init(layerAdditive, this);

    _pending_impulse = Vector3(0, 0, 0);
    targeting_control().reset();
    waypoint_control().reset();
    _fixed_step = FixedStep;
    _accumulator = 0.0f;
    _horizontal = Vector3(0, 0, 0);
    _vertical = 0.0f;
    if (_skeleton)
        _skeleton->reset_trackers();
    for (TrackerSlot& t : _trackers)
        t.index = -1;
    _torque_enabled = 0;
    _torque_remaining = 0.0f;
    _anti_collision = Vector3(0, 0, 0);
    _collision_flags = u8((_collision_flags & collisionDuringAttack) | collisionCharacters | collisionParts);
    _ground = u8((_ground & (groundEventsEnabled | groundKeep)) | groundChanged);
    for (ForceSlot& f : _forces)
        f.active = false;

    Updatable::link(PhysWorld::Instance(), this);
    if (visual_representation())
        visual_representation()->link_trails(this);

    if (s_live.insert(uid(), this) < 0)
        Log::error(Channel, "live-character table full (%u), {%u} takes part in no interaction\n", MaxLive, uid());

    set_idle_action(layerPrimary, "idle");
    if (_layers[0].idle.count() > 0)
        _layers[0].set_action(_layers[0].idle[0], _skeleton, 1.0f);
    for (ActionLayer& layer : _layers)
        layer.update(0.0f, 0.0f, 0.0f, 0.0f, _skeleton);
    for (ActionLayer& layer : _layers)
        layer.apply_pose(_pose);
    write_pose();
    // The parts and the reach from the first pose: a character does not push with the placeholder reach until its
    // first step.
    update_collision_parts();
    start_scripted_behaviour(behaviour_name);
}

// ---- kill and release ----

void Character::on_killed() {
    PhysicalRepresentation* physical = physical_representation();
    if (!physical)
        return;
    physical->remove_bodies();
    physical->set_collision_active(false);
    physical->set_step_hook(nullptr);
}

bool Character::hooks_attached() const {
    const PhysicalRepresentation* physical = physical_representation();
    return physical && physical->step_hook() == static_cast<const PhysicalRepresentation::StepHook*>(this);
}

void Character::release() {
    s_live.remove(uid());
    _collision_parts = nullptr;
    _part_count = 0;
    _alias_map = nullptr;
    destroy_physics();
    release_children();
    Actor::release();
}

Character* Character::find_live(u32 uid) {
    Character* const* at = s_live.find(uid);
    return at ? *at : nullptr;
}

const Character::LiveTable& Character::live_table() {
    return s_live;
}

// ---- skins and collision ----

bool Character::select_skin_by_name(const char* name) {
    VisualRepresentation* visual = visual_representation();
    if (!visual || !name)
        return true;
    bool ok = true;
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const VisualRepresentation::Part* part = visual->part(i);
        if (!part || part->type != VisualRepresentation::partMultiMesh || !part->object)
            continue;
        VisualMultiMesh* mesh = static_cast<VisualMultiMesh*>(part->object);
        bool found = false;
        for (u32 s = 0; s < mesh->skin_count() && !found; ++s) {
            const char* skin = mesh->skin_name(s);
            if (skin && strcasecmp(skin, name) == 0) {
                mesh->select_skin(s);
                found = true;
            }
        }
        if (!found) {
            Log::warning(Channel, "ignoring unknown skin \"%s\" for part [%u]\n", name, i);
            ok = false;
        }
    }
    return ok;
}

void Character::on_collision_activated(bool on) {
    _collision_flags = on ? u8(_collision_flags | collisionCharacters) : u8(_collision_flags & ~collisionCharacters);
}

// ---- the class and the module ----

Character::Class& Character::actor_class() {
    static CharacterClass object;
    return object;
}

void Character::initialize_module() {
    Actor::register_class(&actor_class());
    // The table's Lua side is made once per run.
    static bool shadow_created = false;
    if (!shadow_created) {
        shadow_created = true;
        ScriptableBase::create_shadow(type_info());
    }
    register_enum("game3d.Character.Action.EventType", {{0, "None"},
                                                        {1, "GameEvent"},
                                                        {2, "BehaviourEvent"},
                                                        {3, "SpawnEffect"},
                                                        {4, "SpawnTargetedEffect"},
                                                        {5, "SetTag"},
                                                        {6, "ClearTag"},
                                                        {7, "ActivateRepresentationPart"},
                                                        {8, "DeactivateRepresentationPart"},
                                                        {10, "DeactivateRepresentationPartDelayed"},
                                                        {9, "HideRepresentationPart"}});
    register_enum("game3d.Character.Action.MotionType", {{0, "None"}, {1, "Animation"}, {2, "Physics"}});
    register_enum("game3d.Character.Action.MotionNode", {{1, "Animation"},
                                                         {2, "AnimationByVelocity"},
                                                         {3, "AnimationByParam1"},
                                                         {4, "DirectionalBlendXZ"},
                                                         {5, "VelocityBlendXZ"},
                                                         {6, "Param1Blend"},
                                                         {7, "ParamXBlend"}});
    CharacterAliasMaps::clear();
    register_enum(CharacterPrototype::CollisionPartType, {{1, "Box"}, {2, "Sphere"}});
    if (!TagSet::is_registered(CharacterPrototype::CollisionTagType)) {
        TagSet::register_type(CharacterPrototype::CollisionTagType);
        for (const char* tag : {"hand", "foot", "head", "chest", "attack", "block", "unprotected", "left", "right"})
            TagSet::register_tag(CharacterPrototype::CollisionTagType, tag);
    }
    register_enum("game3d.Character.ActionType", {{1, "Primary"}, {2, "Secondary"}, {3, "Additive"}});
    for (const char* event : {"ActorLanded", "CharacterHitWall", "CharacterLanded"})
        EventRegistry::world().register_event(event);
    for (const char* var :
         {"target.x", "target.y", "target.z", "impulse_dir.x", "impulse_dir.y", "impulse_dir.z", "impulse_k"})
        SharedData::actors().register_number_var(var);
}

void Character::uninitialize_module() {
    CharacterAliasMaps::clear();
    Actor::unregister_class(&actor_class());
}

} // namespace game3d
