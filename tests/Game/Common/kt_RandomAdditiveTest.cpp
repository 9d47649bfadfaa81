// The game's random generator against the step rule computed in Python from the three seed words.
#include "Game/Common/kt_RandomAdditive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string python(const char* program) {
    std::string out;
    FILE* pipe = popen((std::string("/usr/bin/python3 -c '") + program + "'").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(RandomAdditiveTest, TheStepsIntegersAndFloatsFollowTheRuleFromTheSeed) {
    const std::string expected = python("s = [0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE]\n"
                                        "def step():\n"
                                        "    global s\n"
                                        "    t = sum(s) & 0xFFFFFFFF\n"
                                        "    out = s[1]\n"
                                        "    s = [s[1], s[2], ((2 * t) & 0xFFFFFFFF) + (1 if t & 0x70000000 else 0)]\n"
                                        "    return out\n"
                                        "print(\" \".join(str(step()) for _ in range(40)))\n"
                                        "print(\" \".join(str(step() % 7) for _ in range(10)), step())\n"
                                        "print(\" \".join(str(step() % 10000) for _ in range(5)))\n");
    ktw1::RandomAdditive random;
    std::string actual;
    for (int i = 0; i < 40; ++i)
        actual += (i ? " " : "") + std::to_string(random.next());
    actual += "\n";
    for (int i = 0; i < 10; ++i)
        actual += (i ? " " : "") + std::to_string(random.next_int(7));
    actual += " " + std::to_string(random.next_int(0)) + "\n";
    // next_float(x) is (output modulo 10000) / 10000 times x: times 10000 the remainder comes back.
    for (int i = 0; i < 5; ++i)
        actual += (i ? " " : "") + std::to_string(int(random.next_float(10000.0f) + 0.5f));
    actual += "\n";
    EXPECT_EQ(actual, expected);
    // The first output is the second seed word, whose remainder by 100 (95) is odd.
    ktw1::RandomAdditive fresh;
    EXPECT_EQ(fresh.next() % 100, 95u);
}

} // namespace
