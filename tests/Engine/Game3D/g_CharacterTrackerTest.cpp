// The character's tracker slots on the demo hero's skeleton (the slot table, the timed aim, the fades, the angle
// limit, the published primary target), its bone transforms, skins by name, the debug drawing of its collision parts,
// the forced pose update by UID and the action-tracing switch. Aims, fade timers and weights, the limited targets
// and the debug colours come from interaction_ref.py; bone positions from hero_ref.py over the hero's glTF model.
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "KindTestSupport.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace character_tracker_test {

using game3d::Actor;
using game3d::Character;
using Lines = std::vector<std::string>;
using Slot = Character::TrackerSlot;

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_INTERACTION_REF_SCRIPT);
    return sections;
}
std::vector<f32> ref_numbers(const std::string& key) {
    std::istringstream in(reference().at(key));
    std::vector<f32> out;
    for (f32 v; in >> v;)
        out.push_back(v);
    return out;
}
Vector3 ref_vector(const std::string& key) {
    const std::vector<f32> v = ref_numbers(key);
    return v.size() == 3 ? Vector3(v[0], v[1], v[2]) : Vector3(0, 0, 0);
}

void expect_near(const Vector3& a, const Vector3& b, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The hero's skeleton on a still box; two collision parts, a sphere on the head and a box on the chest.
constexpr const char* Hero = R"(actor { class = "Character" subclass = "t_tracker"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
    char_collision {
        part { name = "head" tags = "head" bone_name = "head" primitive { ext { x = 0.15 } } }
        part { name = "chest" tags = "chest" bone_name = "chest"
               primitive { type = Box ext { x = 0.2 y = 0.15 z = 0.12 } offset { y = 0.05 } } } } })";

class CharacterTrackerTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        load_program_package("hero.tp25");
        ASSERT_TRUE(describe(Hero));
        log.clear();
    }
    void TearDown() override {
        Character::set_action_tracing(false);
        Actor::kill_all();
        step();
        KindHarness::TearDown();
    }
    Character* hero(const Matrix4& world = Matrix4()) {
        Actor* actor = spawn("Character", "t_tracker", world, Actor::NoBehaviour);
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    // A tracker on the head, enabled, aiming at p at once.
    static i32 aiming(Character* c, const Vector3& p) {
        const i32 i = c->add_tracker("head", 4);
        c->update_tracker(u32(i), p);
        c->enable_tracker(u32(i));
        return i;
    }
    // The angle of the head's local rotation away from its bind rotation.
    static f32 head_turn(Character* c) {
        const i32 head = c->skeleton()->find_part("head");
        Quaternion a, b;
        const Matrix4 now = c->skeleton()->part_local_xform(u32(head));
        const Matrix4 bind = c->skeleton()->part_default_xform(u32(head));
        Quaternion::from_matrix(&now, &a);
        Quaternion::from_matrix(&bind, &b);
        return 2.0f * std::acos(std::fmin(1.0f, std::fabs(a.dot(b))));
    }
};

// ---- the slots ----

TEST_F(CharacterTrackerTest, AFifthTrackerOrAnUnknownBoneGetsNoSlotAndRemovingFreesTheLowestFirst) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->add_tracker("nose", 4), -1) << "the skeleton takes no tracker for an unknown bone";
    EXPECT_EQ(c->tracker(0).index, -1);
    const char* bones[] = {"head", "neck", "chest", "spine"};
    for (i32 i = 0; i < 4; ++i)
        EXPECT_EQ(c->add_tracker(bones[i], 4), i);
    const Slot before = c->tracker(3);
    EXPECT_EQ(c->add_tracker("pelvis", 4), -1);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(c->tracker(i).index, i32(i));
    EXPECT_EQ(std::memcmp(&before, &c->tracker(3), sizeof(Slot)), 0) << "a refused add changes nothing";
    // A new slot's defaults.
    EXPECT_FLOAT_EQ(before.weight, 1.0f);
    EXPECT_FLOAT_EQ(before.time, 1.0f);
    EXPECT_FLOAT_EQ(before.blend_time, 0.1f);
    EXPECT_FLOAT_EQ(before.blend_timer, 0.3f);
    EXPECT_EQ(before.flags, u8(Slot::flagTakeAtOnce));

    c->remove_first_tracker();
    EXPECT_EQ(c->tracker(0).index, -1);
    EXPECT_EQ(c->add_tracker("pelvis", 4), 0) << "slot and skeleton tracker are free again together";
    c->remove_tracker(2);
    c->remove_tracker(7); // ignored
    EXPECT_EQ(c->tracker(2).index, -1);
    EXPECT_FALSE(c->skeleton()->tracker(2)->used);
    EXPECT_TRUE(c->skeleton()->tracker(3)->used);
}

