// The terminal console: the console format of log lines, the line length limit and how typed lines are
// run.
#include "Engine/Shell/g_Console.h"

#include "Core/app/Console.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class RecordingRunner : public ScriptRunner {
public:
    std::vector<std::string> texts;
    void exec_expression(const char* text, const char* chunk_name, u32) override {
        texts.push_back(std::string(chunk_name) + ":" + text);
    }
};

struct ConsoleOutputTest : ::testing::Test {
    ConsoleOutputTest() : file(std::tmpfile()) { console::set_output(file); }
    ~ConsoleOutputTest() override {
        console::set_output(nullptr);
        std::fclose(file);
    }
    std::string written() {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            text += char(c);
        return text;
    }
    FILE* file;
};

TEST_F(ConsoleOutputTest, LinesTakeTheConsoleFormat) {
    ConsoleLogOutput out;
    out.note("main", "started\n");
    out.warning("Serializable", "odd\n");
    out.error("game3d::Actor", "bad\n");
    out.fatal(nullptr, "gone\n");
    out.write_raw("raw text");
    EXPECT_EQ(written(), "[i] main            > started\n"
                         "[W] Serializable    > odd\n"
                         "[E] game3d::Actor   > bad\n"
                         "[F]                 > gone\n"
                         "raw text");
}

TEST_F(ConsoleOutputTest, ALongLineIsCutTo4095Characters) {
    const std::string text(5000, 'x');
    console::console_write("%s", text.c_str());
    EXPECT_EQ(written(), std::string(4095, 'x'));
}

TEST_F(ConsoleOutputTest, ConsoleKindIsRegisteredUnderItsClassName) {
    EXPECT_EQ(ConsoleLogOutput::type_id_of(), StringUtil::hash("ConsoleLogOutput"));
    LogOutput* out = ConsoleLogOutput::create();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->open());
    delete out;
}

TEST(ConsoleInput, TypedLinesAreCommandsOrScriptExpressions) {
    RecordingRunner runner;
    Console::Instance()->set_script_runner(&runner);
    Console::Instance()->add_alias("print", "p", nullptr);
    console::run_line(">x = 1");
    console::run_line("p 1 2");
    console::run_line("");
    EXPECT_EQ(runner.texts, (std::vector<std::string>{"console:x = 1", "console:print( 1, 2 )"}));
    Console::Instance()->set_script_runner(nullptr);
}

} // namespace
