// The actor list on the headless world harness, with the class "Probe" of ProbeClass.h: kills and deferred kills
// through the world step, the auto-kill box, the activation pass, queries by tag and radius against a brute-force
// scan, the counters, the dump, and attachment to the demo hero's multi-mesh (its skeleton's locators "weapon1" and
// "weapon2", whose hands' positions hero_ref.py reads from the glTF model).
#include "ConfigTestSupport.h"
#include "ProbeClass.h"

#include "Core/app/FrameStats.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/math/KDTree.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

using namespace game3d;
using world_test::ProbeClass;

namespace {

using Lines = std::vector<std::string>;
using VR = VisualRepresentation;

// The rest position of one of the hero's joints in the engine's frame, as hero_ref.py reads it from the model.
Vector3 hero_joint(const std::string& joint) {
    const std::string command =
        std::string("/usr/bin/python3 '") + TARVOS_HERO_REF_SCRIPT + "' '" + TARVOS_HERO_GLTF + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    Vector3 out(0, 0, 0);
    if (!pipe)
        return out;
    char name[64];
    float x, y, z;
    while (std::fscanf(pipe, "%63s %f %f %f", name, &x, &y, &z) == 4)
        if (joint == name)
            out = Vector3(x, y, z);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

using world_test::BodyProbe;
using world_test::BodyProbeClass;

class ActorListTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probe);
        Actor::register_class(&bodies);
        log.clear();
    }
    void TearDown() override {
        // The actors go before the harness unloads the hero's package, whose skeleton the carried ones hang on.
        Actor::kill_all();
        ActorList::update_list();
        Actor::unregister_class(&probe);
        Actor::unregister_class(&bodies);
        WorldHarness::TearDown();
    }
    Actor* spawn(f32 x, f32 y, f32 z, const char* cls = "Probe") {
        Actor* actor = Actor::spawn_at(cls, "plain", x, y, z, nullptr);
        EXPECT_NE(actor, nullptr);
        return actor;
    }
    static bool listed(const Array<Actor*>& list, const Actor* actor) {
        for (const Actor* a : list)
            if (a == actor)
                return true;
        return false;
    }
    // A host whose visual representation is the demo hero's body.
    Actor* hero_host(f32 x, f32 y, f32 z) {
        if (!hero_loaded) {
            std::ifstream in(TARVOS_HERO_PACKAGE, std::ios::binary);
            const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_FALSE(bytes.empty()) << TARVOS_HERO_PACKAGE;
            InMemStream stream(bytes.data(), u32(bytes.size()));
            EXPECT_TRUE(ResourceCache::Instance()->read_package(stream, "hero.tp25"));
            packages.push_back("hero");
            hero_loaded = true;
        }
        Actor* host = spawn(x, y, z);
        VR::Descriptor desc;
        VR::Descriptor::set_defaults(desc);
        desc.part.set_count(1);
        desc.part[0].type.assign("MultiMesh");
        desc.part[0].rc_name.assign("hero/body");
        EXPECT_TRUE(host->build_visual_representation(desc));
        return host;
    }
    // The host's skeleton gains a locator of 20 characters beside the right hand's "weapon1" (the data goes with
    // the package at the end of the case).
    static constexpr const char* LongLocator = "weapon_holster_right";
    static void add_long_locator(Actor* host) {
        const MeshSkeleton* skeleton = host->visual_representation()->first_multi_mesh()->skeleton();
        ASSERT_NE(skeleton, nullptr);
        auto* data = const_cast<MeshSkeleton::Data*>(skeleton->data());
        const i32 weapon1 = data->find_locator("weapon1");
        ASSERT_GE(weapon1, 0);
        if (data->find_locator(LongLocator) >= 0)
            return;
        MeshSkeleton::Locator locator = data->locators[u32(weapon1)];
        locator.name = LongLocator;
        ASSERT_NE(data->locators.push_back(locator), Array<MeshSkeleton::Locator>::npos);
    }
    std::string written() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("raw|", 0) == 0)
                text += line.substr(4);
        return text;
    }
    u32 attached_count(const Actor* host) const {
        u32 n = 0;
        host->attached_actors(n);
        return n;
    }

    ProbeClass probe;
    BodyProbeClass bodies;
    bool hero_loaded = false;
};