TEST_F(CharacterTrackerTest, WithoutASkeletonTheOperationsAssertAndChangeNothing) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "t_bare" physics { part { rigid_body {
        gravity = 0 } } } })"));
    Actor* actor = spawn("Character", "t_bare", Matrix4(), Actor::NoBehaviour);
    ASSERT_NE(actor, nullptr);
    Character* c = static_cast<Character*>(actor);
    asserts.clear();
    EXPECT_EQ(c->add_tracker("head", 4), -1);
    EXPECT_TRUE(asserts.fired("_skeleton"));
    c->enable_tracker(0);
    c->update_tracker(0, Vector3(1, 2, 3));
    c->advance_trackers(0.01f);
    EXPECT_EQ(c->tracker(0).index, -1);
    EXPECT_EQ(c->bone_transform("head"), Matrix4());
}

// ---- the aim ----

TEST_F(CharacterTrackerTest, TheAimMovesToANewTargetOverTheTimeFromWhereItAimsAndATimeOfZeroTakesItAtOnce) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    const Vector3 first(0, 1.6f, 4), second(3, 1.6f, 4);
    const i32 i = aiming(c, first);
    ASSERT_EQ(i, 0);
    c->advance_trackers(0.01f);
    expect_near(c->skeleton()->tracker_target(0), first, 1e-6f, "the first target is taken at once");

    c->update_tracker(0, second);
    EXPECT_EQ(c->tracker(0).previous_target, first) << "from the skeleton tracker's aim";
    const std::vector<f32> fraction = ref_numbers("aim_fraction_99_100");
    for (u32 k = 1; k <= 100; ++k) {
        c->advance_trackers(0.01f);
        if (k == 99)
            expect_near(c->skeleton()->tracker_target(0), first + (second - first) * fraction[0], 1e-5f, "step 99");
    }
    expect_near(c->skeleton()->tracker_target(0), first + (second - first) * fraction[1], 1e-5f, "step 100");
    expect_near(c->skeleton()->tracker_target(0), second, 1e-5f, "the target is reached after 100 steps");

    // A time of 0 aims at the new target at once (it divided by zero).
    c->set_tracker_time(0, 0.0f);
    c->update_tracker(0, first);
    c->advance_trackers(0.01f);
    EXPECT_EQ(c->skeleton()->tracker_target(0), first);
}

TEST_F(CharacterTrackerTest, TheAngleLimitMovesATargetBehindOntoTheLimitOnItsSideAtItsHorizontalDistance) {
    const std::vector<f32> m = ref_numbers("limit_world");
    ASSERT_EQ(m.size(), 16u);
    Matrix4 world;
    std::memcpy(world.m, m.data(), sizeof(world.m));
    Matrix4 unturned;
    unturned.set_column(3, world.translation());
    Character* c = hero(world);
    Character* straight = hero(unturned);
    ASSERT_TRUE(c && straight);
    const struct {
        Character* c;
        const char* target;
        const char* clamped;
    } cases[] = {{c, "limit_target", "limit_clamped"}, {straight, "behind_target", "behind_clamped"}};
    for (const auto& k : cases) {
        const i32 i = k.c->add_tracker("head", 4);
        ASSERT_GE(i, 0);
        k.c->limit_tracker_angle(u32(i), 0.7853982f);
        k.c->update_tracker(u32(i), ref_vector(k.target));
        expect_near(k.c->tracker(u32(i)).new_target, ref_vector(k.clamped), 1e-4f, k.target);
        expect_near(k.c->tracker(u32(i)).previous_target, ref_vector(k.clamped), 1e-4f, k.target);
    }
    // A target inside the limit stays where it is.
    const i32 i = c->add_tracker("neck", 4);
    c->limit_tracker_angle(u32(i), 0.7853982f);
    const Vector3 ahead = world.translation() + world.column(2) * 3.0f + Vector3(0, 1, 0);
    c->update_tracker(u32(i), ahead);
    EXPECT_EQ(c->tracker(u32(i)).new_target, ahead);
}

TEST_F(CharacterTrackerTest, ThePrimarySlotPublishesItsAimAsTheCharactersTargetVariables) {
    Character* c = hero();
    Character* other = hero();
    ASSERT_TRUE(c && other);
    aiming(c, Vector3(1, 2, 3));
    c->set_tracker_as_primary_target(0, true);
    aiming(other, Vector3(4, 5, 6));
    c->advance_trackers(0.01f);
    other->advance_trackers(0.01f);
    const char* names[] = {"target.x", "target.y", "target.z"};
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(c->number_var(StringUtil::hash(names[k])), f32(k + 1)) << names[k];
        EXPECT_FALSE(other->has_number_var(StringUtil::hash(names[k]))) << names[k];
    }
}

