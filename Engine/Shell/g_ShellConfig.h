// The application shell's start-up settings and the application configuration file they come from.
//
// The configuration file is found beside the executable: the name list is split at ',', ';' and blanks
// into at most 4 names, and the first name whose file opens is the configuration file (later names are
// not tried, even when that file does not parse). At most 16,384 bytes are read; the format is detected
// by the parser (text or binary). Every key is optional: a missing key, a file that does not parse or
// no file at all leave the defaults; when no file opens, a warning on the channel "main" names the
// paths looked for. A key of the wrong type is reported as an error on the channel
// "main" and leaves its default. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FilePath.h"

#include "Core/da/da_Tree.h"

struct ShellSettings {
    static constexpr u32 MaxLogos = 4;
    static constexpr u32 MaxConfigBytes = 16384;
    static constexpr u32 MaxConfigNames = 4;
    static constexpr u32 MaxConfigNameLength = 235;

    struct Logo {
        FilePath image; // '\\' stored as '/'
        f32 duration;   // seconds, 0 when not given
    };

    // "/config/application"
    bool sleep_when_inactive = false;
    u32 visualization_fps_limit = 10000;
    f32 max_update_time_span = 1000.0f; // ms, in [0, 10000]
    f32 min_update_time_span = 1.0f;    // ms, in [0, 10000]
    Logo logos[MaxLogos] = {};
    u32 logo_count = 0;

    // "/config/video", after the window-mode resolution
    bool fullscreen = false;
    bool windowed_fullscreen = false;
    bool native_resolution = false;
    u32 width = 200; // client size
    u32 height = 100;

    // "/config/debug"
    bool force_terminate_on_exception = false;
    bool dump_all_scripts = false;
    f32 timeline_step = 0.01f; // seconds

    // "/config/console"
    bool console_enabled = true;
    bool console_show_at_start = false;
    u32 console_width = 0; // 0 keeps the default geometry
    u32 console_height = 0;
};

namespace shell {

// Reads the first configuration file of the name list that opens from the directory into the tree
// (cleared first). True when a file was opened and parsed; false (the tree then empty or partial, and
// to be ignored) otherwise.
bool read_app_config(const char* directory, const char* name_list, DataTree& tree);

// The node of an absolute path ("/config/video"), or null when any part is missing (no message).
const DataTree::Node* find_section(const DataTree& tree, const char* path);

// Applies the sections of a parsed configuration tree: "/config/application", "/config/video",
// "/config/debug" and "/config/console" into the settings, the log level and call-stack switches into
// the log, autoreload_enabled into Core. desktop_width and desktop_height are the primary screen's size
// for the native-resolution modes; console sizes are clamped to it.
void apply_app_config(const DataTree& tree, ShellSettings& settings, u32 desktop_width, u32 desktop_height);

// The draw period in seconds for a frame-rate limit; 0 (no limit) draws every step.
f32 draw_period(u32 visualization_fps_limit);

} // namespace shell
