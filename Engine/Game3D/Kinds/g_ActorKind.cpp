#include "Engine/Game3D/Kinds/g_ActorKind.h"

#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <strings.h>

namespace game3d {

VisualMultiMesh* KindSkins::first_mesh(const Actor& actor) {
    const VisualRepresentation* visual = actor.visual_representation();
    if (!visual)
        return nullptr;
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const VisualRepresentation::Part* part = visual->part(i);
        if (part->type == VisualRepresentation::partMultiMesh)
            return static_cast<VisualMultiMesh*>(part->object);
    }
    return nullptr;
}

u32 KindSkins::count(const Actor& actor) {
    const VisualMultiMesh* mesh = first_mesh(actor);
    return mesh ? mesh->skin_count() : 1;
}

const char* KindSkins::name(const Actor& actor, u32 index) {
    const VisualMultiMesh* mesh = first_mesh(actor);
    return mesh ? mesh->skin_name(index) : "base";
}

u32 KindSkins::current(const Actor& actor) {
    const VisualMultiMesh* mesh = first_mesh(actor);
    return mesh ? mesh->skin_index() : 0;
}

bool KindSkins::select(Actor& actor, u32 index) {
    VisualMultiMesh* mesh = first_mesh(actor);
    if (!mesh)
        return false;
    mesh->select_skin(index);
    return true;
}

bool KindSkins::select_by_name(Actor& actor, const char* name, const char* channel) {
    VisualMultiMesh* mesh = first_mesh(actor);
    if (!mesh)
        return false;
    const u32 skins = mesh->skin_count();
    for (u32 i = 0; name && i < skins; ++i) {
        const char* skin = mesh->skin_name(i);
        if (skin && strcasecmp(skin, name) == 0) {
            mesh->select_skin(i);
            return true;
        }
    }
    Log::warning(channel, "ignoring unknown skin \"%s\"\n", name ? name : "");
    return false;
}

} // namespace game3d
