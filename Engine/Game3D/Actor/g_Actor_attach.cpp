// Attachment of actors to a host: at the host's skeleton, at a locator or bone of it, or at its mesh; and the
// script functions "SpawnAtPos" and "AttachActor" of the script class "Actor".
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";
constexpr u32 BodyKinematic = 3;

// The host's first multi-mesh part's mesh and its skeleton, or null with the error naming what is missing.
VisualMultiMesh* skinned_mesh_of(Actor& host, const Actor& actor, MeshSkeleton*& skeleton) {
    skeleton = nullptr;
    const VisualRepresentation* visual = host.visual_representation();
    if (!visual) {
        Log::error(Channel, "{%u} has no representation, ignoring attaching {%u}\n", host.uid(), actor.uid());
        return nullptr;
    }
    VisualMultiMesh* mesh = nullptr;
    for (u32 i = 0; i < visual->part_count(); ++i)
        if (visual->part(i)->type == VisualRepresentation::partMultiMesh) {
            mesh = static_cast<VisualMultiMesh*>(visual->part(i)->object);
            break;
        }
    if (!mesh) {
        Log::error(Channel, "{%u} representaiton has no multi-mesh, ignoring attaching {%u}\n", host.uid(),
                   actor.uid());
        return nullptr;
    }
    skeleton = const_cast<MeshSkeleton*>(mesh->skeleton());
    if (!skeleton) {
        Log::error(Channel, "{%u} multi-mesh has no skeleton, ignoring attaching {%u}\n", host.uid(), actor.uid());
        return nullptr;
    }
    return mesh;
}

bool has_room(const Actor& host, const Actor& actor) {
    u32 count = 0;
    host.attached_actors(count);
    if (count < Actor::MaxAttached)
        return true;
    Log::error(Channel, "can't attach more than %u actors, ignoring attach {%u} to {%u}\n", Actor::MaxAttached,
               actor.uid(), host.uid());
    return false;
}

// The transform as the actor's local matrix, its node and children invalidated, and the kind told.
void place_locally(Actor& actor, const Matrix4& xform) {
    actor.set_local_xform(xform);
    for (Node3D* child : actor.children())
        child->invalidate();
    actor.place(xform);
}

} // namespace

void Actor::attach(Actor* host, Actor* actor) {
    if (!ASSERT_TEXT(actor, "actor") || !host)
        return;
    if (actor->_parent_actor)
        detach(actor->_parent_actor, actor);
    if (!has_room(*host, *actor))
        return;
    MeshSkeleton* skeleton = nullptr;
    if (!skinned_mesh_of(*host, *actor, skeleton))
        return;
    if (!host->adopt_child(actor)) {
        Log::error(Channel, "{%u} can't carry {%u}, ignoring attaching\n", host->_uid, actor->_uid);
        return;
    }
    AttachedActor record;
    record.actor = actor;
    ASSERT_TEXT(host->_attached.push_back(record), "_size < MaxSize");
    actor->_parent_actor = host;
    if (actor->_visual)
        actor->_visual->set_skeleton(skeleton);
}

void Actor::attach_to_locator(Actor* host, Actor* actor, const char* locator_name) {
    if (!ASSERT_TEXT(actor, "actor") || !ASSERT_TEXT(locator_name, "locator_name") || !host)
        return;
    if (actor->_parent_actor)
        detach(actor->_parent_actor, actor);
    if (!has_room(*host, *actor))
        return;
    MeshSkeleton* skeleton = nullptr;
    VisualMultiMesh* mesh = skinned_mesh_of(*host, *actor, skeleton);
    if (!mesh)
        return;
    const MeshSkeleton::Data* data = skeleton->data();
    const i32 locator = data ? data->find_locator(locator_name) : -1;
    i32 bone = -1;
    // An empty name, which no locator has, hangs the actor on the mesh with the identity offset.
    Matrix4 offset;
    if (locator >= 0) {
        bone = data->locators[u32(locator)].bone;
        offset = data->locators[u32(locator)].xform;
    } else {
        bone = skeleton->find_bone(locator_name);
    }
    place_locally(*actor, offset);
    if (bone == -1) {
        Log::warning(Channel, "{%u} multi-mesh skeleton has no bone named \"%s\", ignoring attaching {%u}\n",
                     host->_uid, locator_name, actor->_uid);
        return;
    }
    if (bone == MeshSkeleton::NoBone) {
        place_locally(*actor, offset);
        if (!mesh->adopt_child(actor)) {
            Log::error(Channel, "{%u} can't carry {%u}, ignoring attaching\n", host->_uid, actor->_uid);
            return;
        }
    } else {
        mesh->attach_child(actor, skeleton, skeleton->bone_name(u32(bone)));
        if (actor->parent() != mesh)
            return;
    }
    // The offset is local to the locator's bone or the mesh: the actor's body goes where its node now is.
    actor->place(actor->world_xform());
    AttachedActor record;
    record.actor = actor;
    record.locator.assign(locator_name);
    ASSERT_TEXT(host->_attached.push_back(record), "_size < MaxSize");
    actor->_parent_actor = host;
    if (PhysicalRepresentation* physical = actor->_physical) {
        actor->_saved_body_type = i32(physical->part_body_type(0));
        if (u32(actor->_saved_body_type) != BodyKinematic)
            physical->set_body_type(BodyKinematic);
    }
}

bool Actor::detach(Actor* host, Actor* actor) {
    if (!host || !actor)
        return false;
    u32 at = host->_attached.count();
    for (u32 i = 0; i < host->_attached.count(); ++i)
        if (host->_attached[i].actor == actor) {
            at = i;
            break;
        }
    if (at == host->_attached.count()) {
        Log::warning(Channel, "{%u} is not attached to {%u}, ignoring detach\n", actor->_uid, host->_uid);
        return false;
    }
    const Matrix4 kept = actor->world_xform();
    // Leaving the host's node or its mesh's node keeps the actor where it is in the world.
    if (actor->parent())
        actor->Node3D::detach();
    AttachedActor* records = host->_attached.data();
    for (u32 i = at; i + 1 < host->_attached.count(); ++i)
        records[i] = records[i + 1];
    host->_attached.set_count(host->_attached.count() - 1);
    actor->_parent_actor = nullptr;
    if (PhysicalRepresentation* physical = actor->_physical)
        if (i32(physical->part_body_type(0)) != actor->_saved_body_type)
            physical->set_body_type(u32(actor->_saved_body_type));
    place_locally(*actor, kept);
    return true;
}

// ---- script functions ----

int Actor::script_spawn_at_pos(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const Vector3 p = args.pop_vector();
    const char* subclass = args.pop_string();
    const char* cls = args.pop_string();
    if (!cls || !*cls || !subclass || !*subclass)
        return script::push_number(L, 0.0);
    Actor* actor = spawn_at(cls, subclass, p.x, p.y, p.z, nullptr);
    return script::push_number(L, actor ? f64(actor->uid()) : 0.0);
}

int Actor::script_attach_actor(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const char* locator = args.pop_string();
    const u32 actor_uid = actor_script::to_uid(args.pop_number());
    const u32 host_uid = actor_script::to_uid(args.pop_number());
    Actor* host = ActorList::find_by_uid(host_uid);
    Actor* actor = ActorList::find_by_uid(actor_uid);
    if (!host || !actor) {
        Log::warning(Channel, "actor with UID %u not found, ignoring Attach\n", host ? actor_uid : host_uid);
        return 0;
    }
    attach_to_locator(host, actor, locator);
    return 0;
}

} // namespace game3d