TEST_F(ActorListTest, KilledActorsGoAtOnceAndAreDeletedByTheNextStep) {
    Actor* a = spawn(1, 2, 3);
    Actor* b = spawn(4, 5, 6);
    const u32 a_uid = a->uid(), b_uid = b->uid();
    Actor::kill(a);
    EXPECT_EQ(ActorList::find_by_uid(a_uid), nullptr);
    EXPECT_TRUE(ActorList::is_dead(a));

    ASSERT_EQ(ActorList::deferred().push_back(b), 0u);
    EXPECT_EQ(ActorList::find_by_uid(b_uid), nullptr) << "a deferred kill hides the actor from the lookup";
    Array<Actor*> all;
    ActorList::collect_all(all);
    EXPECT_TRUE(listed(all, b)) << "but it stays in play until the next step";
    EXPECT_FALSE(listed(all, a));

    step();
    EXPECT_EQ(ActorList::dead().count(), 0u) << "both deleted";
    EXPECT_EQ(ActorList::deferred().count(), 0u);
    ActorList::collect_all(all);
    EXPECT_EQ(all.count(), 0u);
    EXPECT_EQ(ActorList::live().count(), 0u) << "the null entries are compacted";
    EXPECT_EQ(ActorList::find_by_uid(b_uid), nullptr);
}

