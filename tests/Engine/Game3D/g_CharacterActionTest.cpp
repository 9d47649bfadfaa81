// The character's actions on the world harness with the demo hero's skeleton and clips: loading descriptions,
// alias resolution, starting, interrupting, queueing and idling on the Primary layer, time points with their events
// and effects, the Secondary layer's fades, auto-deactivation and the damping rise of physics actions, the normalised
// time of an action without duration, auto-reload, and the program's own hero swinging "melee". Firing steps, fade
// weights, damping values and name hashes come from action_ref.py.
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "tools/animation_clip_writer.h"

#include "KindTestSupport.h"
#include "RepTestSupport.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace character_action_test {

using game3d::Actor;
using game3d::cfg_CharacterAction;
using game3d::Character;
using game3d::CharacterActions;
using Lines = std::vector<std::string>;

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_ACTION_REF_SCRIPT);
    return sections;
}
std::vector<f32> ref_numbers(const std::string& key) {
    std::istringstream in(reference().at(key));
    std::vector<f32> out;
    for (f32 v; in >> v;)
        out.push_back(v);
    return out;
}

// The hero's skeleton and clips on a still box, with its idle, one alias onto another name and one onto nothing.
constexpr const char* Hero = R"(actor { class = "Character" subclass = "t_hero"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
    action_map { entry { alias = "idle" name = "t_idle" } entry { alias = "A" name = "t_b" }
                 entry { alias = "hollow" name = "" } } })";

class CharacterActionTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        // The harness's XDG configuration folder may exist already.
        mkdir((root + "/config").c_str(), 0755);
        ASSERT_EQ(mkdir((root + "/config/action").c_str(), 0755), 0);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        load_program_package("hero.tp25");
        game3d::EventRegistry::world().register_event("PointReached");
        ASSERT_TRUE(
            action("t_idle", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        ASSERT_TRUE(action("t_b", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } }"));
        ASSERT_TRUE(
            action("t_solo", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/run\" } }"));
        ASSERT_TRUE(action("t_stubborn", "interrupt { is_enabled = no } motion { type = Animation node { "
                                         "rc_name = \"hero/melee\" } }"));
        ASSERT_TRUE(action("t_sec", "type = Secondary motion { node { rc_name = \"hero/walk\" } }"));
        log.clear();
    }
    void TearDown() override {
        Character::set_action_tracing(false);
        Serializable::set_auto_reload(false);
        Actor::kill_all();
        step();
        delete FileSystem::set_slot(3, previous);
        KindHarness::TearDown();
    }

    // config/action/<name>.tc holding "cfg_CharacterAction { name = "<name>" <body> }", loaded.
    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return CharacterActions::load_file(path.c_str());
    }
    Character* hero() {
        if (!describe(Hero))
            return nullptr;
        Actor* actor = spawn("Character", "t_hero", Matrix4(), Actor::NoBehaviour);
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    static std::string current(const Character* c, u32 layer = 0) {
        const char* name = c->layer(layer) ? c->layer(layer)->current_action() : nullptr;
        return name ? name : "<none>";
    }
    // Steps of 1/60 s straight on the character; the listener's frame counts them from 1.
    void steps(Character* c, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            ++frame;
            c->step(Character::FixedStep);
        }
    }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

// ---- loading ----

