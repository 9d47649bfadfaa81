// The main loop's test-only switches: the input script's lines, and its events entering SDL's queue on the frame
// they name, before that frame's step, at a fixed frame step.
#include "Engine/Shell/g_LoopScript.h"

#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Shell.h"

#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using shell::ScriptEvent;

TEST(LoopScript, LinesGiveTheirEventsInFrameOrder) {
    test::LogSession log;
    Array<ScriptEvent> events;
    const char* text = "# a comment\n"
                       "\n"
                       "30 key down Return\r\n"
                       "10 mouse move 512 300   # trailing comment\n"
                       "10 mouse down middle\n"
                       "31 key up Escape\n"
                       "31 key down Left Ctrl\n"
                       "40 pad down a\n"
                       "41 pad axis lefty -32768\n"
                       "50 capture map-first_2\n"
                       "60 quit";
    ASSERT_TRUE(shell::parse_loop_script(text, events));
    ASSERT_EQ(events.count(), 9u);
    const struct {
        u32 frame;
        ScriptEvent::Kind kind;
        bool down;
        i32 code, x, y;
    } want[] = {
        {10, ScriptEvent::eventMouseMove, false, 0, 512, 300},
        {10, ScriptEvent::eventMouseButton, true, SDL_BUTTON_MIDDLE, 0, 0},
        {30, ScriptEvent::eventKey, true, SDL_SCANCODE_RETURN, 0, 0},
        {31, ScriptEvent::eventKey, false, SDL_SCANCODE_ESCAPE, 0, 0},
        {31, ScriptEvent::eventKey, true, SDL_SCANCODE_LCTRL, 0, 0},
        {40, ScriptEvent::eventPadButton, true, SDL_CONTROLLER_BUTTON_A, 0, 0},
        {41, ScriptEvent::eventPadAxis, false, SDL_CONTROLLER_AXIS_LEFTY, -32768, 0},
        {50, ScriptEvent::eventCapture, false, 0, 0, 0},
        {60, ScriptEvent::eventQuit, false, 0, 0, 0},
    };
    for (u32 i = 0; i < events.count(); ++i) {
        const ScriptEvent& e = events[i];
        EXPECT_EQ(e.frame, want[i].frame) << i;
        EXPECT_EQ(e.kind, want[i].kind) << i;
        EXPECT_EQ(e.down, want[i].down) << i;
        EXPECT_EQ(e.code, want[i].code) << i;
        EXPECT_EQ(e.x, want[i].x) << i;
        EXPECT_EQ(e.y, want[i].y) << i;
    }
    EXPECT_STREQ(events[7].name, "map-first_2");
}

TEST(LoopScript, ABadLineIsLoggedAndSkippedAndTheRestStays) {
    const char* bad[] = {
        "key down Return",        // no frame
        "-1 quit",                // negative frame
        "5 key down NoSuchKey",   // unknown key
        "5 key down Left Ctrl x", // three words
        "5 key press Return",     // neither down nor up
        "5 mouse move 10",        // one coordinate
        "5 mouse down side",      // unknown button
        "5 pad down z",           // unknown controller button
        "5 pad axis leftx 40000", // out of range
        "5 capture ../escape",    // a path, not a name
        "5 capture",              // no name
        "5 quit now",             // extra word
        "5 jump",                 // unknown event
    };
    for (const char* line : bad) {
        test::LogSession log;
        Array<ScriptEvent> events;
        const std::string text = std::string("1 quit\n") + line + "\n2 capture x\n";
        EXPECT_FALSE(shell::parse_loop_script(text.c_str(), events)) << line;
        EXPECT_EQ(events.count(), 2u) << line;
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"error|LoopScript|line 2 does not parse, skipped\n"})) << line;
    }
}

TEST(LoopScript, TheFrameStepComesFromTheEnvironmentWithinItsRange) {
    const struct {
        const char* value;
        u32 step;
    } cases[] = {{"20", 20}, {"1", 1}, {"1000", 1000}, {"0", 0}, {"1001", 0}, {"20ms", 0}, {"", 0}};
    for (const auto& c : cases) {
        test::LogSession log;
        setenv("TARVOS_FRAME_STEP", c.value, 1);
        EXPECT_EQ(shell::fixed_frame_step(), c.step) << c.value;
    }
    unsetenv("TARVOS_FRAME_STEP");
    EXPECT_EQ(shell::fixed_frame_step(), 0u);
    shell::FixedStepClock clock(20);
    EXPECT_EQ(clock.tick_ms(), 20.0);
    EXPECT_EQ(clock.tick_ms(), 20.0);
}

class IdlePump : public MessagePump {
public:
    u32 waits = 0;
    Result pump() override { return pumpIdle; }
    void sleep(u32) override {}
    void wait(f64) override { ++waits; }
};

// Counts, at each update, the key presses waiting in SDL's queue.
class PeekingApplication : public Application {
public:
    std::vector<int> waiting;
    void update(u32 dt_ms) override {
        waiting.push_back(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Application::update(dt_ms);
    }
};

TEST(LoopScript, AFramesEventsAreQueuedBeforeThatFramesStep) {
    test::LogSession log;
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    TimeLine::Instance()->freeze(false);
    TimeLine::Instance()->set_scale(1.0f);
    ShellState state;
    PeekingApplication app;
    app.set_active(true);
    state.application = &app;
    state.initialized = true;
    state.window_active = true;
    shell::FixedStepClock clock(20);
    IdlePump inner;
    shell::ScriptedMessagePump pump(inner, state);
    Array<ScriptEvent> events;
    ASSERT_TRUE(shell::parse_loop_script("2 key down Return\n2 key down Escape\n4 key down W\n", events));
    pump.set_events(static_cast<Array<ScriptEvent>&&>(events));
    MainLoop loop(state, clock, pump);
    for (u32 i = 0; i < 12 && state.frame_counter < 6; ++i)
        ASSERT_TRUE(loop.pass());
    EXPECT_EQ(app.waiting, (std::vector<int>{0, 0, 2, 0, 1, 0}));
    EXPECT_EQ(pump.pending(), 0u);
    // Every step is one fixed step, with no wait between them.
    EXPECT_EQ(app.elapsed_time(), 6u * 20u);
    EXPECT_EQ(inner.waits, 0u);
    SDL_Quit();
}

} // namespace
