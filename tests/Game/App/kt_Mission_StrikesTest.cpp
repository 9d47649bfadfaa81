// The hero's strikes at a skeleton with his controller on, from a scripted gamepad.
#include "MissionTestSupport.h"
#include "Driver/input/input_System.h"

// The skeletons' fight with the hero's controller on: his head and neck trackers look at the enemy before him, and
// his strikes come from a scripted five-axis gamepad of 8 buttons (attached before the input system starts), the
// plain melee button pressed as a player presses it.
class SkeletonTrackerStrikeTest : public SkeletonTest {
protected:
    void SetUp() override {
        ASSERT_NE(world_test::attach_five_axis_pad(), 0u);
        SkeletonTest::SetUp();
    }
};

// A hero who faces the skeleton standing within its reach lands every strike (skeleton_ref.py's hits), his trackers
// nodding towards it at its feet all the while: they bend no bone that carries his swinging arm.
TEST_F(SkeletonTrackerStrikeTest, AHeroFacingASkeletonInReachLandsEveryStrikeWhileHisTrackersLookAtIt) {
    const std::vector<std::string>& row = ref["steps"][1];
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    auto* controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->is_active());
    ASSERT_GT(controller->tracker_count(), 0u);
    Gamepad* pad = InputSystem::Instance()->gamepad(0);
    ASSERT_NE(pad, nullptr) << "the fixture scripts gamepad 0";
    hero->set_position(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    const u32 uid = s->uid();
    ASSERT_TRUE(close_in(s, hero, 900)) << ground_distance(s, hero);
    const auto face = [&] {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
    };
    // The cursor up in the sky, where it picks nothing: the trackers look at the nearest enemy in front.
    controller->on__mouse_moved(0.0f, -10000.0f, 0);
    face();
    frames(10);
    face();
    EXPECT_LT((controller->look_point() - s->world_position()).length(), 1e-4f) << "the trackers look at its feet";

    // The attacking hand's part, in the hero's frame, where the swing's clip puts the hand (skeleton_ref.py) through
    // the swing's hit range.
    game3d::Character* fighter = game3d::Character::find_live(hero->uid());
    ASSERT_NE(fighter, nullptr);
    i32 hand = -1;
    for (u32 i = 0; i < fighter->collision_part_count(); ++i)
        if (strcmp(fighter->collision_description()->part[i].bone_name.text(), "hand_r") == 0)
            hand = i32(i);
    ASSERT_GE(hand, 0);
    const std::vector<std::vector<std::string>>& path = ref["swing"];
    ASSERT_GT(path.size(), 2u);
    const auto expected_hand = [&](f32 u) {
        const f32 at = u * f32(path.size() - 1);
        const size_t k = std::min(size_t(at), path.size() - 2);
        const f32 w = at - f32(k);
        const auto coordinate = [&](u32 c) {
            return (1.0f - w) * std::stof(path[k][c + 1]) + w * std::stof(path[k + 1][c + 1]);
        };
        return Vector3(coordinate(0), coordinate(1), coordinate(2));
    };
    u32 checked = 0;
    const auto check_hand = [&] {
        const f32 u = fighter->layer(0)->state.normalised_time();
        if (!fighter->primary_attack_action_active() || u < 0.3f || u > 0.75f)
            return;
        // A slash of the skeleton's that lands meanwhile plays a hit reaction on top of the swing, which bends the
        // arm's chain as it should: the hand follows the swing's clip alone only while none plays.
        const game3d::Character::ActionLayer* reaction = fighter->layer(2);
        if (reaction && reaction->is_active())
            return;
        const Matrix4& w = hero->world_xform();
        const Vector3 d = fighter->part_transform(u32(hand))->translation() - w.translation();
        const Vector3 at(d.dot(w.column(0)), d.dot(w.column(1)), d.dot(w.column(2)));
        const Vector3 want = expected_hand(u);
        EXPECT_LT((at - want).length(), 0.002f) << u << ": " << at.x << " " << at.y << " " << at.z << " against "
                                                << want.x << " " << want.y << " " << want.z;
        ++checked;
    };

    u32 swings = 0;
    std::vector<f32> health;
    while (swings < 8 && !SharedData::actors().boolean_var(uid, "is_dying")) {
        face();
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        ASSERT_TRUE(fighter->primary_attack_action_active()) << swings;
        ++swings;
        for (u32 i = 0; i < 50 && !SharedData::actors().boolean_var(uid, "is_dying"); ++i) {
            frames(1);
            check_hand();
        }
        health.push_back(hp(s));
    }
    EXPECT_GT(checked, 10u);
    EXPECT_EQ(swings, u32(fight(4)));
    for (size_t i = 0; i < health.size(); ++i)
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, fight(1) - fight(3) * f32(i + 1))) << i;
}
