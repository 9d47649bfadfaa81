// Clip playback on objects with named parts: binding by part labels and mirror pairs, advancing with looping
// and root motion, and the four pose writers. The clip and the expected poses come from playback_ref.py
// (numpy and scipy); the clip is packed by the clip writer from its text form into the "Animation2" pool.
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Animation/ani_Playback.h"
#include "Engine/Visual/MultiPartObject3D.h"

#include "PlaybackTestSupport.h"

namespace playback_test {

using ani2::Animation;
using ani2::Clip;

const playback_support::Table& expected() {
    static const playback_support::Table table = playback_support::reference_table(
        std::string(TARVOS_ANIMATION_TEST_DIR) + "/playback_ref.py", TARVOS_PLAYBACK_FIXTURE_DIR);
    return table;
}

const std::vector<f64>& value(const std::string& name) {
    return playback_support::entry(expected(), name);
}

// A table of parts standing in for a skeleton.
struct PartRow {
    const char* name;
    const char* label;
    i32 parent;
    i32 mirror;
};

class TableParts : public playback_support::FakeParts {
public:
    explicit TableParts(std::vector<PartRow> rows) : _rows(std::move(rows)) {
        for (u32 i = 0; i < _rows.size(); ++i) {
            const std::vector<f64>& m = value("rest." + std::to_string(i < 5 ? i : 0));
            Matrix4 rest;
            for (u32 k = 0; k < 16; ++k)
                rest.m[k] = f32(m[k]);
            _rest.push_back(rest);
        }
    }
    u32 part_count() const override { return u32(_rows.size()); }
    const char* part_name(u32 i) const override { return _rows[i].name; }
    const char* part_label(u32 i) const override { return _rows[i].label; }
    i32 part_parent(u32 i) const override { return _rows[i].parent; }
    i32 part_mirror(u32 i) const override { return _rows[i].mirror; }
    Matrix4 part_default_xform(u32 i) const override { return _rest[i]; }

private:
    std::vector<PartRow> _rows;
    std::vector<Matrix4> _rest;
};

// playback_ref.py's parts.
std::vector<PartRow> walker_rows() {
    return {{"root", "Root", -1, -1},
            {"thigh_l", "ThighL", 0, 2},
            {"thigh_r", "ThighR", 0, 1},
            {"head", "Head", 0, -1},
            {"tail", "Tail", 0, -1}};
}

using playback_support::expect_part;

void set_pose0(MultiPartPose& pose) {
    ASSERT_TRUE(pose.create(5));
    for (u32 i = 0; i < 5; ++i) {
        const std::vector<f64>& v = value("pose0." + std::to_string(i));
        pose.rotation(i) = Quaternion(f32(v[0]), f32(v[1]), f32(v[2]), f32(v[3]));
        pose.translation(i) = Vector3(f32(v[4]), f32(v[5]), f32(v[6]));
    }
}

struct PlaybackTest : ::testing::Test {
    // expected() writes the fixtures first.
    playback_support::ClipPool pool{
        {{"walk", (expected(), test::read_file(std::string(TARVOS_PLAYBACK_FIXTURE_DIR) + "/walk.tc"))}}};
    TableParts walker{walker_rows()};

    // Binds a to the walker and plays the first quarter of the clip.
    void play_quarter(Animation& a) {
        ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
        a.advance(0.25f, nullptr, nullptr);
    }
};

TEST_F(PlaybackTest, BindingMatchesLabelsAndMeasuresOnePassOfTravel) {
    Animation a;
    EXPECT_FALSE(a.is_bound());
    ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
    EXPECT_EQ(a.num_parts(), 5u);
    EXPECT_EQ(a.entry_count(), 5u); // "Root" is a part: no extra entry
    EXPECT_EQ(a.channel_layout(), 2u);
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
    EXPECT_EQ(a.motive_part(), 0);
    const bool bound[] = {true, true, true, true, false};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(a.entry(i).bound, bound[i]) << i;
        EXPECT_STREQ(a.entry(i).name, walker_rows()[i].name);
        EXPECT_EQ(a.entry(i).parent, walker_rows()[i].parent);
    }
    EXPECT_EQ(a.total_motion(), Vector3(0, 0, 2));

