// The character kind on the world harness: creation by subclass, the fixed step and its carry, the displacement
// handed to the layers while falling, the skeleton and pose, the force slots, the live-character table, the ground
// phantom and the update order after spawn, the module's registrations, kill, release and the dump. The step
// arithmetic and the name hashes come from character_ref.py.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

#include "KindTestSupport.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>

#include <unistd.h>

namespace character_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Character;
using Lines = std::vector<std::string>;

// A capsule-less body: a box of half extent 0.5 without gravity, in the group "player".
constexpr const char* Still = R"(actor { class = "Character" subclass = "still" physics { part {
    collision { group = "player" shape { type = "Box" } } rigid_body { gravity = 0 } } } })";
// The same body falling under its gravity force of 10.
constexpr const char* Falling = R"(actor { class = "Character" subclass = "falling" physics { part {
    collision { shape { type = "Box" } } } } })";
// The demo hero's multi-mesh as the visual.
constexpr const char* Hero = R"(actor { class = "Character" subclass = "hero" visual { part { type = MultiMesh
    rc_name = "hero/body" } } physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })";

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections =
        test::script_sections((std::string(TARVOS_CHARACTER_REF_SCRIPT) + "' '" + TARVOS_HERO_GLTF).c_str());
    return sections;
}
f32 ref_number(const std::string& key) {
    return std::stof(reference().at(key));
}

Character* as_character(Actor* actor) {
    return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
}

class CharacterTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        // The groups "static", "player" and "world" (values 1, 2 and 4; the bodies' default group is 1).
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } "
                                        "group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        log.clear();
    }
    Character* make(const char* subclass, const Matrix4& world = Matrix4()) {
        return as_character(spawn("Character", subclass, world, Actor::NoBehaviour));
    }
};

// ---- creation ----

TEST_F(CharacterTest, AnUnknownSubclassGivesNullWithTheCreationError) {
    EXPECT_EQ(Actor::spawn_at("Character", "nobody", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(lines("error", "Character"), Lines{"can't create Character of unknown sub-class \"nobody\"\n"});
    EXPECT_EQ(ActorList::live().count(), 0u);
}

TEST_F(CharacterTest, AFullPrototypeStorageRefusesANewSubclassByNameAndStillReadsAStoredOne) {
    for (u32 i = 0; i < Character::MaxPrototypes; ++i)
        ASSERT_TRUE(describe("actor { class = \"Character\" subclass = \"c" + std::to_string(i) + "\" }"));
    EXPECT_EQ(lines("error", "Character"), Lines{});
    EXPECT_TRUE(describe(R"(actor { class = "Character" subclass = "extra" })")) << "always true";
    EXPECT_EQ(lines("error", "Character"), Lines{"prototype storage full (64), ignoring sub-class \"extra\"\n"});
    EXPECT_EQ(Character::actor_class().prototypes().find("extra"), nullptr);
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "c3" default_behaviour = "guard" })"));
    EXPECT_STREQ(Character::actor_class().prototypes().find("c3")->default_behaviour.text(), "guard");
}

TEST_F(CharacterTest, ThePrototypeDefaultsReachTheCharacter) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->landing_height(), 0.2f);
    EXPECT_FLOAT_EQ(c->max_wall_normal_y(), 0.3f);
    EXPECT_FLOAT_EQ(c->grounded_gravity(), 0.0f);
    EXPECT_FLOAT_EQ(c->airborne_gravity(), 0.0f) << "-1 is replaced by part 0's gravity";
    EXPECT_FLOAT_EQ(c->skidding_k(), -0.000001f) << "skidding off";
    EXPECT_FLOAT_EQ(c->skidding_threshold(), 0.1f);
    EXPECT_FLOAT_EQ(c->default_linear_damping(), 0.1f);
    EXPECT_FLOAT_EQ(c->default_linear_damping_k(), 1.0f);
    EXPECT_EQ(c->ground_ray_mask(), 4u) << "\"world\"";
    EXPECT_EQ(c->ground_state(), u8(Character::groundChanged)) << "landing events off";
    EXPECT_EQ(c->collision_flags(),
              u8(Character::collisionCharacters | Character::collisionParts | Character::collisionDuringAttack));
    EXPECT_EQ(c->collision_part_count(), 0u);
}

