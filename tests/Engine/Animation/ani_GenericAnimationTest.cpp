// Generic animations: shared data per file name, targets bound by channel name, the looped walk against
// generic_ref.py's values (the interpolation rules of channel_ref.py) from the text file and from its
// compiled copy, the 32 outputs, the load errors, the full table and the shutdown.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "tools/tcb_writer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ani2::GenericAnimation;
using Target = GenericAnimation::Target;

const char* const TwoKeys = R"(channel_set {
    channel { name = "pos_y"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 1 }
              key { type = "linear"  time = 2  val_0 = 5 } }
})";

// The fixtures generic_ref.py writes, once for all test processes.
const std::string& reference_dir() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_ANIMATION_TEST_DIR +
                                    "/generic_ref.py' '" + TARVOS_GENERIC_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_GENERIC_FIXTURE_DIR);
    }();
    return dir;
}

// The targets of generic_ref.py's outputs, in its order.
const std::vector<Target> ReferenceTargets = {
    {"pos_x", 0, 1, {7}},   {"pos_y", 1, 1, {8}},  {"pos_z", 2, 1, {9}}, {"move", 3, 3, {0.5f, 0.5f, 0.5f}},
    {"wobble", 6, 1, {-2}}, {"unused", 7, 1, {4}},
};

class GenericAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/generic_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        GenericAnimation::shutdown_registry();
        GenericAnimation::init_registry();
    }
    void TearDown() override {
        GenericAnimation::shutdown_registry();
        GenericAnimation::init_registry();
        std::system(("rm -rf " + root).c_str());
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    size_t count(const std::string& line) { return size_t(std::count(log.lines().begin(), log.lines().end(), line)); }
    std::vector<f32> values(const GenericAnimation& a) const {
        return std::vector<f32>(a.values(), a.values() + a.value_count());
    }

    test::LogSession log;
    std::string root;
};

TEST_F(GenericAnimationTest, AnimationsBoundToOneFileShareOneDataObjectLoadedOnce) {
    const std::string path = file("shared.tc", TwoKeys);
    GenericAnimation a, b;
    ASSERT_TRUE(a.bind(path.c_str()));
    ASSERT_TRUE(b.bind(path.c_str()));
    EXPECT_EQ(GenericAnimation::find_data(path.c_str()), GenericAnimation::find_data(path.c_str()));
    EXPECT_EQ(a.data_id(), b.data_id());
    EXPECT_EQ(a.data_id(), &GenericAnimation::find_data(path.c_str())->id());
    EXPECT_STREQ(a.data_id()->text(), path.substr(0, 27).c_str());
    EXPECT_EQ(count("note|ani2.GenericAnimation|loaded \"" + path + "\" animation\n"), 1u);

    // The two play independently over the shared keys.
    const Target target{"pos_y", 0, 1, {0}};
    a.bind_targets(1, &target);
    b.bind_targets(1, &target);
    a.rewind();
    b.rewind();
    a.advance(0.5f);
    b.advance(1.5f);
    EXPECT_FLOAT_EQ(a.values()[0], 2.0f);
    EXPECT_FLOAT_EQ(b.values()[0], 4.0f);
}

TEST_F(GenericAnimationTest, ARootUidReplacesTheFileNameAsTheId) {
    const std::string path = file("door.tc", std::string("channel_set { uid = \"door_swing\" ") + (TwoKeys + 13));
    GenericAnimation a;
    ASSERT_TRUE(a.bind(path.c_str()));
    EXPECT_STREQ(a.data_id()->text(), "door_swing");
    EXPECT_EQ(a.data_id()->hash(), ShortName("door_swing").hash());
}