    // A clip that is not loaded keeps the binding.
    EXPECT_FALSE(a.set_clip(&walker, "missing", 2.0f, true));
    EXPECT_EQ(a.entry_count(), 5u);
    EXPECT_FALSE(a.mirrored());
    EXPECT_FLOAT_EQ(a.speed(), 1.0f);

    // Without a part for the motive node, an extra entry carries it.
    TableParts legs({{"thigh_l", "ThighL", -1, -1}, {"thigh_r", "ThighR", -1, -1}});
    ASSERT_TRUE(a.set_clip(&legs, "walk", 1.0f, false));
    EXPECT_EQ(a.num_parts(), 2u);
    ASSERT_EQ(a.entry_count(), 3u);
    EXPECT_EQ(a.motive_part(), 2);
    EXPECT_STREQ(a.entry(2).name, "Root");
    EXPECT_EQ(a.entry(2).parent, -1);
    Vector3 delta;
    a.advance(0.25f, nullptr, &delta);
    EXPECT_FLOAT_EQ(delta.z, 0.5f);
}

TEST_F(PlaybackTest, AClipWithoutAMatchingNodeLogsAndStillBinds) {
    TableParts strangers({{"arm", "Arm", -1, -1}, {"leg", "Leg", 0, -1}});
    test::LogSession log;
    Animation a;
    ASSERT_TRUE(a.set_clip(&strangers, "walk", 1.0f, false));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"error|ani2::Animation|there's no nodes in clip affecting obj\n"}));
    EXPECT_TRUE(a.is_bound());
    EXPECT_EQ(a.entry_count(), 3u); // the motive node still comes along
    EXPECT_FALSE(a.entry(0).bound);
}

