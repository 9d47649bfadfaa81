// The world the character controllers' tests play in: the physics collision groups of the game's configuration and
// the actor tags the controllers look up, with a case's own tags after them.
#pragma once

#include "Core/app/ValueAnimation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "ConfigTestSupport.h"

#include <string>

namespace controller_world {

// Over a set-up world harness: the material and animation types, no character prototypes, the groups and the tags.
// extra_tags: more tag elements ("tag { name = \"...\" } ...") registered after the common ones.
inline void configure(const std::string& extra_tags = "") {
    MaterialEnums::register_enums();
    ValueAnimation::register_types();
    game3d::Character::actor_class().prototypes().clear();
    const auto groups =
        test::parse("PhysWorld { collision-group-list { group { name = \"static\" } group { name = \"dynamic\" } "
                    "group { name = \"trigger\" } group { name = \"world\" } group { name = \"player\" } "
                    "group { name = \"grabbable\" } group { name = \"enemy\" } group { name = \"destructible\" } "
                    "group { name = \"trash\" } group { name = \"interactive\" } } }");
    PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
    const auto tags =
        test::parse("tag-list { tag { name = \"Enemy\" } tag { name = \"Destructible\" } tag { name = \"Trash\" } "
                    "tag { name = \"Treasure\" } tag { name = \"Grabbable\" } tag { name = \"Interactive\" } "
                    "tag { name = \"Passive\" } " +
                    extra_tags + "}");
    game3d::Actor::register_tags(tags->get_node("/tag-list"));
}

} // namespace controller_world
