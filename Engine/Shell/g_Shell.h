// The application shell's process-wide state, shared by the start-up, the main loop and the main
// window procedure: the application object, the start-up settings, the phase flags and the frame
// counters. One instance, zero or default at process start. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Engine/Shell/g_ShellConfig.h"

class Application;

struct ShellState {
    Application* application = nullptr; // owned: deleted at shutdown
    ShellSettings settings;
    bool initialized = false;         // set by the first start-up timer tick
    bool window_active = false;       // set by the first activation
    bool print_stats_request = false; // served by the main loop after its next step
    bool app_painted_splash = false;
    u32 frame_counter = 0;      // update steps done
    u32 drawn_frames = 0;       // frames drawn
    f64 last_update_time = 0.0; // ms
    f64 last_draw_time = 0.0;   // ms
};

namespace shell {

ShellState& state();

} // namespace shell