TEST_F(ActorListTest, TheAutoKillBoxKillsAtTheMinimumAndSparesTheMaximum) {
    Actor* low = spawn(0, 5, 5);
    Actor* high = spawn(10, 5, 5);
    const u32 low_uid = low->uid();
    ActorList::set_auto_kill_bounds(AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    step();
    EXPECT_EQ(ActorList::find_by_uid(low_uid), nullptr);
    EXPECT_EQ(ActorList::find_by_uid(high->uid()), high);
    char line[96];
    std::snprintf(line, sizeof(line), "auto-killing {%u} Probe.plain at (0.0 5.0 5.0)\n", low_uid);
    EXPECT_EQ(lines("note", "game3d::Actor"), Lines{line});
    // The box stays on for good: later cases of the process get one no actor leaves.
    ActorList::set_auto_kill_bounds(AABB(Vector3(-1e9f, -1e9f, -1e9f), Vector3(1e9f, 1e9f, 1e9f)));
}

TEST_F(ActorListTest, ActivationUsesTheLargerRadiusInViewAndSleepsAPassAfterFindingFar) {
    Actor* actor = spawn(0, 0, 40);
    Frustum view;
    view.setup(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 0.1f, 1000.0f, 1.5f, 1.5f);
    const Frustum blind;
    const u8 far = Actor::activationFoundFar, asleep = Actor::activationDeactivated;
    // The bridge's calls recorded by a script table of our own.
    ASSERT_EQ(lua("calls = {} ScriptedBehaviour = {} for _, n in ipairs({'CreateByDesc', 'Delete', 'Freeze', "
                  "'UnFreeze', 'FireEvent'}) do ScriptedBehaviour[n] = function(uid) calls[#calls + 1] = n .. ' ' .. "
                  "tostring(uid) end end return 0"),
              "0");
    ScriptedBehaviour::create_by_desc(actor->uid(), "guard");
    const std::string uid = std::to_string(actor->uid());
    const auto calls = [this] { return lua("local s = table.concat(calls, '; ') calls = {} return s"); };
    EXPECT_EQ(calls(), "CreateByDesc " + uid);
    for (int pass = 0; pass < 2; ++pass) {
        ActorList::update_activation(view, 0, 0, 0, 30.0f, 50.0f);
        EXPECT_EQ(actor->activation_flags(), 0) << "in view at 40 of 50";
    }
    ActorList::update_activation(blind, 0, 0, 0, 30.0f, 50.0f);
    EXPECT_EQ(actor->activation_flags(), far) << "out of view it is far but awake";
    EXPECT_TRUE(actor->enabled());
    ActorList::update_activation(blind, 0, 0, 0, 30.0f, 50.0f);
    EXPECT_EQ(actor->activation_flags() & asleep, asleep) << "asleep in the next pass";
    EXPECT_EQ(actor->state_flags() & Actor::stateBehavioursEnabled, 0);
    EXPECT_EQ(calls(), "Freeze " + uid);
    step();
    EXPECT_EQ(FrameStats::value(u32(Actor::counter(1))), 0u) << "a sleeping actor is not active";
    ActorList::update_activation(blind, 0, 0, 20, 30.0f, 50.0f);
    EXPECT_EQ(actor->activation_flags(), 0) << "awake again when near";
    EXPECT_EQ(calls(), "UnFreeze " + uid);
    EXPECT_NE(actor->state_flags() & Actor::stateBehavioursEnabled, 0);
    EXPECT_TRUE(actor->enabled());
}

// The index holds the positions of the last maintenance: an actor moved since is found where it was until the next
// maintenance takes its new place; frames without a move keep the answers, and every answer is the brute-force one
// over the positions of that maintenance (ties at one distance in the index's order, as without the move).
TEST_F(ActorListTest, RadiusQueriesAnswerForThePositionsOfTheLastMaintenance) {
    std::mt19937 random(11);
    std::uniform_real_distribution<f32> coordinate(-10.0f, 10.0f);
    std::vector<Actor*> actors;
    for (int i = 0; i < 60; ++i)
        actors.push_back(spawn(coordinate(random), coordinate(random), coordinate(random)));
    const auto brute = [&](const std::vector<Vector3>& at, const Vector3& centre, f32 radius) {
        std::vector<std::pair<f32, Actor*>> near;
        for (size_t i = 0; i < actors.size(); ++i) {
            const Vector3 d = at[i] - centre;
            const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 < radius * radius)
                near.emplace_back(d2, actors[i]);
        }
        std::stable_sort(near.begin(), near.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        std::vector<Actor*> out;
        for (size_t i = 0; i < near.size() && i < 32; ++i)
            out.push_back(near[i].second);
        return out;
    };
    const auto places = [&] {
        std::vector<Vector3> at;
        for (Actor* a : actors)
            at.push_back(a->world_position());
        return at;
    };
    const auto query = [](const Vector3& centre, f32 radius) {
        Array<Actor*> out;
        ActorList::collect_all_in_radius(centre.x, centre.y, centre.z, radius, out);
        return std::vector<Actor*>(out.begin(), out.end());
    };
    const Vector3 centres[] = {{0, 0, 0}, {4, -2, 1}, {-6, 5, 3}};
    step();
    const std::vector<Vector3> first = places();
    for (const Vector3& c : centres)
        EXPECT_EQ(query(c, 7.0f), brute(first, c, 7.0f));
    // Moved after the maintenance: the answers stay those of the maintenance's places.
    for (size_t i = 0; i < actors.size(); i += 4)
        actors[i]->set_position(coordinate(random), coordinate(random), coordinate(random));
    for (const Vector3& c : centres)
        EXPECT_EQ(query(c, 7.0f), brute(first, c, 7.0f)) << "before the next maintenance";
    step();
    const std::vector<Vector3> second = places();
    for (int frame = 0; frame < 2; ++frame) {
        for (const Vector3& c : centres)
            EXPECT_EQ(query(c, 7.0f), brute(second, c, 7.0f)) << frame;
        step();
    }
}

// Actors that moved since the last maintenance, many of them at one distance from a query's centre: every radius
// query answers as the tree of the maintenance's positions in list order does, ties in its walk's order and the cut
// at 32 included, whichever way the list finds the answer and however many queries a frame makes.
TEST_F(ActorListTest, RadiusQueriesAfterMovesAreTheTreesAnswersTiesIncluded) {
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> coordinate(-6.0f, 6.0f);
    std::vector<Actor*> actors;
    for (int i = 0; i < 72; ++i)
        actors.push_back(spawn(f32(i % 6) - 2.5f, f32(i / 36), f32((i / 6) % 6) - 2.5f));
    for (int i = 0; i < 20; ++i)
        actors.push_back(spawn(coordinate(random), coordinate(random), coordinate(random)));
    const struct {
        Vector3 centre;
        f32 radius;
    } cases[] = {{{0, 0, 0}, 2.0f},          {{0.5f, 0, 0.5f}, 1.6f},     {{1.3f, 0.2f, -0.7f}, 3.0f},
                 {{0, 0.5f, 0}, 40.0f},      {{-2.5f, 0, -2.5f}, 1.1f},   {{2.2f, 1.7f, 0.4f}, 2.5f},
                 {{0.5f, 0.5f, 0.5f}, 2.0f}, {{-1.0f, 3.0f, 1.0f}, 6.0f}, {{4, 4, 4}, 0.5f},
                 {{0, 0, 0}, -3.0f}};
    for (int frame = 0; frame < 3; ++frame) {
        for (size_t i = 0; i < actors.size(); ++i) {
            const Vector3 p = actors[i]->world_position();
            actors[i]->set_position(p.x + 0.25f, p.y, p.z - 0.5f * f32(frame % 2));
        }
        step();
        KDTree reference;
        reference.reset(ActorList::live().count());
        for (Actor* a : ActorList::live())
            if (a)
                reference.insert(a->world_position(), ActorList::IndexRadius, a);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& c : cases) {
                const Vector3 centre = c.centre + Vector3(0.25f * f32(frame + 1), 0, 0);
                KDTree::Hit hits[32];
                const u32 n = reference.query(centre, c.radius, 32, hits);
                std::vector<Actor*> expected;
                for (u32 i = 0; i < n; ++i)
                    expected.push_back(static_cast<Actor*>(hits[i].node->payload));
                Array<Actor*> out;
                ActorList::collect_all_in_radius(centre.x, centre.y, centre.z, c.radius, out);
                EXPECT_EQ(std::vector<Actor*>(out.begin(), out.end()), expected)
                    << "frame " << frame << " pass " << pass << " radius " << c.radius;
            }
    }
}