TEST_F(CharacterActionTest, LoadingStoresEachDescriptionWithItsDefaultsAndSkipsFilesWithoutOne) {
    ASSERT_EQ(mkdir((root + "/config/more").c_str(), 0755), 0);
    file("config/more/t_broken.tc", "} cfg_CharacterAction { name = \"t_broken\" }");
    file("config/more/t_other.tc", "something { name = \"t_other\" }\n");
    file("config/more/t_load.tc",
         "cfg_CharacterAction { name = \"t_load\" motion { type = Animation\n"
         "    node { index = 16 rc_name = \"hero/walk\" } node { rc_name = \"hero/walk\" } } }\n");
    log.clear();
    EXPECT_EQ(Character::load_actions("config/more/*.tc"), 1u);
    // The listing names the files by their paths in the file system.
    Lines warnings = lines("warning", "game3d.Character");
    std::sort(warnings.begin(), warnings.end());
    const std::string more = root + "/config/more/";
    EXPECT_EQ(warnings, (Lines{"action description \"" + more + "t_broken.tc\" does not parse, ignoring it\n",
                               "there's no root-node named \"cfg_CharacterAction\" in \"" + more + "t_other.tc\"\n"}));
    const Lines notes = lines("note", "game3d.Character");
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "Primary-action \"t_load\" [" + std::string(reference().at("hash_t_load")).substr(0, 8) +
                            "] registered\n"),
              notes.end());
    EXPECT_EQ(CharacterActions::find("t_broken"), nullptr);
    EXPECT_EQ(CharacterActions::find("t_other"), nullptr);

    const cfg_CharacterAction* a = CharacterActions::find("t_load");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type.value(), u32(cfg_CharacterAction::actionPrimary));
    EXPECT_FALSE(a->motion.blend_in.is_enabled);
    EXPECT_FLOAT_EQ(a->motion.blend_in.time, 0.25f);
    EXPECT_FLOAT_EQ(a->motion.blend_in.damping_rise.duration, 0.25f);
    EXPECT_FLOAT_EQ(a->motion.blend_out.lin_damping, -1.0f);
    EXPECT_FLOAT_EQ(a->motion.blend_out.lin_damping_k, 1.0f);
    EXPECT_FLOAT_EQ(a->motion.blend_out.velocity_threshold, 0.05f);
    ASSERT_EQ(a->motion.node.count(), 2u);
    EXPECT_EQ(a->motion.node[1].index, 0);
    EXPECT_EQ(a->motion.node[1].parent_i, -1);
    EXPECT_EQ(a->motion.node[1].sync_i, -1);
    EXPECT_EQ(a->motion.node[1].type.value(), u32(cfg_CharacterAction::nodeAnimation));
    EXPECT_TRUE(a->physics.impulsive_torques_enabled);
    EXPECT_TRUE(a->interrupt.is_enabled);
    EXPECT_TRUE(a->interrupt.any_time);
    EXPECT_FLOAT_EQ(a->interrupt.time_range.end, 1.0f);

    // The node of index 16 is named in an error and left out; the tree plays the other one.
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    log.clear();
    EXPECT_TRUE(c->set_primary_action("t_load"));
    EXPECT_EQ(lines("error", "Action"), Lines{"action \"t_load\": node index 16 is not below 16, ignoring the node\n"});
    EXPECT_FLOAT_EQ(c->layer(0)->state.duration, 1.0f);
    steps(c, 3);
    EXPECT_EQ(current(c), "t_load");
    EXPECT_TRUE(c->layer(0)->is_active());
}

// ---- aliases, starting and the layer rules ----

TEST_F(CharacterActionTest, AliasesNameTheMappedActionOrTheirOwnAndEmptyOnesWarn) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(current(c), "t_idle") << "the idle alias starts at spawn";
    EXPECT_TRUE(c->layer(0)->is_idle());
    EXPECT_TRUE(c->set_primary_action("A"));
    EXPECT_EQ(current(c), "t_b");
    EXPECT_TRUE(c->primary_action_active("A"));
    EXPECT_TRUE(c->set_primary_action("t_solo"));
    EXPECT_EQ(current(c), "t_solo");
    EXPECT_FALSE(c->layer(0)->is_idle());

    log.clear();
    const std::string uid = std::to_string(c->uid());
    EXPECT_FALSE(c->set_primary_action(""));
    EXPECT_EQ(lines("warning", "game3d.Character"), Lines{"empty alias\n"});
    EXPECT_FALSE(c->set_primary_action("hollow"));
    EXPECT_EQ(lines("warning", "game3d.Character"), (Lines{"empty alias\n", "invalid mapping \"hollow\" - \"\"\n"}));
    EXPECT_FALSE(c->set_primary_action("t_sec"));
    // An unknown action asked for again and again (every frame, say) is reported once.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(c->set_primary_action("t_nowhere"));
    EXPECT_EQ(lines("error", "Character"),
              (Lines{"{" + uid + "} (t_hero) ignoring unknown action \"\" [BD49D10D] (Primary)\n",
                     "layer/action type mismatch (Primary/Secondary), ignoring action \"t_sec\"\n",
                     "{" + uid + "} (t_hero) ignoring unknown action \"t_nowhere\" [" +
                         [] {
                             char hex[16];
                             std::snprintf(hex, sizeof(hex), "%08X", StringUtil::hash("t_nowhere"));
                             return std::string(hex);
                         }() +
                         "] (Primary)\n"}));
    EXPECT_EQ(current(c), "t_solo") << "refusals leave the layer as it was";
    EXPECT_TRUE(c->set_secondary_action("t_sec"));
    EXPECT_EQ(current(c, 1), "t_sec");
}