TEST_F(CharacterTest, CollisionPartsAreSizedWithUnknownBonesAndZeroTransforms) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "parts" char_collision {
        anti_cd_during_attack = yes part { name = "l" tags = "hand,left" bone_name = "hand_l" }
        part { name = "r" tags = "foot,right" bone_name = "foot_r" primitive { type = "Box" } } } })"));
    Character* c = make("parts");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->collision_part_count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(c->part_bone_index(i), -1);
        for (u32 r = 0; r < 4; ++r)
            for (u32 k = 0; k < 4; ++k)
                EXPECT_EQ((*c->part_transform(i))(r, k), 0.0f);
    }
    EXPECT_TRUE(c->collision_flags() & Character::collisionDuringAttack);
    const game3d::CharacterPrototype* p = Character::actor_class().prototypes().find("parts");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->char_collision.part[0].tags.mask(), 0x1u | 0x80u) << "hand bit 0, left bit 7";
    EXPECT_EQ(p->char_collision.part[1].primitive.type.value(), 1u);
    EXPECT_EQ(p->char_collision.part[0].primitive.type.value(), 2u) << "Sphere by default";
    EXPECT_FLOAT_EQ(p->char_collision.part[0].primitive.ext.x, 1.0f);
    EXPECT_STREQ(p->char_collision.anti_cd_action.text(), "walk");
}

// ---- the fixed step ----

TEST_F(CharacterTest, AFrameRunsTheStepsTheAccumulatorStrictlyExceedsAndCarriesTheRest) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->fixed_step(), 1.0f / 60.0f);
    const u32 after_spawn = c->layer(0)->updates;
    step(1, 40.0f);
    EXPECT_EQ(c->layer(0)->updates - after_spawn, 2u);
    EXPECT_NEAR(c->step_accumulator(), ref_number("carry_40"), 1e-6f);
    EXPECT_NEAR(c->last_step_duration(), 1.0f / 60.0f, 1e-9f);

    Character* d = make("still");
    ASSERT_NE(d, nullptr);
    const u32 before = d->layer(0)->updates;
    step(1, 10.0f);
    EXPECT_EQ(d->layer(0)->updates, before) << "0.01 s is below the step";
    EXPECT_NEAR(d->step_accumulator(), 0.01f, 1e-6f);
    step(1, 10.0f);
    EXPECT_EQ(d->layer(0)->updates, before + 1) << "0.02 s exceeds it";
    EXPECT_NEAR(d->step_accumulator(), ref_number("carry_10_10"), 1e-6f);
}

TEST_F(CharacterTest, AFallingCharacterHandsItsDownwardDisplacementToTheLayers) {
    ASSERT_TRUE(describe(Falling));
    Character* c = make("falling", Matrix4());
    ASSERT_NE(c, nullptr);
    c->step(0.01f); // the first step after spawn takes no motion input
    f32 handed = 0.0f;
    u32 downward = 0;
    const f32 start = c->world_position().y;
    for (int n = 0; n < 30; ++n) {
        const u32 before = c->layer(0)->updates;
        step();
        if (c->layer(0)->updates == before)
            continue;
        const f32 y = c->layer(0)->displacement.y;
        EXPECT_LE(y, 0.0f);
        handed += y;
        if (y < -0.001f)
            ++downward;
    }
    const f32 fallen = c->world_position().y - start;
    EXPECT_LT(fallen, -0.05f) << "the body falls";
    EXPECT_GT(downward, 10u) << "the old rule passed 0 while falling";
    // What the layers got and what is left in the accumulator add up to the drop since the first step.
    EXPECT_NEAR(handed + c->vertical_displacement(), fallen, 1e-4f);
    EXPECT_LE(std::fabs(c->vertical_displacement()), 0.001f);
}

// ---- skeleton and pose ----