TEST_F(ActorListTest, RadiusQueriesEqualABruteForceScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> coordinate(-20.0f, 20.0f);
    std::vector<Actor*> actors;
    for (int i = 0; i < 120; ++i) {
        Actor* a = spawn(coordinate(random), coordinate(random), coordinate(random));
        if (i % 3)
            a->set_tag(1u << (i % 3));
        actors.push_back(a);
    }
    step();
    const struct {
        Vector3 centre;
        f32 radius;
        u32 mask;
    } cases[] = {{{0, 0, 0}, 8.0f, 0xFFFFFFFFu},
                 {{5, -3, 2}, 12.0f, 2u},
                 {{0, 0, 0}, 60.0f, 0xFFFFFFFFu},
                 {{-15, 10, 0}, 9.5f, 4u},
                 {{30, 30, 30}, 5.0f, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        std::vector<std::pair<f32, Actor*>> near;
        for (Actor* a : actors) {
            const Vector3 d = a->world_position() - c.centre;
            const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 < c.radius * c.radius)
                near.emplace_back(d2, a);
        }
        std::stable_sort(near.begin(), near.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        if (near.size() > 32)
            near.resize(32);
        std::vector<Actor*> expected_all, expected_tagged;
        for (const auto& n : near) {
            expected_all.push_back(n.second);
            if (n.second->has_tag(c.mask))
                expected_tagged.push_back(n.second);
        }
        Array<Actor*> out;
        ActorList::collect_all_in_radius(c.centre.x, c.centre.y, c.centre.z, c.radius, out);
        EXPECT_EQ(std::vector<Actor*>(out.begin(), out.end()), expected_all) << c.radius;
        ActorList::collect_in_radius(c.centre.x, c.centre.y, c.centre.z, c.radius, c.mask, out);
        EXPECT_EQ(std::vector<Actor*>(out.begin(), out.end()), expected_tagged) << c.radius;
        EXPECT_EQ(ActorList::nearest_in_radius(c.centre.x, c.centre.y, c.centre.z, c.radius, c.mask),
                  expected_tagged.empty() ? nullptr : expected_tagged.front())
            << c.radius;
    }
    // A new actor makes the index stale; the next query rebuilds it.
    Actor* late = spawn(30, 30, 30);
    Array<Actor*> out;
    EXPECT_EQ(ActorList::collect_all_in_radius(30, 30, 30, 1.0f, out), 1u);
    EXPECT_EQ(out.count() ? out[0] : nullptr, late);

    EXPECT_EQ(ActorList::collect_tagged(0xFFFFFFFFu, out), actors.size() + 1) << "untagged actors included";
    EXPECT_EQ(ActorList::collect_tagged(0u, out), 0u);
    EXPECT_EQ(ActorList::collect_tagged(2u, out), 40u);
    EXPECT_TRUE(ActorList::any_tagged(4u));
    EXPECT_FALSE(ActorList::any_tagged(8u));
}

TEST_F(ActorListTest, CountersCountTotalActiveAndAwakeCharacters) {
    // Characters of the world's character kind, without a body.
    const auto plain = test::parse("actor { class = \"Character\" subclass = \"plain\" physics { part { rigid_body {"
                                   " is_used = no } } } }");
    ASSERT_TRUE(Actor::add_prototype(plain->get_node("/actor")));
    spawn(0, 0, 0);
    Actor* dead = spawn(0, 0, 0);
    Actor* c1 = spawn(0, 0, 0, "Character");
    Actor* c2 = spawn(0, 0, 0, "Character");
    Actor::kill(dead);
    c2->deactivate();
    step();
    EXPECT_EQ(ActorList::live().count(), 3u);
    EXPECT_EQ(FrameStats::value(u32(Actor::counter(0))), 3u);
    EXPECT_EQ(FrameStats::value(u32(Actor::counter(1))), 2u);
    EXPECT_EQ(FrameStats::value(u32(Actor::counter(2))), 1u);
    Array<Actor*> out;
    const u32 id = StringUtil::hash("Character");
    EXPECT_EQ(ActorList::collect_by_class(&id, out), 2u);
    EXPECT_TRUE(listed(out, c1));
}

TEST_F(ActorListTest, AttachmentAtLocatorsBonesAndTheMeshKeepsEightAndLetsGoWhereItIs) {
    Actor* host = hero_host(3.0f, 0.0f, -2.0f);
    const MeshSkeleton* skeleton = host->visual_representation()->first_multi_mesh()->skeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_GE(skeleton->data()->find_locator("weapon1"), 0);
    ASSERT_GE(skeleton->data()->find_locator("weapon2"), 0);

    Actor* sword = spawn(0, 0, 0);
    Actor::attach_to_locator(host, sword, "weapon1");
    ASSERT_EQ(sword->parent_actor(), host);
    // The locator hangs 0.08 below the right hand's joint (the rest pose has no rotations).
    const Vector3 hand = hero_joint("hand_r") + Vector3(3.0f, -0.08f, -2.0f);
    const Matrix4 held = sword->world_xform();
    EXPECT_NEAR(held.m[3], hand.x, 1e-4f);
    EXPECT_NEAR(held.m[7], hand.y, 1e-4f);
    EXPECT_NEAR(held.m[11], hand.z, 1e-4f);
    // Its body is placed where the node hangs, not at the locator's offset from the bone.
    const std::vector<std::string>& calls = static_cast<world_test::ProbeActor*>(sword)->calls;
    ASSERT_FALSE(calls.empty());
    Vector3 placed;
    ASSERT_EQ(std::sscanf(calls.back().c_str(), "place %f %f %f", &placed.x, &placed.y, &placed.z), 3) << calls.back();
    EXPECT_NEAR(placed.x, hand.x, 1e-4f);
    EXPECT_NEAR(placed.y, hand.y, 1e-4f);
    EXPECT_NEAR(placed.z, hand.z, 1e-4f);

    // A 20-character name is kept as its first 11; an empty name hangs the actor on the mesh.
    add_long_locator(host);
    Actor* holstered = spawn(0, 0, 0);
    Actor::attach_to_locator(host, holstered, LongLocator);
    Actor* long_name = spawn(0, 0, 0);
    Actor::attach_to_locator(host, long_name, "");
    u32 n = 0;
    const Actor::AttachedActor* records = host->attached_actors(n);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(records[0].locator.text(), "weapon1");
    EXPECT_STREQ(records[1].locator.text(), "weapon_hols");
    EXPECT_STREQ(records[2].locator.text(), "");
    EXPECT_EQ(long_name->parent(), host->visual_representation()->first_multi_mesh());
    EXPECT_EQ(long_name->local_xform(), Matrix4()) << "with the identity offset";
    Actor* stray = spawn(0, 0, 0);
    Actor::attach_to_locator(host, stray, "abcdefghijklmnopqrst");
    EXPECT_EQ(stray->parent_actor(), nullptr) << "no bone of that name";
    EXPECT_EQ(lines("warning", "game3d::Actor").size(), 1u);

    std::vector<Actor*> more;
    for (int i = 0; i < 5; ++i) {
        more.push_back(spawn(0, 0, 0));
        Actor::attach(host, more.back());
    }
    EXPECT_EQ(attached_count(host), 8u);
    log.clear();
    Actor* ninth = spawn(0, 0, 0);
    Actor::attach(host, ninth);
    EXPECT_EQ(attached_count(host), 8u);
    char refused[96];
    std::snprintf(refused, sizeof(refused), "can't attach more than 8 actors, ignoring attach {%u} to {%u}\n",
                  ninth->uid(), host->uid());
    EXPECT_EQ(lines("error", "game3d::Actor"), Lines{refused});

    // Detach keeps the world matrix.
    ASSERT_TRUE(Actor::detach(host, sword));
    EXPECT_EQ(sword->parent_actor(), nullptr);
    EXPECT_EQ(sword->parent(), nullptr);
    const Matrix4 free = sword->world_xform();
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(free.m[i], held.m[i], 1e-5f) << i;
    EXPECT_EQ(attached_count(host), 7u);
    log.clear();
    EXPECT_FALSE(Actor::detach(host, sword));
    char stranger[80];
    std::snprintf(stranger, sizeof(stranger), "{%u} is not attached to {%u}, ignoring detach\n", sword->uid(),
                  host->uid());
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{stranger});

    // Moving to another host shrinks the first list.
    Actor* other = hero_host(0, 0, 0);
    Actor::attach_to_locator(other, more[0], "weapon2");
    EXPECT_EQ(attached_count(host), 6u);
    EXPECT_EQ(attached_count(other), 1u);
    EXPECT_EQ(more[0]->parent_actor(), other);

    // A deleted host takes what it carries in the same step.
    const u32 carried = more[1]->uid(), also = long_name->uid();
    Actor::kill(host);
    step();
    EXPECT_EQ(ActorList::find_by_uid(carried), nullptr);
    EXPECT_EQ(ActorList::find_by_uid(also), nullptr);
    EXPECT_EQ(ActorList::dead().count(), 0u);
    EXPECT_EQ(ActorList::find_by_uid(more[0]->uid()), more[0]) << "the other host's actor stays";
}