TEST_F(CharacterActionTest, ANonInterruptibleActionRefusesStartsUntilItEndsAndThenYieldsToTheQueueThenTheIdle) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("t_stubborn"));
    EXPECT_FALSE(c->primary_action_interruptible());
    log.clear();
    EXPECT_FALSE(c->set_primary_action("t_solo"));
    EXPECT_EQ(log.lines(), Lines{}) << "refused without a message";
    c->force_primary_action("t_solo");
    EXPECT_EQ(current(c), "t_solo");

    // The 0.75 s swing again, with a name waiting: it takes over in the update that ends the swing.
    c->force_primary_action("t_stubborn");
    c->enqueue_primary_action("A");
    u32 n = 0;
    while (current(c) == "t_stubborn" && n < 120) {
        EXPECT_FALSE(c->set_primary_action("t_solo"));
        steps(c, 1);
        ++n;
        EXPECT_TRUE(c->layer(0)->is_active()) << "no update leaves the layer without an action";
    }
    EXPECT_GE(n, 45u);
    EXPECT_LE(n, 47u);
    EXPECT_EQ(current(c), "t_b");
    EXPECT_EQ(c->layer(0)->queue.count(), 0u);

    // Nothing waiting: the idle.
    c->force_primary_action("t_stubborn");
    for (n = 0; current(c) == "t_stubborn" && n < 120; ++n)
        steps(c, 1);
    EXPECT_EQ(current(c), "t_idle");
    EXPECT_TRUE(c->layer(0)->is_active());
    EXPECT_TRUE(c->primary_action_interruptible());
}

TEST_F(CharacterActionTest, ASeventeenthQueuedNameIsIgnored) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    for (u32 i = 0; i < 17; ++i)
        c->enqueue_primary_action(("q" + std::to_string(i)).c_str());
    const auto& queue = c->layer(0)->queue;
    ASSERT_EQ(queue.count(), 16u);
    EXPECT_STREQ(queue[0].text(), "q0");
    EXPECT_STREQ(queue[15].text(), "q15");
    c->set_idle_action(7, "t_solo");
    EXPECT_STREQ(c->layer(0)->idle[0].text(), "t_idle") << "no such layer";
    c->set_idle_action(Character::layerPrimary, "A");
    EXPECT_STREQ(c->layer(0)->idle[0].text(), "t_b");
    EXPECT_EQ(current(c), "t_idle") << "setting the idle starts nothing";
}