TEST_F(CharacterTrackerTest, AFollowedActorIsAimedAtUntilTheSlotIsFrozen) {
    Character* c = hero();
    Matrix4 at;
    at.set_column(3, Vector3(2, 0, 5));
    Character* followed = hero(at);
    ASSERT_TRUE(c && followed);
    aiming(c, Vector3(0, 0, 1));
    c->set_tracker_time(0, 0.0f);
    c->set_tracker_target(0, followed->uid());
    c->advance_trackers(0.01f);
    EXPECT_EQ(c->skeleton()->tracker_target(0), Vector3(2, 0, 5));
    c->freeze_tracker(0, true);
    at.set_column(3, Vector3(-2, 0, 5));
    followed->set_local_xform(at);
    c->advance_trackers(0.01f);
    EXPECT_EQ(c->skeleton()->tracker_target(0), Vector3(2, 0, 5)) << "frozen";
}

// ---- the fades ----

TEST_F(CharacterTrackerTest, EnableAndDisableInterruptEachOtherWithoutAJumpAndAFadeOutKeepsTheSlot) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    aiming(c, Vector3(0, 1.6f, 4));
    EXPECT_EQ(c->tracker(0).flags & (Slot::flagBlending | Slot::flagFadingIn), Slot::flagBlending | Slot::flagFadingIn);
    EXPECT_FLOAT_EQ(c->tracker(0).blend_timer, 0.0f);
    for (u32 k = 0; k < 11; ++k)
        c->advance_trackers(0.01f);
    EXPECT_FALSE(c->tracker(0).flags & Slot::flagBlending) << "the fade-in ends past its blend time";

    c->disable_tracker(0);
    EXPECT_EQ(c->tracker(0).flags & (Slot::flagBlending | Slot::flagFadingIn), Slot::flagBlending);
    EXPECT_FLOAT_EQ(c->tracker(0).blend_timer, 0.0f);
    c->advance_trackers(0.03f);
    EXPECT_NEAR(c->tracker(0).blend_timer, 0.03f, 1e-7f);
    c->enable_tracker(0);
    const std::vector<f32> resumed = ref_numbers("fade_resumed");
    EXPECT_FLOAT_EQ(c->tracker(0).blend_timer, resumed[0]) << "the fade-in continues from the same weight";
    c->advance_trackers(0.01f);
    EXPECT_FLOAT_EQ(c->tracker(0).blend_timer, resumed[1]);

    // Out to the end: the skeleton tracker is disabled and the slot stays.
    c->disable_tracker(0);
    for (u32 k = 0; k < 12; ++k)
        c->advance_trackers(0.01f);
    EXPECT_FALSE(c->skeleton()->tracker(0)->enabled);
    EXPECT_TRUE(c->skeleton()->tracker(0)->used);
    EXPECT_EQ(c->tracker(0).index, 0);
    const Slot out = c->tracker(0);
    c->disable_tracker(0);
    EXPECT_EQ(std::memcmp(&out, &c->tracker(0), sizeof(Slot)), 0) << "disabling a disabled tracker does nothing";
}

TEST_F(CharacterTrackerTest, TheSolveWeightFollowsTheSmoothstepOfTheFadeAndABlendTimeOfZeroEndsItAtOnce) {
    Character* full = hero();
    Character* fading = hero();
    ASSERT_TRUE(full && fading);
    for (Character* c : {full, fading})
        aiming(c, Vector3(2, 1.6f, 1));
    full->set_tracker_blend_time(0, 0.0f);
    full->advance_trackers(0.03f);
    fading->advance_trackers(0.03f);
    EXPECT_FALSE(full->tracker(0).flags & Slot::flagBlending);
    EXPECT_TRUE(fading->tracker(0).flags & Slot::flagBlending);
    const f32 whole = head_turn(full);
    ASSERT_GT(whole, 0.1f);
    EXPECT_NEAR(head_turn(fading) / whole, std::stof(reference().at("fade_weight_03")), 1e-3f);
}

// ---- bones, skins ----

TEST_F(CharacterTrackerTest, ABonesTransformIsItsWorldTransformAndAMissingBoneLogsEachCallAndGivesIdentity) {
    Matrix4 at;
    at.set_column(3, Vector3(1, 2, 3));
    Character* c = hero(at);
    ASSERT_NE(c, nullptr);
    const std::string script = std::string(TARVOS_HERO_REF_SCRIPT) + "' '" + TARVOS_HERO_GLTF;
    std::istringstream joints(test::script_output(script.c_str()));
    u32 checked = 0;
    std::string name;
    for (f32 x, y, z; joints >> name >> x >> y >> z; ++checked)
        expect_near(c->bone_transform(name.c_str()).translation(), Vector3(1 + x, 2 + y, 3 + z), 1e-4f, name);
    EXPECT_EQ(checked, c->skeleton()->part_count());
    EXPECT_EQ(lines("warning", "game3d.Character"), Lines{});

    EXPECT_EQ(c->bone_transform("nose"), Matrix4());
    EXPECT_EQ(c->bone_transform("nose"), Matrix4());
    const std::string message =
        "{" + std::to_string(c->uid()) + "} character-skeleton has no bone named \"nose\", returning identity-xform\n";
    EXPECT_EQ(lines("warning", "game3d.Character"), (Lines{message, message}));
}