TEST_F(CharacterTest, WithoutAMultiMeshThereIsNoSkeletonAndNoPose) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->skeleton(), nullptr);
    EXPECT_EQ(c->pose().part_count(), 0u);
    step(3);
    EXPECT_EQ(c->pose().part_count(), 0u);
    ASSERT_EQ(c->layer_count(), 3u);
    EXPECT_EQ(c->layer(0)->type, u32(Character::layerPrimary));
    EXPECT_EQ(c->layer(1)->type, u32(Character::layerSecondary));
    EXPECT_EQ(c->layer(2)->type, u32(Character::layerAdditive));
}

TEST_F(CharacterTest, AfterSpawnThePoseHoldsIdentityBonesOfTheHerosSkeleton) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(Hero));
    Character* c = make("hero");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->skeleton(), nullptr);
    const u32 bones = c->skeleton()->part_count();
    EXPECT_EQ(bones, u32(std::stoul(reference().at("hero_bones"))));
    ASSERT_EQ(c->pose().part_count(), bones);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&c->pose().matrix(0)) % 16, 0u);
    for (u32 i = 0; i < bones; ++i) {
        EXPECT_EQ(c->pose().matrix(i), Matrix4()) << i;
        EXPECT_EQ(c->pose().rotation(i).w, 1.0f);
        EXPECT_EQ(c->pose().translation(i), Vector3(0, 0, 0));
        // No layer plays an action yet: the skeleton keeps its bind pose.
        EXPECT_EQ(c->skeleton()->part_local_xform(i), c->skeleton()->part_default_xform(i)) << i;
    }
    step(3);
    for (u32 i = 0; i < bones; ++i)
        EXPECT_EQ(c->skeleton()->part_local_xform(i), c->skeleton()->part_default_xform(i)) << i;
}

// A hero made after one has gone takes the pose block the gone one kept, and it holds the identity bones of a new
// hero's pose, not the pose the gone one had reached.
TEST_F(CharacterTest, AHeroMadeAfterAGoneOneTakesItsPoseBlockAsANewPose) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(Hero));
    Character* gone = make("hero");
    ASSERT_NE(gone, nullptr);
    const u32 bones = gone->pose().part_count();
    ASSERT_GT(bones, 0u);
    // The pose as an action leaves it.
    auto& posed = const_cast<MultiPartPose&>(gone->pose());
    for (u32 i = 0; i < bones; ++i) {
        posed.matrix(i) = Matrix4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
        posed.rotation(i) = Quaternion{0.0f, 0.0f, 1.0f, 0.0f};
        posed.translation(i) = Vector3(4, 5, 6);
    }
    const Matrix4* block = &gone->pose().matrix(0);
    Actor::kill(gone);
    step(2);
    Character* c = make("hero");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->pose().part_count(), bones);
    EXPECT_EQ(&c->pose().matrix(0), block) << "the block is taken again";
    for (u32 i = 0; i < bones; ++i) {
        EXPECT_EQ(c->pose().matrix(i), Matrix4()) << i;
        EXPECT_EQ(c->pose().rotation(i).w, 1.0f) << i;
        EXPECT_EQ(c->pose().rotation(i).z, 0.0f) << i;
        EXPECT_EQ(c->pose().translation(i), Vector3(0, 0, 0)) << i;
    }
}

// ---- forces ----

TEST_F(CharacterTest, ForceSlotsNormaliseAndRefuseASlotBeyondTheLast) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still");
    ASSERT_NE(c, nullptr);
    c->apply_force(2, 0, 0, 0);
    EXPECT_TRUE(c->force(2).active);
    EXPECT_EQ(c->force(2).direction, Vector3(0, 0, 0));
    c->apply_force(1, 3, 0, 4);
    EXPECT_NEAR(c->force(1).direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(c->force(1).direction.z, 0.8f, 1e-6f);
    c->clear_force(1);
    EXPECT_FALSE(c->force(1).active);
    asserts.clear();
    c->apply_force(6, 1, 0, 0);
    EXPECT_TRUE(asserts.fired("force_i < MaxForceCount"));
    asserts.clear();
    c->clear_force(6);
    EXPECT_TRUE(asserts.fired("force_i < MaxForceCount"));
    for (u32 i = 0; i < Character::MaxForceCount; ++i)
        EXPECT_EQ(c->force(i).active, i == 2) << i;
}