TEST_F(CharacterActionTest, APrimaryBlendInCrossFadesFromThePreviousTreeOverItsTime) {
    ASSERT_TRUE(action("t_fade_in", "is_continuous = yes motion { type = Animation blend_in { is_enabled = yes "
                                    "time = 0.25 } node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    steps(c, 5);
    ASSERT_TRUE(c->set_primary_action("t_fade_in"));
    const ani2::Motion* tree = c->layer(0)->motion;
    ASSERT_NE(tree, nullptr);
    steps(c, 1);
    ASSERT_NE(tree->root_node(), nullptr);
    EXPECT_EQ(tree->root_node()->_kind, u32(ani2::Motion::kindBlend)) << "the old pose fades into the new tree";
    EXPECT_EQ(tree->node_count(), 3u) << "the frozen pose, the walk and the blend";
    steps(c, 16); // past 0.25 s
    EXPECT_EQ(tree->root_node()->_kind, u32(ani2::Motion::kindAnimation));
    EXPECT_EQ(tree->node_count(), 1u);
    // Without a blend-in the tree starts over.
    c->force_primary_action("t_solo");
    steps(c, 1);
    EXPECT_EQ(tree->node_count(), 1u);
    EXPECT_EQ(tree->root_node()->_kind, u32(ani2::Motion::kindAnimation));
}

TEST_F(CharacterActionTest, TheAdditiveLayerAddsItsClipAndANamelessStartEndsIt) {
    ASSERT_TRUE(action("t_add", "type = Additive is_continuous = yes motion { node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    c->step(0.0f);
    std::vector<Quaternion> alone;
    for (u32 i = 0; i < c->pose().part_count(); ++i)
        alone.push_back(c->pose().rotation(i));
    ASSERT_TRUE(c->set_additive_action("t_add"));
    c->step(0.0f);
    f32 moved = 0.0f;
    for (u32 i = 0; i < alone.size(); ++i) {
        const Quaternion& q = c->pose().rotation(i);
        moved = std::max(moved, std::fabs(q.x - alone[i].x) + std::fabs(q.y - alone[i].y) +
                                    std::fabs(q.z - alone[i].z) + std::fabs(q.w - alone[i].w));
    }
    EXPECT_GT(moved, 1e-3f) << "the walk's first key turns bones on top of the idle";
    log.clear();
    EXPECT_FALSE(c->set_additive_action(nullptr));
    EXPECT_FALSE(c->layer(2)->is_active()) << "a name of hash 0 ends the additive action";
    EXPECT_EQ(lines("warning", "game3d.Character"), Lines{"empty alias\n"});
}

// A character that follows one that has gone (a summons after a summons) plays its layers' clips on the players the
// gone one's layers kept: the start of an additive action it played allocates nothing.
TEST_F(CharacterActionTest, ACharacterAfterOneThatWentStartsItsAdditiveClipInTheStorageTheGoneOneKept) {
    ASSERT_TRUE(action("t_add", "type = Additive is_continuous = yes motion { node { rc_name = \"hero/walk\" } }"));
    // The gone one plays it twice, so that its layer's player has bound both of its sets of entries.
    Character* gone = hero();
    ASSERT_NE(gone, nullptr);
    gone->step(0.0f);
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_TRUE(gone->set_additive_action("t_add"));
        gone->step(0.0f);
    }
    Actor::kill(gone);
    step();
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    c->step(0.0f);
    const i64 before = test::allocation_calls();
    ASSERT_TRUE(c->set_additive_action("t_add"));
    EXPECT_EQ(test::allocation_calls() - before, 0);
    c->step(0.0f);
    EXPECT_TRUE(c->layer(2)->is_active());
    ASSERT_NE(c->layer(2)->state.animation, nullptr);
    EXPECT_TRUE(c->layer(2)->state.animation->is_bound());
}

// ---- the pose in the skeleton ----

// A bone's model transform: rotation rows r and translation t.
struct Placed {
    f32 r[3][3];
    f32 t[3];
};

// The pose's model transforms, composed from its local rotations and translations along the skeleton's parents
// (the rotation matrix of a unit quaternion, acting on column vectors).
std::vector<Placed> model_transforms(const Character::Pose& pose, const MeshSkeleton& skeleton) {
    std::vector<Placed> out(pose.part_count());
    for (u32 i = 0; i < pose.part_count(); ++i) {
        const Quaternion& q = pose.rotation(i);
        const f32 x = q.x, y = q.y, z = q.z, w = q.w;
        const Placed local{{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}},
                           {pose.translation(i).x, pose.translation(i).y, pose.translation(i).z}};
        const i32 parent = skeleton.part_parent(i);
        if (parent < 0) {
            out[i] = local;
            continue;
        }
        const Placed& p = out[u32(parent)]; // parents come before their children
        Placed& m = out[i];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m.r[r][c] = p.r[r][0] * local.r[0][c] + p.r[r][1] * local.r[1][c] + p.r[r][2] * local.r[2][c];
            m.t[r] = p.r[r][0] * local.t[0] + p.r[r][1] * local.t[1] + p.r[r][2] * local.t[2] + p.t[r];
        }
    }
    return out;
}

TEST_F(CharacterActionTest, TheBonesModelTransformsAreThePosesTakenRelativeToTheMotiveNodeTheClipsName) {
    // A clip without a motive node: it turns and moves the pelvis.
    const tp25::ClipDescription still =
        rep_test::one_node_clip("pelvis", {0.0f, 0.9f, 0.3f}, {0.0f, 0.9f, 0.3f}, {0.0f, 0.3826834f, 0.0f, 0.9238795f});
    tp25::Package package;
    package.add("Animation2", "t/still", ani2::Clip::Version, tp25::clip_payload(still));
    ASSERT_TRUE(load_package("t_still", package));
    ASSERT_TRUE(action("t_still", "is_continuous = yes motion { type = Animation node { rc_name = \"t/still\" } }"));

    // The hero's clips name "root" as their motive node (the package's build says so); the test clip names none.
    const struct {
        const char* action;
        const char* motive; // the bone whose model translation every other bone's is taken relative to; "" none
    } rows[] = {{"t_b", "root"}, {"t_still", ""}, {"t_solo", "root"}};
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    MeshSkeleton* skeleton = c->skeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->part_count(), c->pose().part_count());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        c->force_primary_action(row.action);
        steps(c, 20);
        const std::vector<Placed> model = model_transforms(c->pose(), *skeleton);
        const i32 motive = *row.motive ? skeleton->find_bone(row.motive) : -1;
        ASSERT_TRUE(!*row.motive || motive >= 0);
        for (u32 i = 0; i < model.size(); ++i) {
            const Matrix4 actual = skeleton->part_xform(i);
            const Vector3 t = actual.translation();
            f32 expected[3] = {model[i].t[0], model[i].t[1], model[i].t[2]};
            if (motive >= 0 && i32(i) != motive)
                for (int k = 0; k < 3; ++k)
                    expected[k] -= model[u32(motive)].t[k];
            EXPECT_NEAR(t.x, expected[0], 1e-4f) << skeleton->bone_name(i);
            EXPECT_NEAR(t.y, expected[1], 1e-4f) << skeleton->bone_name(i);
            EXPECT_NEAR(t.z, expected[2], 1e-4f) << skeleton->bone_name(i);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(actual(r, k), model[i].r[r][k], 1e-4f) << skeleton->bone_name(i) << " " << r << k;
        }
    }
}

