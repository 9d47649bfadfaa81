// The main loop: pumps window messages, turns the real time that passes into update steps of whole
// milliseconds, paces drawing to the frame-rate limit, honours the TimeLine's freeze and single step,
// serves the statistics request and ends on WM_QUIT, on the application's quit flag or when a smoke
// test has drawn more than 100 frames ("SMOKETEST passed, exiting\n", channel "main").
//
// One pass handles one message or runs at most one step. A pass that took no message and ran no step
// waits, through the message source, for the next message or until the next step is due (the time the
// accumulator still needs above the minimum span, divided by the time scale), at most MaxWaitMs; the
// passes that run steps, and so the steps, draws and their times, are those of a loop that spins. Steps
// run only while the application is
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
    // Returns once a message may be waiting or about ms milliseconds (a fraction included) have passed,
    // whichever comes first. The default returns at once, as a source that is polled does.
    virtual void wait(f64 ms);
};

class MainLoop {
public:
    static constexpr f32 InactiveSleepMs = 100.0f;
    // The longest wait of a pass with nothing due; a pass after it polls the console again.
    static constexpr f64 MaxWaitMs = 50.0;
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
    // Whether a frozen pass ran anything.
    bool frozen_step();
    void step();
    // The milliseconds of real time until a step is due, at most MaxWaitMs.
    f64 time_to_step() const;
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