// ---- the live table ----

TEST_F(CharacterTest, The129thCharacterIsNotEnteredAndTheRefusalIsLogged) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "ghost" physics { part { rigid_body {
        is_used = no } } } })"));
    std::vector<Character*> made;
    for (u32 i = 0; i < Character::MaxLive + 1; ++i) {
        made.push_back(make("ghost"));
        ASSERT_NE(made.back(), nullptr);
    }
    for (u32 i = 0; i < Character::MaxLive; ++i)
        EXPECT_EQ(Character::find_live(made[i]->uid()), made[i]);
    Character* last = made.back();
    EXPECT_EQ(Character::find_live(last->uid()), nullptr);
    EXPECT_EQ(lines("error", "Character"), Lines{"live-character table full (128), {" + std::to_string(last->uid()) +
                                                 "} takes part in no interaction\n"});
    for (Character* c : made)
        Actor::kill(c);
    step();
    u32 left = 0;
    for (const auto& e : Character::live_table())
        (void)e, ++left;
    EXPECT_EQ(left, 0u);
}

// ---- after spawn ----

TEST_F(CharacterTest, TheUpdateRunsAfterThePhysicsWorldsAndThePhantomFollowsPartZero) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still", Matrix4(1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->priority(), PhysWorld::Instance()->priority());
    EXPECT_EQ(c->priority(), PhysWorld::Instance()->priority() - 100);
    Phantom* phantom = c->ground_phantom();
    ASSERT_NE(phantom, nullptr);
    const game3d::PhysicalRepresentation* physical = c->physical_representation();
    EXPECT_EQ(phantom->followed(), physical->part_object(0));
    EXPECT_EQ(phantom->listener(), static_cast<PhantomListener*>(c));
    EXPECT_EQ(phantom->group(), physical->part_object(0)->group());
    EXPECT_EQ(phantom->group(), 2);
    EXPECT_EQ(phantom->mask(), 4);
    EXPECT_EQ(physical->step_hook(), static_cast<game3d::PhysicalRepresentation::StepHook*>(c));

    // A kinematic part 0 has none.
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "kin" physics { part { rigid_body {
        type = "bodyKinematic" } } } })"));
    Character* k = make("kin");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->ground_phantom(), nullptr);
}

TEST_F(CharacterTest, TouchingAnotherActorsBodyRaisesCharacterTouchedActor) {
    ASSERT_TRUE(describe(Still));
    Character* a = make("still");
    Character* b = make("still");
    ASSERT_TRUE(a && b);
    listener.lines.clear();
    a->on_enter(b->physical_representation()->part_object(0));
    a->on_contact(b->physical_representation()->part_object(0), 0, 0, 0, 0, 1, 0, 0);
    a->on_leave(b->physical_representation()->part_object(0));
    ASSERT_EQ(listener.lines.size(), 1u);
    EXPECT_NE(listener.lines[0].find("character=<actor> actor=<actor>"), std::string::npos) << listener.lines[0];
}

// ---- the module ----

TEST_F(CharacterTest, StartUpRegistersTheEnumerationsTagsEventsAndVariables) {
    const std::map<std::string, std::string> ref = reference();
    std::istringstream items(ref.at("enums"));
    std::string type, name;
    u32 value;
    u32 checked = 0;
    while (items >> type >> value >> name) {
        Enum e(StringUtil::hash(type.c_str()));
        e.set_value(value);
        EXPECT_EQ(std::string(e.name()), name) << type << " " << value;
        ++checked;
    }
    EXPECT_EQ(checked, 26u);
    const char* tags[] = {"hand", "foot", "head", "chest", "attack", "block", "unprotected", "left", "right"};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(TagSet::mask_from_names("Character.CollisionTag", tags[i]), 1u << i) << tags[i];
    for (const char* event : {"ActorLanded", "CharacterHitWall", "CharacterLanded"})
        EXPECT_TRUE(game3d::EventRegistry::world().has(u32(std::stoul(ref.at(event), nullptr, 16)))) << event;
    for (const char* var :
         {"target.x", "target.y", "target.z", "impulse_dir.x", "impulse_dir.y", "impulse_dir.z", "impulse_k"})
        EXPECT_TRUE(game3d::SharedData::actors().registered_name(game3d::SharedData::name_hash(var)) != nullptr) << var;
}