// ---- time points ----

TEST_F(CharacterActionTest, TimePointsFireAtTheReferenceStepsOncePerRunOrOncePerCycle) {
    const std::string point = "time_point { event_type = GameEvent event_name = \"PointReached\" time = ";
    ASSERT_TRUE(action("t_once", "hold_last_pose = yes motion { type = Animation node { rc_name = \"hero/melee\" } } " +
                                     point + "1.0 }"));
    ASSERT_TRUE(action("t_cycle", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } } " +
                                      point + "0.5 }"));
    ASSERT_TRUE(
        action("t_cycle_once", "motion { type = Animation node { rc_name = \"hero/walk\" } } " + point + "0.5 }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    for (const auto& [name, key, count] : {std::tuple<const char*, const char*, u32>{"t_once", "once", 120},
                                           {"t_cycle", "cycle", 200},
                                           {"t_cycle_once", "cycle_once", 200}}) {
        listener.lines.clear();
        frame = 0;
        c->force_primary_action(name);
        steps(c, count);
        Lines expected;
        std::istringstream in(reference().at(key));
        for (std::string n; in >> n;)
            expected.push_back(n + " PointReached actor=<actor> action=\"" + name + "\" i=0");
        EXPECT_EQ(listener.lines, expected) << name;
    }
}

TEST_F(CharacterActionTest, ASpawnEffectPointSpawnsItsEffectClass) {
    file("config/t_effects.tc", "effect { class_name = \"t_flash\" life_time = 2 }\n");
    game3d::Effect::load_desc("config/t_effects.tc");
    ASSERT_NE(game3d::Effect::find_class(StringUtil::hash("t_flash")), nullptr);
    ASSERT_TRUE(action("t_flashy", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } } "
                                   "time_point { event_type = SpawnEffect event_name = \"t_flash\" time = 0.5 }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("t_flashy"));
    const u32 before = game3d::Effect::effect_count();
    steps(c, 29);
    EXPECT_EQ(game3d::Effect::effect_count(), before);
    steps(c, 2);
    ASSERT_EQ(game3d::Effect::effect_count(), before + 1);
    EXPECT_EQ(game3d::Effect::effect_at(before)->class_id(), StringUtil::hash("t_flash"));
    game3d::Effect::remove_all();
}

