// Pure-Lua scripts print the same through ScriptEnv::load_module as under the lua5.2 interpreter.
#include "ScriptTestSupport.h"

namespace {

class ReferenceTest : public test::ScriptEnvTest, public testing::WithParamInterface<const char*> {};

TEST_P(ReferenceTest, PrintsWhatTheInterpreterPrints) {
    set_number("mem_size", 4096);
    ASSERT_TRUE(start());
    const std::string name = std::string(GetParam()) + ".lua";
    const std::string path = std::string(TARVOS_SCRIPT_DATA_DIR) + "/" + name;
    const std::string out = root + "/reference.out";
    const std::string command =
        "lua5.2 " TARVOS_SCRIPT_DATA_DIR "/reference.lua '" + path + "' '" + name + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string expected = test::read_file(out);
    ASSERT_FALSE(expected.empty());

    log.clear();
    test::StdoutCapture capture;
    EXPECT_GT(env->load_module(path.c_str(), false), 0.0);
    EXPECT_EQ(capture.finish(), expected);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReferenceTest,
                         testing::Values("formatting", "closures", "metatables", "coroutines", "errors"));

} // namespace