TEST_F(PlaybackTest, AdvanceLoopsMeasuresRootMotionAndIgnoresTinySteps) {
    // The motive node runs z = 2 t over the clip's 1 s.
    const f32 untouched = -99.0f;
    struct Row {
        const char* what;
        bool looped;
        std::vector<f32> steps;
        f32 time, delta_z, velocity_z;
    };
    const Row rows[] = {
        {"a loop from 0.9 by 0.3 lands at 0.2, one pass added", true, {0.9f, 0.3f}, 0.2f, 0.6f, -1.4f / 0.3f},
        {"past the end once", false, {0.9f, 0.3f}, 1.2f, 0.2f, 0.2f / 0.3f},
        {"past the end twice: nothing moves", false, {0.9f, 0.3f, 0.3f}, 1.5f, 0.0f, 0.0f},
        {"the first advance measures from the start, no velocity", true, {0.25f}, 0.25f, 0.5f, 0.0f},
        {"a step below 1e-6 changes nothing", true, {0.5f, 5e-7f}, 0.5f, untouched, untouched},
        {"an exact multiple stays at the end of the pass", true, {0.5f, 0.5f, 1.0f}, 1.0f, 0.0f, 0.0f},
        {"a huge step wraps at once", true, {0.5f, 1e9f}, 1.0f, 1.0f, 1.0f / 1e9f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Animation a;
        a.set_looped(row.looped);
        ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
        Vector3 velocity, delta;
        for (f32 dt : row.steps) {
            velocity = delta = Vector3(untouched, untouched, untouched);
            a.advance(dt, &velocity, &delta);
        }
        EXPECT_NEAR(a.time(), row.time, 1e-6f);
        EXPECT_NEAR(delta.z, row.delta_z, 1e-5f);
        EXPECT_NEAR(velocity.z, row.velocity_z, 1e-4f);
        EXPECT_EQ(delta.x, row.delta_z == untouched ? untouched : 0.0f);
    }

    // Rewinding starts over: no velocity, a delta from the start position.
    Animation a;
    ASSERT_TRUE(a.set_clip(&walker, "walk", 2.0f, false));
    Vector3 velocity, delta;
    a.advance(0.2f, &velocity, &delta);
    a.advance(0.1f, &velocity, &delta);
    EXPECT_NEAR(velocity.z, 4.0f, 1e-4f);
    a.rewind();
    EXPECT_EQ(a.time(), 0.0f);
    a.advance(0.1f, &velocity, &delta);
    EXPECT_EQ(velocity.z, 0.0f);
    EXPECT_NEAR(delta.z, 0.4f, 1e-6f);
}

TEST_F(PlaybackTest, TenSecondsOfALoopSumToTenPasses) {
    Animation a;
    a.set_looped(true);
    ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
    f64 travelled = 0.0;
    for (u32 i = 0; i < 600; ++i) {
        Vector3 delta;
        a.advance(1.0f / 60.0f, nullptr, &delta);
        travelled += delta.z;
    }
    EXPECT_NEAR(travelled, 10.0 * a.total_motion().z, 1e-4);
}

TEST_F(PlaybackTest, SampleWritesChannelsOrRestValuesPlainOrMirrored) {
    TableParts unpaired({{"root", "Root", -1, -1}, {"thigh_l", "ThighL", 0, -1}});
    struct Row {
        const char* what;
        const MultiPartObject3D* obj;
        bool mirrored;
        const char* key;
        std::vector<u32> parts;
    };
    const Row rows[] = {
        {"plain", &walker, false, "sample", {0, 1, 2, 3, 4}},
        {"mirrored through the counterparts", &walker, true, "mirror", {0, 1, 2, 3, 4}},
        {"mirrored without counterparts", &unpaired, true, "mirror", {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Animation a;
        ASSERT_TRUE(a.set_clip(row.obj, "walk", 1.0f, row.mirrored));
        a.advance(0.25f, nullptr, nullptr);
        MultiPartPose pose;
        ASSERT_TRUE(pose.create(7)); // re-created at the part count
        a.sample(&pose);
        ASSERT_EQ(pose.part_count(), row.obj->part_count());
        for (u32 i : row.parts)
            expect_part(pose, i, value(std::string(row.key) + "." + std::to_string(i)));
    }
    // The unpaired thigh takes its own values, reflected.
    Animation a;
    ASSERT_TRUE(a.set_clip(&unpaired, "walk", 1.0f, true));
    a.advance(0.25f, nullptr, nullptr);
    MultiPartPose pose;
    a.sample(&pose);
    std::vector<f64> own = value("sample.1");
    for (u32 k : {0u, 3u, 4u})
        own[k] = -own[k];
    expect_part(pose, 1, own);
}

TEST_F(PlaybackTest, ApplyAndBlendLeaveTheMotivePartAndUnboundPartsAlone) {
    Animation a;
    play_quarter(a);

    MultiPartPose pose;
    set_pose0(pose);
    a.apply(&pose);
    for (u32 i = 0; i < 5; ++i)
        expect_part(pose, i, value((i == 0 || i == 4 ? "pose0." : "sample.") + std::to_string(i)));

    for (const char* w : {"0", "0.3", "1", "1.0005"}) {
        SCOPED_TRACE(w);
        set_pose0(pose);
        a.blend(std::strtof(w, nullptr), &pose);
        for (u32 i = 0; i < 5; ++i)
            expect_part(pose, i, value(std::string("blend.") + w + "." + std::to_string(i)));
    }
}

TEST_F(PlaybackTest, ApplyRelativeComposesTheChannelTransformWithThePose) {
    Animation a;
    play_quarter(a);
    MultiPartPose pose;
    set_pose0(pose);
    a.apply_relative(&pose);
    for (u32 i = 0; i < 5; ++i) {
        const std::vector<f64>& v = value("relative." + std::to_string(i));
        // The rotation up to its sign (from a matrix), the translation and the matrix exactly.
        std::vector<f64> q(v.begin(), v.begin() + 7);
        if (f64(pose.rotation(i).w) * q[3] < 0)
            for (u32 k = 0; k < 4; ++k)
                q[k] = -q[k];
        expect_part(pose, i, q, 1e-5);
        for (u32 k = 0; k < 16; ++k)
            EXPECT_NEAR(pose.matrix(i).m[k], v[7 + k], 1e-5) << "part " << i << " element " << k;
    }

    // An unbound player writes nothing.
    Animation unbound;
    set_pose0(pose);
    unbound.apply_relative(&pose);
    unbound.sample(&pose);
    expect_part(pose, 1, value("pose0.1"));
}

TEST_F(PlaybackTest, AFrameAllocatesNothing) {
    Animation a;
    a.set_looped(true);
    ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
    MultiPartPose pose;
    a.sample(&pose);
    Allocator* allocators[] = {MemoryManager::std_allocator(), MemoryManager::tmp_allocator()};
    i32 before[2];
    for (u32 i = 0; i < 2; ++i)
        before[i] = allocators[i]->stats().alloc;
    for (u32 frame = 0; frame < 200; ++frame) {
        Vector3 v, d;
        a.advance(1.0f / 30.0f, &v, &d);
        a.sample(&pose);
        a.blend(0.5f, &pose);
        a.apply_relative(&pose);
    }
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(allocators[i]->stats().alloc, before[i]) << allocators[i]->name();
}

// A player bound in turn to objects of different part counts (as a kept player goes from one character's skeleton to
// another's) makes its entries only until each of its two sets has held the largest binding.
TEST_F(PlaybackTest, BindingsOfChangingSizesMakeNoEntriesOnceTheLargestHasBeenHeld) {
    TableParts legs({{"thigh_l", "ThighL", -1, -1}, {"thigh_r", "ThighR", -1, -1}});
    Animation a;
    ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
    ASSERT_TRUE(a.set_clip(&walker, "walk", 1.0f, false));
    const i64 before = test::allocation_calls();
    const TableParts* order[] = {&legs, &walker, &walker, &legs, &legs, &walker, &legs, &walker};
    for (const TableParts* parts : order) {
        ASSERT_TRUE(a.set_clip(parts, "walk", 1.0f, false));
        EXPECT_EQ(a.num_parts(), parts->part_count());
        EXPECT_EQ(a.entry_count(), parts == &legs ? 3u : 5u);
    }
    EXPECT_EQ(test::allocation_calls(), before);
    // The smaller binding on the larger storage plays as a binding of its own size does.
    ASSERT_TRUE(a.set_clip(&legs, "walk", 1.0f, false));
    EXPECT_EQ(a.motive_part(), 2);
    EXPECT_STREQ(a.entry(2).name, "Root");
    Vector3 delta;
    a.advance(0.25f, nullptr, &delta);
    EXPECT_FLOAT_EQ(delta.z, 0.5f);
}

// A kept player that goes from a small character to a larger one (a motion tree's node block taken again for another
// kind of character): once a larger object has been bound by any player, a player bound to fewer parts makes its
// entries for that many, and binding it to the larger object later, parts its smaller bindings never bound
// included, allocates nothing; it plays as a player made for the larger object does.
TEST_F(PlaybackTest, APlayerKeptFromASmallObjectBindsTheLargestSeenInTheStorageItHas) {
    TableParts legs({{"thigh_l", "ThighL", -1, -1}, {"thigh_r", "ThighR", -1, -1}});
    Animation fresh;
    play_quarter(fresh);
    Animation a;
    ASSERT_TRUE(a.set_clip(&legs, "walk", 1.0f, false));
    ASSERT_TRUE(a.set_clip(&legs, "walk", 1.0f, false));
    const i64 before = test::allocation_calls();
    play_quarter(a);
    play_quarter(a);
    EXPECT_EQ(test::allocation_calls(), before);
    ASSERT_EQ(a.entry_count(), fresh.entry_count());
    MultiPartPose kept, made;
    a.sample(&kept);
    fresh.sample(&made);
    for (u32 i = 0; i < walker.part_count(); ++i) {
        SCOPED_TRACE(i);
        const Quaternion r = kept.rotation(i), m = made.rotation(i);
        EXPECT_EQ(std::vector<f32>({r.x, r.y, r.z, r.w}), std::vector<f32>({m.x, m.y, m.z, m.w}));
        EXPECT_EQ(kept.translation(i), made.translation(i));
    }
}

} // namespace playback_test