TEST_F(CharacterTrackerTest, ASkinIsSelectedByNameIgnoringCaseAndAnUnknownOneChangesNothing) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->skin_count(), 3u) << "the body's default, red and ghost";
    EXPECT_TRUE(c->select_skin_by_name("RED"));
    EXPECT_STREQ(c->skin_name(c->current_skin()), "red");
    EXPECT_FALSE(c->select_skin_by_name("blue"));
    EXPECT_STREQ(c->skin_name(c->current_skin()), "red");
    EXPECT_EQ(lines("warning", "Character"), Lines{"ignoring unknown skin \"blue\" for part [0]\n"});
}

// ---- drawing, poses, tracing ----

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};

TEST_F(CharacterTrackerTest, TheDebugPassDrawsEachCollisionPartInItsColourAtItsTransform) {
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    DbgDraw::initialize(render);
    const auto drawn = [render] {
        const DbgDraw::BatchView batch = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        DbgDraw::render(render, Matrix4(), Matrix4());
        std::vector<LineVertex> out;
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (bytes && batch.count != 0 && batch.count * sizeof(LineVertex) <= size) {
            out.resize(batch.count);
            std::memcpy(out.data(), bytes, batch.count * sizeof(LineVertex));
        }
        return out;
    };
    drawn();
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    c->step(Character::FixedStep);
    c->draw(*render, 0);
    EXPECT_TRUE(drawn().empty()) << "only pass 2 draws";
    c->draw(*render, 2);
    const std::vector<LineVertex> v = drawn();
    const u32 Sphere = 1800, Box = 24;
    ASSERT_EQ(v.size(), size_t(Sphere + Box));
    std::istringstream colours(reference().at("colours"));
    std::string head, chest;
    colours >> head >> chest;
    for (u32 k = 0; k < v.size(); ++k)
        ASSERT_EQ(v[k].colour, u32(std::stoul(k < Sphere ? head : chest, nullptr, 16))) << k;
    // The sphere's first point is its top; the box's corners lie around the chest part's place.
    const Vector3 top = c->part_transform(0)->translation() + Vector3(0, 0.15f, 0);
    expect_near({v[0].x, v[0].y, v[0].z}, top, 1e-4f, "sphere top");
    Vector3 centre(0, 0, 0);
    for (u32 k = Sphere; k < v.size(); ++k)
        centre += Vector3(v[k].x, v[k].y, v[k].z) * (1.0f / f32(Box));
    expect_near(centre, c->part_transform(1)->translation(), 1e-4f, "box centre");
    DbgDraw::uninitialize();
}

TEST_F(CharacterTrackerTest, EnsurePoseValidStepsALiveCharacterAndLogsAnythingElse) {
    Character* c = hero();
    ASSERT_NE(c, nullptr);
    const u32 before = c->layer(0)->updates;
    Character::ensure_pose_valid_by_uid(c->uid());
    EXPECT_EQ(c->layer(0)->updates, before + 1);
    EXPECT_FLOAT_EQ(c->last_step_duration(), 0.001f);

    Character::ensure_pose_valid_by_uid(987654);
    load_cased_mesh();
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "t_coin" visual { part { type = MultiMesh
        rc_name = "mm/cased" } } })"));
    Actor* item = spawn("Item", "t_coin");
    ASSERT_NE(item, nullptr);
    Character::ensure_pose_valid_by_uid(item->uid());
    EXPECT_EQ(lines("error", "game3d.Character"),
              (Lines{"actor with uid 987654 not found, ignoring EnsurePoseValid\n",
                     "actor with uid " + std::to_string(item->uid()) +
                         " is not Character (\"Item\"), ignoring EnsurePoseValid\n"}));
}

TEST_F(CharacterTrackerTest, TheWorldsActorSectionSwitchesActionTracingWithItsNote) {
    ASSERT_TRUE(world->process_config(file("trace.tc", "game { actor { trace_character_actions = true } }\n").c_str()));
    EXPECT_TRUE(Character::action_tracing());
    ASSERT_TRUE(
        world->process_config(file("quiet.tc", "game { actor { trace_character_actions = false } }\n").c_str()));
    EXPECT_FALSE(Character::action_tracing());
    EXPECT_EQ(lines("note", "game3d.Actor.Character"),
              (Lines{"action tracing enabled\n", "action tracing disabled\n"}));
    world->process_config(file("empty.tc", "game { }\n").c_str());
}

} // namespace character_tracker_test