TEST_F(ActorListTest, TheDumpPrintsVariablesWaypointsAndAttachments) {
    Actor* host = hero_host(1.0f, 2.0f, 3.0f);
    host->set_label("boss");
    SharedData::actors().register_number_var("health");
    SharedData::actors().set_number_var(host->uid(), "health", 75.0f);
    host->add_waypoint(4, 5, 6, 0.5f);
    host->add_waypoint(7, 8, 9, 0.5f);
    add_long_locator(host);
    Actor* sword = spawn(0, 0, 0);
    Actor::attach_to_locator(host, sword, LongLocator);
    log.clear();
    host->dump();
    const std::string text = written();
    char expected[1024];
    std::snprintf(expected, sizeof(expected),
                  "Actor {%u} \"boss\" \"Probe.plain\" \n"
                  "location : {1.00, 2.00, 3.00}\n"
                  "  tags  : [00000000] \n"
                  "  label : \"boss\"\n"
                  "  number vars (1) :\n"
                  "    health       = 75.00\n"
                  "  boolean vars (0) :\n"
                  "  string vars (0) :\n"
                  "  waypoint-handler  active : YES\n"
                  "    target:  UID = 0   2 waypoint(s) = {4.0 5.0 6.0} {7.0 8.0 9.0} \n"
                  "    motion:  force = 200.00  dist.threshold = 0.50  cur.dir = {0.00 0.00 0.00}\n"
                  "  attachables (1) :\n"
                  "    \"weapon_hols\" {%u} Probe.plain\n",
                  host->uid(), sword->uid());
    EXPECT_EQ(text, expected);
}