// ---- kill, release, dump ----

TEST_F(CharacterTest, KillStopsTheHooksAndReleaseLeavesNothingBehind) {
    ASSERT_TRUE(describe(Still));
    Character* c = make("still");
    ASSERT_NE(c, nullptr);
    const u32 uid = c->uid();
    EXPECT_EQ(Character::find_live(uid), c);
    log.clear();
    c->dump_details();
    EXPECT_EQ(log.raw_text(), "  primary-action:\n    cur : \"<none>\"\n  secondary-action:\n    cur : \"<none>\"\n"
                              "  additive-action:\n    cur : \"<none>\"\n");
    const u32 bodies = RigidBody::body_count();
    RigidBody* body = c->physical_representation()->part_rigid_body(0);
    Actor::kill(c);
    EXPECT_FALSE(c->hooks_attached());
    EXPECT_FALSE(body->body()->isInWorld());
    const u32 phantoms = Phantom::active_count() + Phantom::new_count();
    step(2);
    EXPECT_EQ(Character::find_live(uid), nullptr);
    EXPECT_EQ(RigidBody::body_count(), bodies - 1);
    EXPECT_LT(Phantom::active_count() + Phantom::new_count(), phantoms + 0u) << "the phantom is freed";
    EXPECT_EQ(ActorList::live().count(), 0u);
}

// ---- the program's hero ----

// The demo as it runs: the program's world configuration (config/world.tc) lists the hero's descriptor, the demo
// level brings its ground and the marker "start" (0, 0, -5 on the ground, data/level/markers.tc), and the hero
// spawned there stays on his feet on the ground, idling.
TEST_F(CharacterTest, TheDemoHeroStandsOnTheLevelsGroundAtTheStartMarker) {
    const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                    "group { name = \"dynamic\" } group { name = \"character\" } "
                                    "group { name = \"trigger\" } group { name = \"world\" } "
                                    "group { name = \"player\" } } }");
    PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    load_program_package("hero.tp25");
    const std::string package = TARVOS_LEVEL_PACKAGE;
    ResourceCache::Instance()->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    game3d::Location level;
    ASSERT_TRUE(level.load((std::string(TARVOS_PROGRAM_DATA_DIR) + "/level/level-Demo.tc").c_str()));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
    const bool processed = world->process_config("config/world.tc");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(processed);
    EXPECT_EQ(Character::load_actions("config/action/*.tc"), kind_test::action_files(TARVOS_PROGRAM_DATA_DIR));
    log.clear();

    const l3d::Marker* start = level.find_marker("start");
    ASSERT_NE(start, nullptr);
    // Without the label "hero" the demo's script (the configuration's autorun) leaves him standing.
    Character* hero = as_character(
        Actor::spawn_at("Character", "hero", start->position.x, start->position.y, start->position.z, nullptr));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->skeleton(), nullptr);
    EXPECT_EQ(hero->skeleton()->part_count(), u32(std::stoul(reference().at("hero_bones"))));
    EXPECT_EQ(hero->collision_part_count(), 6u);
    ASSERT_NE(hero->ground_phantom(), nullptr);
    EXPECT_EQ(hero->physical_representation()->part_object(0)->group(),
              i32(TagSet::mask_from_names("CollisionGroup", "player")));
    step(120);
    const Vector3 at = hero->world_position();
    EXPECT_NEAR(at.x, 0.0f, 0.01f);
    EXPECT_NEAR(at.y, 0.0f, 0.05f) << "on the ground";
    EXPECT_NEAR(at.z, -5.0f, 0.01f);
    EXPECT_NEAR(hero->world_xform()(1, 1), 1.0f, 1e-4f) << "upright";
    EXPECT_TRUE(hero->primary_action_active("idle"));
    EXPECT_STREQ(hero->layer(0)->current_action(), "hero_idle");
    // The collision parts stand where their bones are as the skeleton gives them (relative to its motive bone, the
    // "root" that the hero's clips name as their motive node), with their offsets, in the mesh's world.
    MeshSkeleton* bones = hero->skeleton();
    ASSERT_TRUE(bones->motive_correction());
    EXPECT_EQ(bones->motive_part(), bones->find_part("root"));
    VisualMultiMesh* mesh = hero->visual_representation()->first_multi_mesh();
    ASSERT_NE(mesh, nullptr);
    for (u32 i = 0; i < hero->collision_part_count(); ++i) {
        const game3d::CharacterPrototype::CollisionPart& part = hero->collision_description()->part[i];
        const i32 bone = bones->find_part(part.bone_name.text());
        ASSERT_GE(bone, 0) << part.bone_name.text();
        Matrix4 local = bones->part_xform(u32(bone));
        const game3d::CharacterPrototype::Offset& o = part.primitive.offset;
        local.set_column(3, local.transform_point(Vector3(o.x, o.y, o.z)));
        const Vector3 expected = mesh->world_xform().transform_point(local.translation());
        const Vector3 got = hero->part_transform(i)->translation();
        EXPECT_LT((got - expected).length(), 1e-5f) << part.bone_name.text();
    }
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("error|", 0), 0u) << line;
    Actor::kill_all();
    step();
    level.unload();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    FileSystem::set_slot(3, previous);
    delete content;
}

