#include "Engine/Shell/g_MainLoop.h"

#include "Core/app/Core.h"
#include "Core/app/FrameStats.h"
#include "Core/app/Updatable.h"
#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/diag/ProfilerEx.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Shell.h"

namespace {

enum ProfilerCounter : u32 { counterFrame = 0, counterAppUpdate = 1, counterModuleUpdate = 2, counterAppDraw = 3 };

constexpr f32 MinPendingStep = 0.000001f;
constexpr f32 DrawThreshold = 0.000001f;

} // namespace

LoopClock::~LoopClock() = default;
MessagePump::~MessagePump() = default;
void MessagePump::wait(f64) {}

MainLoop::MainLoop(ShellState& state, LoopClock& clock, MessagePump& pump)
    : _state(state), _clock(clock), _pump(pump),
      _draw_period(shell::draw_period(state.settings.visualization_fps_limit)) {}

void MainLoop::run() {
    while (pass()) {
    }
}

bool MainLoop::pass() {
    const MessagePump::Result message = _pump.pump();
    if (message == MessagePump::pumpQuit)
        return false;
    // Milliseconds to wait for after the pass; negative: none.
    f64 wait = -1.0;
    if (message == MessagePump::pumpIdle)
        do {
            Application* app = _state.application;
            if (!app || !app->is_active() || app->is_quit() || !_state.initialized) {
                wait = MaxWaitMs; // only a message changes that
                break;
            }
            const f64 elapsed = _clock.tick_ms();
            TimeLine* timeline = TimeLine::Instance();
            _accumulator = f32(timeline->accumulate(_accumulator, f32(elapsed), _state.settings.max_update_time_span));
            if (!_state.window_active) {
                if (_state.settings.sleep_when_inactive)
                    _pump.sleep(u32(InactiveSleepMs));
                else
                    wait = MaxWaitMs;
                break;
            }
            if (timeline->is_frozen()) {
                if (!frozen_step())
                    wait = time_to_step();
            } else if (_accumulator > _state.settings.min_update_time_span) {
                step();
            } else {
                wait = time_to_step();
            }
            if (_state.print_stats_request)
                wait = -1.0;
            print_stats();
        } while (false);
    if (should_exit())
        return false;
    if (wait >= 0.0)
        _pump.wait(wait);
    return true;
}

f64 MainLoop::time_to_step() const {
    const f64 scale = TimeLine::Instance()->scale();
    const f64 need = f64(_state.settings.min_update_time_span) - f64(_accumulator);
    if (!(scale > 0.0))
        return MaxWaitMs;
    const f64 ms = need > 0.0 ? need / scale : 0.0;
    return ms < MaxWaitMs ? ms : MaxWaitMs;
}

bool MainLoop::frozen_step() {
    Core* core = Core::Instance();
    Application* app = _state.application;
    TimeLine* timeline = TimeLine::Instance();
    bool ran = false;
    if (_accumulator > _state.settings.min_update_time_span) {
        const u32 dt = u32(_accumulator);
        core->begin_frame();
        Log::set_frame(_state.frame_counter);
        Updatable::update_all(f32(dt));
        Serializable::reload_bound_files(f32(dt) * 0.001f);
        app->visualize();
        core->end_frame(true);
        _accumulator -= f32(dt);
        ++_state.frame_counter;
        ran = true;
    }
    if (timeline->pending_step() > MinPendingStep) {
        const u32 step_ms = u32(timeline->pending_step() * 1000.0f);
        timeline->freeze(false);
        core->begin_frame();
        Log::set_frame(_state.frame_counter);
        core->update(f32(step_ms));
        Serializable::reload_bound_files(f32(step_ms) * 0.001f);
        app->update(step_ms);
        app->visualize();
        core->end_frame(true);
        ++_state.frame_counter;
        timeline->clear_step();
        timeline->freeze(true);
        ran = true;
    }
    return ran;
}

void MainLoop::step() {
    Core* core = Core::Instance();
    Application* app = _state.application;
    const u32 dt = u32(_accumulator);
    _draw_countdown -= _accumulator * 0.001f;
    const bool draws = _draw_countdown < DrawThreshold;

    core->begin_frame();
    Log::set_frame(_state.frame_counter);
    ProfilerEx::begin_frame();
    ProfilerEx::begin(counterFrame);
    ProfilerEx::begin(counterModuleUpdate);
    core->update(f32(dt));
    ProfilerEx::end(counterModuleUpdate);

    _watch.start();
    ProfilerEx::begin(counterAppUpdate);
    app->update(dt);
    ProfilerEx::end(counterAppUpdate);
    Serializable::reload_bound_files(f32(dt) * 0.001f);
    _watch.stop();
    _state.last_update_time = _watch.elapsed_ms();
    _accumulator -= f32(dt);

    if (draws) {
        _watch.start();
        ProfilerEx::begin(counterAppDraw);
        app->visualize();
        ProfilerEx::end(counterAppDraw);
        _watch.stop();
        _state.last_draw_time = _watch.elapsed_ms();
        _draw_countdown = _draw_period;
        ++_state.drawn_frames;
    }

    core->end_frame(draws);
    ++_state.frame_counter;
    ProfilerEx::end(counterFrame);
    ProfilerEx::end_frame();
    app->end_frame();
}

void MainLoop::print_stats() {
    if (!_state.print_stats_request)
        return;
    Log::print("\nframe #%u stats:\n--------------------\n", _state.frame_counter);
    StatCounter::print_all();
    Log::print("\n");
    _state.print_stats_request = false;
}

bool MainLoop::should_exit() {
    if (_state.application && _state.application->is_quit())
        return true;
    if (Core::Instance()->is_smoke_test() && _state.drawn_frames > SmokeTestFrames) {
        Log::note("main", "SMOKETEST passed, exiting\n");
        return true;
    }
    return false;
}