TEST_F(ActorListTest, SpawnAtPosAndAttachActorFromScripts) {
    EXPECT_EQ(lua("return Actor.SpawnAtPos('Probe', '', {x = 1, y = 2, z = 3})"), "0");
    EXPECT_EQ(ActorList::live().count(), 0u);
    const std::string uid = lua("return Actor.SpawnAtPos('Probe', 'plain', {x = 1, y = 2, z = 3})");
    Actor* actor = ActorList::find_by_uid(u32(std::stoul(uid)));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->world_position(), Vector3(1, 2, 3));
    log.clear();
    EXPECT_EQ(lua("Actor.AttachActor(987654, " + uid + ", 'weapon1') return 1"), "1");
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{"actor with UID 987654 not found, ignoring Attach\n"});
}

} // namespace

namespace {

TEST_F(ActorListTest, SleepTakesTheBodyOutOfTheWorldAndALocatorMakesItKinematicUntilDetached) {
    auto* actor = static_cast<BodyProbe*>(spawn(0, 0, 40, "BodyProbe"));
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->body_in_world());
    ASSERT_EQ(actor->rep.part_body_type(0), 2u) << "dynamic";
    const Frustum blind;
    ActorList::update_activation(blind, 0, 0, 0, 30.0f, 50.0f);
    EXPECT_TRUE(actor->body_in_world()) << "far, still awake";
    ActorList::update_activation(blind, 0, 0, 0, 30.0f, 50.0f);
    EXPECT_FALSE(actor->body_in_world()) << "asleep";
    ActorList::update_activation(blind, 0, 0, 30, 30.0f, 50.0f);
    EXPECT_TRUE(actor->body_in_world()) << "awake again";

