// Random sequences: the generator's values against random_sequence_ref.py (a Python model of the documented
// three-word generator and of the loop that skips the previous value), and the script class
// "RandomSequence" in the harness.
#include "WorldHarness.h"

#include "Engine/Game3D/World/g_RandomSequence.h"

#include <sstream>

using game3d::RandomSequence;

namespace {

// Printed by random_sequence_ref.py: each case drawn from a fresh generator.
const char* const ModelLists = R"(1 12: 1 0 1 0 1 0 1 0 1 0 1 0
2 16: 1 2 1 0 1 2 1 0 1 2 0 1 0 2 0 1
5 16: 1 4 5 1 3 1 5 1 3 1 5 3 0 1 0 5
9 20: 5 0 1 9 3 5 3 5 3 5 3 5 9 7 5 3 5 4 9 4
100 12: 4 42 30 83 6 2 47 8 45 98 31 44
65535 8: 48815 48830 21109 40901 25073 43095 21531 48327
4294967294 6: 3735928495 3200171710 2457096821 1606524869 1642684913 2822678615
4294967295 6: 3735928495 3200171710 2457096821 1606524869 1642684913 2822678615
)";

std::string draws(RandomSequence& s, u32 n, u32 count) {
    std::string out;
    for (u32 i = 0; i < count; ++i)
        out += (i ? " " : "") + std::to_string(s.next(n));
    return out;
}

std::string repeated(const std::string& text, u32 times) {
    std::string out;
    for (u32 i = 0; i < times; ++i)
        out += text;
    return out;
}

class RandomSequences : public world_test::WorldHarness {
protected:
    void TearDown() override {
        for (u32 uid = 0; uid < RandomSequence::MaxCount; ++uid)
            if (RandomSequence::pool()[uid].in_use())
                RandomSequence::destroy(uid);
        WorldHarness::TearDown();
    }
};

} // namespace

TEST(RandomSequenceValues, EqualThePythonModel) {
    std::istringstream in(ModelLists);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        std::istringstream head(line.substr(0, colon));
        u32 n = 0, count = 0;
        head >> n >> count;
        RandomSequence fresh;
        EXPECT_EQ(draws(fresh, n, count), line.substr(colon + 2)) << line;
    }
}

TEST(RandomSequenceValues, ZeroGivesZeroWithoutMovingTheState) {
    RandomSequence s;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.next(0), 0u);
    EXPECT_EQ(draws(s, 5, 16), "1 4 5 1 3 1 5 1 3 1 5 3 0 1 0 5");
}

TEST_F(RandomSequences, OneAlternatesAndTheFirstValueAfterCreateIsNeverZero) {
    EXPECT_EQ(lua("local u = RandomSequence.Create() local t = {}"
                  " for i = 1, 40 do t[i] = RandomSequence.NextValue(u, 1) end return table.concat(t)"),
              repeated("10", 20));
    // The slot goes on from its state, but "Create" sets the last value to 0, which the next draw skips.
    EXPECT_EQ(lua("local firsts = ''"
                  " for i = 1, 30 do local u = RandomSequence.Create() local n = i % 7 + 1"
                  "   local v = RandomSequence.NextValue(u, n) firsts = firsts .. (v ~= 0 and v <= n and 'y' or 'n')"
                  "   RandomSequence.NextValue(u, 3) RandomSequence.Destroy(u) end return firsts"),
              repeated("y", 30));
    EXPECT_EQ(lua("local u = RandomSequence.Create() return RandomSequence.NextValue(u, 0) .. "
                  "RandomSequence.NextValue(u, 0)"),
              "00");
    EXPECT_FALSE(asserts.fired("_Object[uid]._is_used"));
}

TEST_F(RandomSequences, The129thCreateGivesTheInvalidUid) {
    EXPECT_EQ(lua("local t = {} for i = 1, 128 do t[i] = RandomSequence.Create() end"
                  " local ok = true for i = 1, 128 do ok = ok and t[i] == i - 1 end"
                  " return tostring(ok) .. ' ' .. RandomSequence.Create()"),
              "true 4294967295");
    lua("RandomSequence.Destroy(17)");
    EXPECT_EQ(lua("return RandomSequence.Create()"), "17");
}

TEST_F(RandomSequences, UidsOutsideThePoolLogAndTouchNothing) {
    struct Case {
        const char* call;
        const char* result;
        const char* error;
    };
    const Case cases[] = {
        {"return RandomSequence.NextValue(128, 5)", "0", "no random sequence with uid 128, ignoring NextValue\n"},
        {"return RandomSequence.NextValue(4294967295, 5)", "0",
         "no random sequence with uid 4294967295, ignoring NextValue\n"},
        {"return RandomSequence.NextValue(-1, 5)", "0", "no random sequence with uid 4294967295, ignoring NextValue\n"},
        {"RandomSequence.Destroy(128) return 1", "1", "no random sequence with uid 128, ignoring Destroy\n"},
        {"RandomSequence.Destroy(4294967296 + 200) return 1", "1",
         "no random sequence with uid 200, ignoring Destroy\n"},
    };
    const std::string uid = lua("return RandomSequence.Create()");
    for (const Case& c : cases) {
        log.clear();
        asserts.clear();
        EXPECT_EQ(lua(c.call), c.result) << c.call;
        EXPECT_TRUE(asserts.fired("uid < MaxCount")) << c.call;
        EXPECT_EQ(lines("error", "game3d.RandomSequence"), (std::vector<std::string>{c.error})) << c.call;
    }
    EXPECT_TRUE(RandomSequence::pool()[std::stoul(uid)].in_use());
    // A free sequence fails its assertion and is drawn from all the same.
    asserts.clear();
    const std::string v = lua("return RandomSequence.NextValue(90, 1)");
    EXPECT_TRUE(asserts.fired("_Object[uid]._is_used"));
    EXPECT_TRUE(v == "0" || v == "1") << v;
    EXPECT_FALSE(RandomSequence::pool()[90].in_use());
}
