// The main loop: pumps window messages, turns the real time that passes into update steps of whole
// milliseconds, paces drawing to the frame-rate limit, honours the TimeLine's freeze and single step,
// serves the statistics request and ends on WM_QUIT, on the application's quit flag or when a smoke
// test has drawn more than 100 frames ("SMOKETEST passed, exiting\n", channel "main").
//
// One pass handles one message or runs at most one step. Steps run only while the application is
// active and not quitting, the shell is initialised and the window has been activated; a step needs
// more accumulated time than the minimum span. The accumulator gains the elapsed time, then becomes the
// smaller of the maximum span and accumulator x time scale. The draw countdown falls by the whole
// accumulated time and restarts at the draw period when the step draws. While frozen every step runs
// only the objects marked to run when frozen and draws; a pending single step runs one full step.
//
// The clock and the message source are seams, so the loop runs on a fake clock in tests. Main thread
// only; it is the only caller of Core::update, Application::update and Application::visualize.
#pragma once

#include "Core/base/StopWatch.h"
#include "Core/base/Types.h"

struct ShellState;

// The loop's source of real time.
class LoopClock {
public:
    virtual ~LoopClock();
    // Takes a new reading; the milliseconds since the previous one.
    virtual f64 tick_ms() = 0;
};

// Where the loop takes its messages from.
class MessagePump {
public:
    enum Result { pumpIdle, pumpDispatched, pumpQuit };
    virtual ~MessagePump();
    // Takes one waiting message and dispatches it: pumpDispatched, pumpQuit for WM_QUIT, pumpIdle when
    // none waits.
    virtual Result pump() = 0;
    virtual void sleep(u32 ms) = 0;
};

class MainLoop {
public:
    static constexpr f32 InactiveSleepMs = 100.0f;
    static constexpr u32 SmokeTestFrames = 100;

    // The draw period is taken from the settings here, once.
    MainLoop(ShellState& state, LoopClock& clock, MessagePump& pump);

    // One pass; false when the loop ends.
    bool pass();
    // Passes until the loop ends.
    void run();

    f32 accumulator() const { return _accumulator; }
    f32 draw_countdown() const { return _draw_countdown; }
    f32 draw_period() const { return _draw_period; }

private:
    void frozen_step();
    void step();
    void print_stats();
    bool should_exit();

    ShellState& _state;
    LoopClock& _clock;
    MessagePump& _pump;
    f32 _accumulator = 0.0f;
    f32 _draw_countdown = 0.0f;
    f32 _draw_period = 0.0f;
    StopWatch _watch;
};
