// The on-screen script log: real chunks calling "SLog" and "DLog" in the script environment's Lua 5.2 state (so
// argument types, counts and the number-to-string conversion are Lua's own), the composition cases worked out by
// hand from the conversion rules, the board's 64 lines, and the drawn lines as DbgDraw's text vertices on the null
// backend.
#include "Engine/DebugDraw/dbg_MessageBoard.h"

#include "Core/script/ScriptTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"

#include "DbgDrawTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace message_board_test {

using game3d::MessageBoard;

// What lua5.2 itself prints for tostring of the expression.
std::string lua_reference(const std::string& expression) {
    std::string out;
    if (std::FILE* p = popen(("lua5.2 -e 'io.write(tostring(" + expression + "))'").c_str(), "r")) {
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class MessageBoardTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_TRUE(start());
        MessageBoard::register_script_functions();
        board->clear();
        board->set_enabled(false);
    }
    void TearDown() override {
        board->clear();
        board->set_enabled(false);
        ScriptEnvTest::TearDown();
    }

    void run(const std::string& chunk) {
        env->exec_expression(chunk.c_str(), "board-test", 0);
        EXPECT_TRUE(lines_of("error|ScriptEnv").empty()) << chunk << "\n" << log_text();
    }
    // The newest line, "<none>" when the board is empty.
    std::string newest() const { return board->count() ? board->line(board->count() - 1)->text : "<none>"; }
    // The composition of the values the chunk returns, as the script functions compose them.
    std::string compose(const std::string& chunk) {
        lua_settop(L(), 0);
        EXPECT_EQ(luaL_dostring(L(), chunk.c_str()), LUA_OK) << chunk;
        char out[MessageBoard::BufferSize];
        const bool composed = MessageBoard::compose(L(), out);
        lua_settop(L(), 0);
        return composed ? out : "<nothing>";
    }

    MessageBoard* board = MessageBoard::Instance();
};

TEST_F(MessageBoardTest, CompositionFromLua) {
    struct Row {
        const char* arguments;
        std::string shown;
    };
    const Row rows[] = {
        {"'100%'", "100%"},
        {"'100%%'", "100%"},
        {"'a%%b%%%%c%'", "a%b%%c%"},
        {"'hp=%i of %i', 7.9, 10", "hp=7 of 10"},
        {"'pos %f', 1", "pos 1.000000"},
        {"'%s!', 5", "!"},
        {"'a=%d b=%i', 1, 2", " b=2"},
        {"'x %i %i', 1", "x 1 %i"},
        {"'%i%% done', 50", "50% done"},
        {"'%i %%i %i', 1, 2", "1 %i %i"},
        {"'%s and %s', 'cats', 'dogs'", "cats and dogs"},
        {"'%x %X %u', 255, 255, -1", "ff FF 4294967295"},
        {"'%i %i', -7.9, 2^31 - 1", "-7 2147483647"},
        {"'%i|%i|%i', 1e20, -1e20, 0/0", "2147483647|-2147483648|0"},
        {"'%i %f', true, false", "0 0.000000"},
        {"'%f', 16777217", "16777216.000000"}, // single precision
        {"'%i', '12'", ""},                    // a string for a number conversion
        {"'%s', {}", ""},
        {"'%5i|%i', 1, 2", "i|2"},  // a width drops the segment up to it
        {"'a%ib', 1, 2, 3", "a1b"}, // surplus arguments
        {"'%', 1", "%"},
        {"7.9", lua_reference("7.9")},
        {"1/3", lua_reference("1/3")},
        {"2^63", lua_reference("2^63")},
        {"12, 5", "12"},
    };
    for (const char* function : {"SLog", "DLog"}) {
        for (const Row& row : rows) {
            const u32 before = board->count();
            run(std::string(function) + "(" + row.arguments + ")");
            EXPECT_EQ(board->count(), before + 1) << function << " " << row.arguments;
            EXPECT_EQ(newest(), row.shown) << function << " " << row.arguments;
        }
    }
    const MessageBoard::Line* line = board->line(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->length, 4u);
    EXPECT_EQ(line->red, 0.5f);
    EXPECT_EQ(line->green, 0.5f);
    EXPECT_EQ(line->blue, 0.5f);
    EXPECT_EQ(line->time_left, 6.0f);
    EXPECT_EQ(line->duration, 6.0f);
}

TEST_F(MessageBoardTest, CallsWithoutAStringAppendNothing) {
    for (const char* call :
         {"SLog()", "SLog(nil)", "SLog(true)", "SLog({})", "SLog(print)", "SLog(nil, 1)", "DLog()", "DLog(false, 'x')"})
        run(call);
    EXPECT_EQ(board->count(), 0u);
    run("x = select('#', SLog('a'))");
    EXPECT_EQ(global_number("x"), 0.0) << "no results";
}