// The demo driver's calls: the hero walks from the start to the patrol marker "patrol-1" (-5, 0, -3.5) on a waypoint
// with "walk" playing, its forward force on and his body turned towards the marker, stays on his feet and stops there.
TEST_F(CharacterTest, TheDemoHeroWalksToAPatrolMarkerOnTheLevelsGround) {
    const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                    "group { name = \"dynamic\" } group { name = \"character\" } "
                                    "group { name = \"trigger\" } group { name = \"world\" } "
                                    "group { name = \"player\" } } }");
    PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    load_program_package("hero.tp25");
    const std::string package = TARVOS_LEVEL_PACKAGE;
    ResourceCache::Instance()->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    game3d::Location level;
    ASSERT_TRUE(level.load((std::string(TARVOS_PROGRAM_DATA_DIR) + "/level/level-Demo.tc").c_str()));
    ASSERT_TRUE(process_program_world_config());
    ASSERT_EQ(Character::load_actions("config/action/*.tc"), kind_test::action_files(TARVOS_PROGRAM_DATA_DIR));
    const l3d::Marker* start = level.find_marker("start");
    const l3d::Marker* target = level.find_marker("patrol-1");
    ASSERT_TRUE(start && target);
    Character* hero = as_character(
        Actor::spawn_at("Character", "hero", start->position.x, start->position.y, start->position.z, "hero"));
    ASSERT_NE(hero, nullptr);
    EXPECT_FLOAT_EQ(hero->skidding_k(), 0.5f);
    EXPECT_FLOAT_EQ(hero->landing_height(), 0.2f);
    step(30);
    ASSERT_TRUE(hero->ground_state() & Character::groundGrounded);
    ASSERT_TRUE(hero->set_primary_action("walk"));
    hero->set_action_param(0, 1.0f);
    hero->set_waypoint(target->position.x, target->position.y, target->position.z, 0.3f);
    int frames = 0;
    for (; frames < 600 && hero->has_active_waypoint(); ++frames) {
        const Vector3 at = hero->world_position();
        hero->set_motion_constraint(0, Actor::mcHeading,
                                    Vector3(target->position.x - at.x, 0, target->position.z - at.z), nullptr);
        step();
        ASSERT_NEAR(hero->world_position().y, 0.0f, 0.1f) << "on his feet, frame " << frames;
    }
    EXPECT_FALSE(hero->has_active_waypoint()) << "reached";
    const Vector3 at = hero->world_position();
    EXPECT_LT(Vector3(at.x - target->position.x, 0, at.z - target->position.z).length(), 0.5f);
    // 5.2 m walked by the waypoint force and the walk's forward force.
    EXPECT_GT(frames, 60);
    EXPECT_NEAR(hero->world_xform()(1, 1), 1.0f, 1e-4f) << "upright";
    Actor::kill_all();
    step();
    level.unload();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace character_test