// The reference walk, from the text file and from its compiled copy (read by format detection).
class GenericAnimationReference : public GenericAnimationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GenericAnimationReference, TheLoopedWalkReadsTheReferenceOutputs) {
    std::string path = reference_dir() + "/offset.tc";
    if (GetParam()) {
        DataParser parser;
        DataTree tree;
        ASSERT_TRUE(parser.parse_file(path.c_str(), &tree, DataParser::formatText));
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(tcb::write(tree, 4, bytes, error)) << error;
        path = file("offset.tcb", std::string(bytes.begin(), bytes.end()));
    }
    std::ifstream expected(reference_dir() + "/expected.txt");
    std::vector<std::vector<f32>> lines;
    for (std::string line; std::getline(expected, line);) {
        std::istringstream in(line);
        std::vector<f32> numbers;
        for (f32 v; in >> v;)
            numbers.push_back(v);
        ASSERT_EQ(numbers.size(), 9u) << line;
        lines.push_back(numbers);
    }
    ASSERT_EQ(lines.size(), 15u);
    const std::vector<f32> steps = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 1.0f,
                                    0.3f,  0.3f,  0.3f,  0.3f,  0.3f,  0.0f,  1.75f};

    GenericAnimation a;
    ASSERT_TRUE(a.bind(path.c_str()));
    a.bind_targets(u32(ReferenceTargets.size()), ReferenceTargets.data());
    EXPECT_EQ(values(a), (std::vector<f32>{7, 8, 9, 0.5f, 0.5f, 0.5f, -2, 4})) << "the initial values";
    EXPECT_FLOAT_EQ(a.duration(), 2.0f);
    a.set_looped(true);
    a.rewind();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            a.advance(steps[i - 1]);
        EXPECT_NEAR(a.time(), lines[i][0], 1e-5) << "line " << i;
        ASSERT_EQ(a.value_count(), 8u);
        for (u32 k = 0; k < 8; ++k)
            EXPECT_NEAR(a.values()[k], lines[i][k + 1], 1e-4) << "line " << i << " output " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(TextAndCompiled, GenericAnimationReference, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compiled" : "Text"; });

TEST_F(GenericAnimationTest, ALoopedAnimationPastItsDurationIsEvaluatedFromTheStart) {
    const std::string path = file("loop.tc", TwoKeys);
    GenericAnimation a;
    ASSERT_TRUE(a.bind(path.c_str()));
    const Target target{"pos_y", 0, 1, {0}};
    a.bind_targets(1, &target);
    a.set_looped(true);
    a.rewind();
    a.advance(1.5f);
    EXPECT_FLOAT_EQ(a.values()[0], 4.0f);
    a.advance(1.0f);
    EXPECT_FLOAT_EQ(a.time(), 0.5f);
    EXPECT_FLOAT_EQ(a.values()[0], 2.0f);
    // Several durations at once, and a whole multiple, which ends the loop at the duration.
    a.advance(4.25f);
    EXPECT_FLOAT_EQ(a.time(), 0.75f);
    EXPECT_FLOAT_EQ(a.values()[0], 2.5f);
    a.advance(5.25f);
    EXPECT_FLOAT_EQ(a.time(), 2.0f);
    EXPECT_FLOAT_EQ(a.values()[0], 5.0f);

    // Not looped, time runs on and the channel holds its last key.
    a.set_looped(false);
    a.rewind();
    a.advance(7.0f);
    EXPECT_FLOAT_EQ(a.time(), 7.0f);
    EXPECT_FLOAT_EQ(a.values()[0], 5.0f);
}

TEST_F(GenericAnimationTest, WithoutAMatchedTargetALoopedAnimationOnlyAccumulatesTime) {
    const std::string path = file("none.tc", TwoKeys);
    GenericAnimation a;
    ASSERT_TRUE(a.bind(path.c_str()));
    const Target target{"pos_x", 0, 2, {3, 4}};
    a.bind_targets(1, &target);
    EXPECT_EQ(a.duration(), 0.0f);
    a.set_looped(true);
    a.rewind();
    a.advance(1.5f);
    a.advance(1.5f);
    EXPECT_FLOAT_EQ(a.time(), 3.0f);
    EXPECT_EQ(values(a), (std::vector<f32>{3, 4}));
}

TEST_F(GenericAnimationTest, TargetsBeyondThe32OutputsAreAssertedAndLeftUnbound) {
    const std::string path = file("wide.tc", TwoKeys);
    struct Case {
        const char* what;
        std::vector<Target> targets;
        bool asserted;
        u32 outputs;
    };
    const std::vector<Case> cases = {
        {"counts adding up to 36",
         {{"a", 0, 4, {1, 1, 1, 1}},
          {"b", 4, 4, {}},
          {"c", 8, 4, {}},
          {"d", 12, 4, {}},
          {"e", 16, 4, {}},
          {"f", 20, 4, {}},
          {"g", 24, 4, {}},
          {"h", 28, 4, {2, 2, 2, 2}},
          {"pos_y", 32, 4, {9, 9, 9, 9}}},
         true,
         32},
        {"an offset past the outputs", {{"a", 0, 2, {1, 1}}, {"pos_y", 3, 2, {9, 9}}}, false, 4},
        {"more values than a channel has", {{"pos_y", 0, 5, {9, 9, 9, 9}}}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenericAnimation a;
        ASSERT_TRUE(a.bind(path.c_str()));
        test::AssertRecorder asserts;
        a.bind_targets(u32(c.targets.size()), c.targets.data());
        EXPECT_EQ(asserts.fired("count <= MaxSize"), c.asserted);
        EXPECT_EQ(a.value_count(), c.outputs);
        EXPECT_EQ(a.duration(), 0.0f) << "pos_y stays unbound";
        const std::vector<f32> before = values(a);
        a.rewind();
        a.advance(1.0f);
        EXPECT_EQ(values(a), before);
        if (c.asserted) {
            EXPECT_EQ(a.values()[0], 1.0f);
            EXPECT_EQ(a.values()[31], 2.0f);
        }
    }
}

TEST_F(GenericAnimationTest, FilesThatDoNotLoadLeaveNothingAndALaterBindTriesAgain) {
    struct Case {
        const char* what;
        const char* text;  // null: no file
        std::string error; // the "%s" is the path
    };
    const std::vector<Case> cases = {
        {"no file", nullptr, ""},
        {"another root", "clip { channel { name = \"x\" } }",
         "invalid file-format \"%s\" (missing channel_set root-node)\n"},
        {"no channel", "channel_set { uid = \"x\" }", "invalid file-format \"%s\" (no channel nodes)\n"},
        {"a channel that fails",
         "channel_set { channel { name = \"a\" data_type = \"float1\" interp_type = \"linear\" }"
         " channel { name = \"b\" interp_type = \"linear\" } }",
         "failed to construct channel[1], aborting %s loading\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = root + "/bad" + std::to_string(i) + ".tc";
        if (c.text)
            file("bad" + std::to_string(i) + ".tc", c.text);
        log.clear();
        GenericAnimation a;
        EXPECT_FALSE(a.bind(path.c_str()));
        EXPECT_FALSE(a.is_bound());
        EXPECT_EQ(GenericAnimation::find_data(path.c_str()), nullptr);
        EXPECT_EQ(count("note|ani2.GenericAnimation|animation \"" + path + "\" not found\n"), 2u);
        if (!c.error.empty()) {
            std::string error = c.error;
            error.replace(error.find("%s"), 2, path);
            EXPECT_EQ(count("error|ani2.GenericAnimation|" + error), 2u);
        }
        file("bad" + std::to_string(i) + ".tc", TwoKeys);
        EXPECT_TRUE(a.bind(path.c_str()));
        EXPECT_TRUE(a.is_bound());
    }
}

TEST_F(GenericAnimationTest, AFullTableStoresNothingMoreAndBindFails) {
    const std::string path = file("one.tc", TwoKeys);
    // 1024 other files fill the table.
    std::vector<std::string> paths;
    for (u32 i = 0; i < GenericAnimation::RegistrySize; ++i)
        paths.push_back(file("f" + std::to_string(i) + ".tc", TwoKeys));
    for (const std::string& p : paths)
        ASSERT_NE(GenericAnimation::find_data(p.c_str()), nullptr) << p;
    log.clear();
    GenericAnimation a;
    EXPECT_FALSE(a.bind(path.c_str()));
    EXPECT_EQ(count("note|ani2.GenericAnimation|loaded \"" + path + "\" animation\n"), 0u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].rfind("error|ani2.GenericAnimation|", 0), 0u) << log.lines()[0];
    // What is stored stays.
    for (const std::string& p : paths)
        ASSERT_NE(GenericAnimation::find_data(p.c_str()), nullptr) << p;
}

TEST_F(GenericAnimationTest, RewindCopiesTheStartValuesAndUnboundAnimationsDoNothing) {
    const std::string path = file("rewind.tc", TwoKeys);
    GenericAnimation a;
    a.rewind();
    a.advance(1.0f);
    EXPECT_EQ(a.time(), 0.0f);
    EXPECT_EQ(a.value_count(), 0u);

    ASSERT_TRUE(a.bind(path.c_str()));
    const Target target{"pos_y", 0, 1, {-3}};
    a.bind_targets(1, &target);
    EXPECT_EQ(a.values()[0], -3.0f);
    a.advance(1.0f);
    EXPECT_FLOAT_EQ(a.values()[0], 3.0f);
    a.rewind();
    EXPECT_EQ(a.time(), 0.0f);
    EXPECT_FLOAT_EQ(a.values()[0], 1.0f);

    // Released, it advances no more.
    a.release();
    a.advance(1.0f);
    EXPECT_EQ(a.time(), 0.0f);
    EXPECT_EQ(a.data_id(), nullptr);
}

TEST_F(GenericAnimationTest, ShutdownFreesTheDataAndBoundAnimationsStopAdvancing) {
    const std::string path = file("down.tc", TwoKeys);
    GenericAnimation a;
    ASSERT_TRUE(a.bind(path.c_str()));
    const Target target{"pos_y", 0, 1, {0}};
    a.bind_targets(1, &target);
    a.rewind();
    GenericAnimation::shutdown_registry();
    EXPECT_FALSE(GenericAnimation::has_registry());
    a.advance(1.0f);
    a.rewind();
    EXPECT_EQ(a.time(), 0.0f);
    EXPECT_FLOAT_EQ(a.values()[0], 1.0f);

    // A new table loads the file afresh.
    GenericAnimation::init_registry();
    log.clear();
    GenericAnimation b;
    EXPECT_TRUE(b.bind(path.c_str()));
    EXPECT_EQ(count("note|ani2.GenericAnimation|loaded \"" + path + "\" animation\n"), 1u);
}

} // namespace