TEST_F(MessageBoardTest, LongFormatsResultsAndLinesAreCut) {
    // Only the format's first 1,023 characters take part: the conversion after them is gone with its argument.
    EXPECT_EQ(compose("return string.rep('a', 1023) .. '%i', 5"), std::string(1023, 'a'));
    EXPECT_EQ(compose("return string.rep('a', 1022) .. '%i', 5"), std::string(1022, 'a') + "%");
    EXPECT_EQ(compose("return string.rep('a', 1021) .. '%i', 5"), std::string(1021, 'a') + "5");
    // The result holds at most 1,023 bytes and its terminator.
    EXPECT_EQ(compose("return '%s%s', string.rep('b', 1000), string.rep('c', 100)"),
              std::string(1000, 'b') + std::string(23, 'c'));
    EXPECT_EQ(compose("return '%s', string.rep('d', 2000)"), std::string(1023, 'd'));
    EXPECT_EQ(compose("return nil"), "<nothing>");
    // A line keeps the first 123 characters.
    run("SLog(string.rep('0123456789', 20))");
    ASSERT_EQ(board->count(), 1u);
    EXPECT_EQ(board->line(0)->length, 123u);
    std::string digits;
    for (int i = 0; i < 20; ++i)
        digits += "0123456789";
    EXPECT_EQ(newest(), digits.substr(0, 123));
}

TEST_F(MessageBoardTest, TheSixtyFifthLineDropsTheFirstAndClearEmpties) {
    run("for k = 1, 65 do SLog('%i', k) end");
    ASSERT_EQ(board->count(), 64u);
    for (u32 i = 0; i < 64; ++i)
        EXPECT_EQ(std::string(board->line(i)->text), std::to_string(i + 2)) << i;
    EXPECT_EQ(board->line(64), nullptr);
    board->clear();
    EXPECT_EQ(board->count(), 0u);
    run("SLog('again')");
    EXPECT_EQ(newest(), "again");
}

// The board's lines as DbgDraw's text vertices on the null backend with a 320 x 600 render window.
class MessageBoardDraw : public MessageBoardTest {
protected:
    struct Drawn {
        int x, y;
        u32 colour;
        u32 glyphs;
    };
    // The texts of one frame: the top-left corner, colour and glyph count of each run of quads on one row.
    std::vector<Drawn> frame() {
        DbgDraw::initialize(rig.render);
        DbgDraw::select_small_font();
        board->draw();
        EXPECT_FALSE(DbgDraw::small_font_selected());
        const DbgDraw::BatchView batch = DbgDraw::batch_view(DbgDraw::batchTextNormal);
        DbgDraw::render(rig.render, Matrix4(), Matrix4());
        struct PTC {
            f32 x, y, z, u, v;
            u32 colour;
        };
        std::vector<Drawn> out;
        u32 size = 0;
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (!bytes || batch.count == 0 || batch.count * sizeof(PTC) > size)
            return out;
        std::vector<PTC> v(batch.count);
        memcpy(v.data(), bytes, batch.count * sizeof(PTC));
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            const int x = int(v[i + 1].x - 0.5f), y = int(0.5f - v[i + 1].y);
            if (!out.empty() && out.back().y == y)
                ++out.back().glyphs;
            else
                out.push_back({x, y, v[i].colour, 1});
        }
        return out;
    }

    dd_test::Rig rig{320, 600};
};

TEST_F(MessageBoardDraw, ThreeLinesAtTheBottomLeftInGrey) {
    run("SLog('one') SLog('two') SLog('%s', 'three %i')");
    const std::vector<Drawn> drawn = frame();
    const Drawn expected[] = {{40, 515, 0xFF7F7F7Fu, 3}, {40, 530, 0xFF7F7F7Fu, 3}, {40, 545, 0xFF7F7F7Fu, 8}};
    ASSERT_EQ(drawn.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_EQ(drawn[i].y, expected[i].y) << i;
        EXPECT_EQ(drawn[i].colour, expected[i].colour) << i;
        EXPECT_EQ(drawn[i].glyphs, expected[i].glyphs) << i << ": the text is drawn as it stands";
    }
    board->clear();
    EXPECT_TRUE(frame().empty());
}

TEST_F(MessageBoardDraw, EnabledLinesFadeBySmoothStepAndGoAfterSixSeconds) {
    run("SLog('fading')");
    // Disabled, as nothing in the program enables it: time passes without effect.
    Updatable::update_all(7000.0f);
    ASSERT_EQ(board->count(), 1u);
    const std::vector<Drawn> unchanged = frame();
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0].colour, 0xFF7F7F7Fu);

    board->set_enabled(true);
    // Remaining fraction f: alpha f^2 (3 - 2f) x 255, truncated: f 0.75 -> 215.16, 0.5 -> 127.5, 0.25 -> 39.84.
    struct Row {
        f32 dt;
        u32 alpha;
    };
    const Row rows[] = {{1500.0f, 215}, {1500.0f, 127}, {1500.0f, 39}};
    for (const Row& row : rows) {
        Updatable::update_all(row.dt);
        const std::vector<Drawn> drawn = frame();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].colour, row.alpha << 24 | 0x7F7F7Fu) << row.alpha;
    }
    Updatable::update_all(1499.0f);
    EXPECT_EQ(board->count(), 1u);
    Updatable::update_all(1.0f);
    EXPECT_EQ(board->count(), 0u);
    EXPECT_TRUE(frame().empty());
}

} // namespace message_board_test