TEST_F(CharacterActionTest, TagAndRepresentationPointsSwitchTheActorsTagsAndParts) {
    const std::string clip = "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } } ";
    ASSERT_TRUE(action("t_marks", clip + "time_point { event_type = SetTag event_name = \"loot,heavy\" time = 0.2 } "
                                         "time_point { event_type = ClearTag event_name = \"heavy\" time = 0.4 } "
                                         "time_point { event_type = DeactivateRepresentationPart event_name = "
                                         "\"body\" time = 0.6 } time_point { event_type = "
                                         "ActivateRepresentationPart event_name = \"body\" time = 0.8 }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    const u32 loot = Actor::tag_mask("loot"), heavy = Actor::tag_mask("heavy");
    ASSERT_NE(loot, 0u);
    ASSERT_NE(heavy, 0u);
    ASSERT_TRUE(c->set_primary_action("t_marks"));
    ASSERT_TRUE(c->visual_representation()->part_is_active(0));
    steps(c, 13); // 0.2167 s
    EXPECT_TRUE(c->has_tag(loot));
    EXPECT_TRUE(c->has_tag(heavy));
    steps(c, 12); // 0.4167 s
    EXPECT_TRUE(c->has_tag(loot));
    EXPECT_FALSE(c->has_tag(heavy));
    steps(c, 12); // 0.6167 s
    EXPECT_FALSE(c->visual_representation()->part_is_active(0));
    steps(c, 12); // 0.8167 s
    EXPECT_TRUE(c->visual_representation()->part_is_active(0));
}

// ---- the Secondary layer ----

TEST_F(CharacterActionTest, TheSecondaryLayerFadesInAndOutOverItsBlendTime) {
    ASSERT_TRUE(action("t_over", "type = Secondary motion { blend_in { is_enabled = yes time = 0.25 } "
                                 "node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_secondary_action("t_over"));
    EXPECT_FLOAT_EQ(c->layer(1)->state.duration, 1.0f);
    const std::vector<f32> weights = ref_numbers("fades");
    ASSERT_EQ(weights.size(), 3u);
    const f32 steps_s[3] = {0.125f, 0.375f, 0.45f};
    for (u32 i = 0; i < 3; ++i) {
        c->step(steps_s[i]);
        EXPECT_NEAR(c->layer(1)->blend_weight(), weights[i], 1e-6f) << i;
        EXPECT_TRUE(c->layer(1)->is_active());
    }
    c->step(0.1f);
    EXPECT_FALSE(c->layer(1)->is_active()) << "the clip has ended";
    EXPECT_EQ(current(c, 1), "t_over") << "the layer stays finished";
}

// ---- physics actions ----

TEST_F(CharacterActionTest, APhysicsActionWithAutoDeactivationEndsOnTheFirstStepBelowItsThreshold) {
    ASSERT_TRUE(action("t_push", "is_continuous = yes motion { type = Physics blend_out { velocity_threshold = 0.5 } "
                                 "node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    steps(c, 1); // the first step after spawn takes no motion input
    ASSERT_TRUE(c->set_primary_action("t_push"));
    c->set_primary_action_auto_deactivation("t_push", true);
    Vector3 p = c->world_position();
    for (u32 i = 0; i < 5; ++i) {
        p.x += 0.02f; // 1.2 m/s
        c->set_position(p.x, p.y, p.z);
        steps(c, 1);
        EXPECT_TRUE(c->primary_action_active("t_push")) << i;
    }
    p.x += 0.005f; // 0.3 m/s
    c->set_position(p.x, p.y, p.z);
    steps(c, 1);
    EXPECT_FALSE(c->primary_action_active("t_push"));
    EXPECT_EQ(current(c), "t_idle");
}

TEST_F(CharacterActionTest, AnActionValueSwitchesAutoDeactivationOnAfterItsDelayWithTheBlendOutDamping) {
    ASSERT_TRUE(action("t_settle",
                       "is_continuous = yes motion { type = Physics blend_out { lin_damping = 0.5 "
                       "lin_damping_k = 0.8 velocity_threshold = 0.5 } node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    const btRigidBody* body = c->physical_representation()->part_rigid_body(0)->body();
    steps(c, 1);
    ASSERT_TRUE(c->set_primary_action("t_settle"));
    c->set_primary_action_value("t_other", 0.01f);
    EXPECT_EQ(c->layer(0)->state.auto_deactivation, 0u) << "another action's name changes nothing";
    c->set_primary_action_value("t_settle", 0.05f);
    steps(c, 2); // 0.033 s: still pending, the still character keeps its action
    EXPECT_TRUE(c->primary_action_active("t_settle"));
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.1f);
    steps(c, 1); // the delay has run out: on, with the blend-out damping, and the still character ends it
    EXPECT_FALSE(c->primary_action_active("t_settle"));
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.1f) << "the end restores the default damping";
    EXPECT_FLOAT_EQ(c->physical_representation()->part_rigid_body(0)->linear_multiplier(), 1.0f);

    ASSERT_TRUE(c->set_primary_action("t_settle"));
    c->set_primary_action_auto_deactivation("t_settle", true);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.5f);
    EXPECT_FLOAT_EQ(c->physical_representation()->part_rigid_body(0)->linear_multiplier(), 0.8f);
    c->set_primary_action_auto_deactivation("t_settle", false);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.1f);
}

TEST_F(CharacterActionTest, ThePhysicsDampingRisesAlongTheSmoothstepFromItsInitialFactor) {
    ASSERT_TRUE(action("t_rise",
                       "is_continuous = yes motion { type = Physics blend_in { damping_rise { "
                       "is_enabled = yes duration = 0.25 initial_k = 0.2 } } node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_FLOAT_EQ(c->default_linear_damping(), 0.1f);
    ASSERT_TRUE(c->set_primary_action("t_rise"));
    const btRigidBody* body = c->physical_representation()->part_rigid_body(0)->body();
    const std::vector<f32> expected = ref_numbers("rise");
    ASSERT_FALSE(expected.empty());
    for (f32 v : expected) {
        steps(c, 1);
        EXPECT_NEAR(body->getLinearDamping(), v, 1e-7f);
    }
    const f32 last = body->getLinearDamping();
    steps(c, 3);
    EXPECT_EQ(body->getLinearDamping(), last) << "the rise is over";
}

TEST_F(CharacterActionTest, AnActionWithoutDurationAnswersInterruptionAndRangesByItsOwnTime) {
    ASSERT_TRUE(action("t_blank", "interrupt { any_time = no time_range { begin = 0 end = 0.5 } } "
                                  "time_range { usage = \"r\" begin = 0 end = 1 }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("t_blank"));
    EXPECT_FLOAT_EQ(c->layer(0)->state.duration, 0.0f);
    EXPECT_TRUE(c->primary_action_interruptible()) << "time 0 lies in [0, 0.5]";
    EXPECT_TRUE(c->any_action_in_range("r"));
    EXPECT_FALSE(c->any_action_in_range("s"));
    EXPECT_TRUE(c->set_primary_action("t_solo"));
}

// ---- full tables ----

TEST_F(CharacterActionTest, AFullAliasMapNamesTheAliasItDrops) {
    std::string entries;
    for (u32 i = 0; i < 64; ++i)
        entries += "entry { alias = \"a" + std::to_string(i) + "\" name = \"t_b\" } ";
    ASSERT_TRUE(describe("actor { class = \"Character\" subclass = \"t_many\" action_map { " + entries + "} }"));
    EXPECT_EQ(lines("error", "game3d.Actor.Character"), Lines{});
    ASSERT_TRUE(
        redescribe("actor { class = \"Character\" subclass = \"t_many\" action_map { "
                   "entry { alias = \"a3\" name = \"t_solo\" } entry { alias = \"extra\" name = \"t_b\" } } }"));
    EXPECT_EQ(lines("error", "game3d.Actor.Character"),
              Lines{"action-map \"t_many\" is full, ignoring alias \"extra\"\n"});
    const game3d::CharacterAliasMaps::Map* map = game3d::CharacterAliasMaps::find(StringUtil::hash("t_many"));
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->find(StringUtil::hash("a3"))->text(), "t_solo") << "an entry of the map is overwritten";
    EXPECT_EQ(map->find(StringUtil::hash("extra")), nullptr);
}

// In a process of its own: the table keeps what it holds for the whole run.
TEST_F(CharacterActionTest, AFullActionTableNamesTheActionItDrops) {
    EXPECT_EXIT(
        {
            log.clear();
            u32 n = 0;
            while (CharacterActions::count() < CharacterActions::MaxActions && n < 600)
                action("t_fill" + std::to_string(n++), "");
            const bool refused = !action("t_over_the_top", "");
            const Lines errors = lines("error", "game3d.Character");
            const bool named = errors == Lines{"action table full (512), ignoring action \"t_over_the_top\" of "
                                               "\"config/action/t_over_the_top.tc\"\n"};
            const bool kept = action("t_fill0", "is_attack = yes") && CharacterActions::find("t_fill0")->is_attack;
            std::fprintf(stderr, "%u stored\n", CharacterActions::count());
            std::_Exit(refused && named && kept && !CharacterActions::find("t_over_the_top") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "512 stored");
}

// ---- auto-reload ----

TEST_F(CharacterActionTest, WithAutoReloadAnEditedDescriptionTakesEffectAtTheActionsNextStart) {
    ASSERT_TRUE(action("t_live", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } }"));
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("t_live"));
    EXPECT_FLOAT_EQ(c->layer(0)->state.duration, 1.0f);
    Serializable::set_auto_reload(true);
    const std::string path =
        file("config/action/t_live.tc", "cfg_CharacterAction { name = \"t_live\" is_continuous = yes is_attack = yes "
                                        "motion { type = Animation node { rc_name = \"hero/run\" } } }\n");
    const timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    Serializable::reload_bound_files(2.0f);
    EXPECT_FLOAT_EQ(c->layer(0)->state.duration, 1.0f) << "the running action keeps its start";
    c->force_primary_action("t_live");
    EXPECT_FLOAT_EQ(c->layer(0)->state.duration, 0.75f) << "hero/run";
    EXPECT_TRUE(c->primary_attack_action_active());
}

// ---- the program's hero ----

// The demo as the program runs it: the world configuration, the action descriptions and the effects of data/; the
// hero idles, swings "melee" (its event, its hit range, its flash "Hit.Melee") and idles again.
TEST_F(CharacterActionTest, TheProgramsHeroIdlesAndSwingsMeleeWithItsFlash) {
    auto* data = new ArchiveFS();
    data->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    delete FileSystem::set_slot(3, data);
    content = data;
    load_melee_flash();
    game3d::Effect::load_desc_files("config/effects/*.tc");
    ASSERT_TRUE(process_program_world_config());
    game3d::EventRegistry::world().register_event("MeleeSwing");
    EXPECT_EQ(Character::load_actions("config/action/*.tc"), kind_test::action_files(TARVOS_PROGRAM_DATA_DIR));
    log.clear();

    Actor* actor = Actor::spawn_at("Character", "hero", 0, 0, 0, Actor::NoBehaviour);
    ASSERT_NE(actor, nullptr);
    Character* hero = static_cast<Character*>(actor);
    EXPECT_EQ(current(hero), "hero_idle");
    step(10);
    listener.lines.clear();
    const u32 effects = game3d::Effect::effect_count();
    ASSERT_TRUE(hero->set_primary_action("melee"));
    EXPECT_TRUE(hero->primary_attack_action_active());
    EXPECT_FALSE(hero->set_primary_action("walk")) << "the swing takes no other action before its last quarter";
    bool in_hit = false;
    u32 frames = 0;
    for (; current(hero) == "hero_melee" && frames < 120; ++frames) {
        step();
        in_hit = in_hit || hero->any_action_in_range("hit");
    }
    EXPECT_TRUE(in_hit);
    EXPECT_LT(frames, 60u);
    EXPECT_EQ(current(hero), "hero_idle");
    ASSERT_EQ(listener.lines.size(), 1u);
    EXPECT_NE(listener.lines[0].find("MeleeSwing actor=<actor> action=\"hero_melee\" i=0"), std::string::npos);
    u32 flashes = 0;
    for (u32 i = effects; i < game3d::Effect::effect_count(); ++i) {
        game3d::Effect* e = game3d::Effect::effect_at(i);
        if (e->class_id() != StringUtil::hash("Hit.Melee"))
            continue;
        ++flashes;
        ASSERT_EQ(e->representation().part_count(), 1u);
        EXPECT_NE(e->representation().part(0)->object, nullptr) << "its particle system spawned";
    }
    EXPECT_EQ(flashes, 1u);
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("error|", 0), 0u) << line;
    Actor::kill_all();
    step();
    game3d::Effect::remove_all();
}

} // namespace character_action_test