    Actor* host = hero_host(0, 0, 0);
    Actor::attach(host, actor);
    EXPECT_EQ(actor->rep.part_body_type(0), 2u) << "a skeleton attach keeps the body type";
    Actor::attach_to_locator(host, actor, "weapon2");
    EXPECT_EQ(actor->rep.part_body_type(0), 3u) << "kinematic on the locator";
    EXPECT_EQ(attached_count(host), 1u) << "the second attach replaced the first";
    ASSERT_TRUE(Actor::detach(host, actor));
    EXPECT_EQ(actor->rep.part_body_type(0), 2u) << "dynamic again";
}

} // namespace

namespace {

TEST_F(ActorListTest, CollisionAndBouncingSwitchesFindTheirActorOrWarn) {
    Actor* actor = spawn(0, 0, 0);
    auto* probe = static_cast<world_test::ProbeActor*>(actor);
    actor->bounce_control().enabled = true;
    actor->bounce_control().active = true;
    ActorList::enable_world_bouncing(actor->uid(), false);
    EXPECT_FALSE(actor->bounce_control().enabled);
    EXPECT_FALSE(actor->bounce_control().active);
    EXPECT_EQ(actor->bounce_control().params[3], 0.0f);
    ActorList::enable_world_bouncing(actor->uid(), true);
    EXPECT_TRUE(actor->bounce_control().enabled);
    probe->calls.clear();
    ActorList::deactivate_collision_by_uid(actor->uid());
    EXPECT_EQ(probe->calls, Lines{"on_collision_activated 0"});
    log.clear();
    ActorList::deactivate_collision_by_uid(4000000000u);
    ActorList::enable_world_bouncing(4000000000u, true);
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              (Lines{"actor with UID 4000000000 not found, ignoring ActivateCollision\n",
                     "actor with UID 4000000000 not found, ignoring EnableWorldBouncing\n"}));
}

} // namespace
