#include "Engine/Shell/g_ShellConfig.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* Channel = "main";

// Every key of the wrong type is an error on "main" and keeps its default.
constexpr ConfigValues values = ConfigValues::logging(Channel);

// Seconds into milliseconds, clamped to [0, 10000].
void read_span(const DataTree::Node* node, const char* key, f32& out_ms) {
    f32 seconds = 0.0f;
    if (!values.read_number(node, key, seconds))
        return;
    f32 ms = seconds * 1000.0f;
    out_ms = ms < 0.0f ? 0.0f : (ms > 10000.0f ? 10000.0f : ms);
}

void apply_application(const DataTree::Node* node, ShellSettings& s) {
    if (!node)
        return;
    values.read_bool(node, "sleep_when_inactive", s.sleep_when_inactive);
    values.read_u32(node, "visualization_fps_limit", s.visualization_fps_limit);
    read_span(node, "max_update_time_span", s.max_update_time_span);
    read_span(node, "min_update_time_span", s.min_update_time_span);
    bool reload = false;
    if (values.read_bool(node, "autoreload_enabled", reload))
        Core::Instance()->set_auto_reload(reload);

    Array<DataTree::Node*> logos;
    node->find_children("logo", logos);
    s.logo_count = 0;
    for (u32 i = 0; i < logos.count() && s.logo_count < ShellSettings::MaxLogos; ++i) {
        ShellSettings::Logo& logo = s.logos[s.logo_count++];
        logo = {};
        const char* image = nullptr;
        if (values.read_string(logos[i], "image", image))
            logo.image.assign(image);
        values.read_number(logos[i], "duration", logo.duration);
    }
}

void apply_video(const DataTree::Node* node, ShellSettings& s, u32 desktop_width, u32 desktop_height) {
    bool fullscreen = false, windowed_fullscreen = false, native = false;
    values.read_bool(node, "fullscreen", fullscreen);
    values.read_bool(node, "windowed_fullscreen", windowed_fullscreen);
    values.read_bool(node, "use_native_fullscreen_resolution", native);
    if (windowed_fullscreen) {
        fullscreen = false;
        native = true;
    }
    if (fullscreen) {
        const DataTree::Node* screen = node ? node->find_child("screen") : nullptr;
        if (screen) {
            u32 x = 0, y = 0;
            const bool has_x = values.read_u32(screen, "xres", x);
            const bool has_y = values.read_u32(screen, "yres", y);
            if (has_x && has_y) {
                s.width = x;
                s.height = y;
                if (native) {
                    s.width = desktop_width;
                    s.height = desktop_height;
                }
            } else {
                Log::warning(Channel, "screen resolution not specified, using 640x480\n");
                s.width = 640;
                s.height = 480;
            }
        }
    } else {
        if (native) {
            s.width = desktop_width;
            s.height = desktop_height;
        }
        const DataTree::Node* window = node ? node->find_child("window") : nullptr;
        if (!windowed_fullscreen && window) {
            u32 w = 0, h = 0;
            const bool has_w = values.read_u32(window, "width", w);
            const bool has_h = values.read_u32(window, "height", h);
            if (has_w && has_h) {
                s.width = w;
                s.height = h;
            }
        }
    }
    s.fullscreen = fullscreen;
    s.windowed_fullscreen = windowed_fullscreen;
    s.native_resolution = native;
}

void apply_debug(const DataTree::Node* node, ShellSettings& s) {
    if (!node)
        return;
    u32 level = 0;
    if (values.read_u32(node, "log_verbosity", level))
        Log::set_level(level);
    bool on = false;
    if (values.read_bool(node, "trace_call_stack_on_error", on))
        Log::set_error_callstack(on);
    if (values.read_bool(node, "trace_call_stack_on_warning", on))
        Log::set_warning_callstack(on);
    values.read_bool(node, "force_terminate_on_exception", s.force_terminate_on_exception);
    if (values.read_bool(node, "dump_all_scripts", s.dump_all_scripts) && s.dump_all_scripts)
        ScriptEnv::Instance()->set_default_exec_flags(ScriptEnv::execPrint);
    values.read_number(node, "timeline_step", s.timeline_step);
}

void apply_console(const DataTree::Node* node, ShellSettings& s, u32 desktop_width, u32 desktop_height) {
    if (!node)
        return;
    values.read_bool(node, "enabled", s.console_enabled);
    values.read_bool(node, "show_at_start", s.console_show_at_start);
    u32 size = 0;
    if (values.read_u32(node, "width", size))
        s.console_width = size > desktop_width ? desktop_width : size;
    if (values.read_u32(node, "height", size))
        s.console_height = size > desktop_height ? desktop_height : size;
}

} // namespace

namespace shell {

const DataTree::Node* find_section(const DataTree& tree, const char* path) {
    if (tree.root() < 0 || !path)
        return nullptr;
    const DataTree::Node* node = tree.node(u32(tree.root()));
    char copy[DataTree::MaxPathLength + 1];
    StringUtil::format(copy, sizeof(copy), "%s", path);
    char* save = nullptr;
    for (char* part = strtok_r(copy, "/", &save); part && node; part = strtok_r(nullptr, "/", &save))
        node = node->find_child(part);
    return node;
}

bool read_app_config(const char* directory, const char* name_list, DataTree& tree) {
    tree.clear();
    if (!name_list)
        return false;
    char list[ShellSettings::MaxConfigNames * (ShellSettings::MaxConfigNameLength + 1) + 64];
    StringUtil::format(list, sizeof(list), "%s", name_list);
    char* names[ShellSettings::MaxConfigNames];
    u32 count = 0;
    char* save = nullptr;
    for (char* part = strtok_r(list, ",; \t\r\n", &save); part && count < ShellSettings::MaxConfigNames;
         part = strtok_r(nullptr, ",; \t\r\n", &save)) {
        if (std::strlen(part) > ShellSettings::MaxConfigNameLength)
            part[ShellSettings::MaxConfigNameLength] = '\0';
        names[count++] = part;
    }
    // The paths tried, for the warning when none opens.
    char tried[ShellSettings::MaxConfigNames * (sizeof(FilePath) + 4)] = "";
    u32 tried_length = 0;
    for (u32 i = 0; i < count; ++i) {
        FilePath path;
        path.assign_joined(directory && directory[0] ? directory : ".", names[i]);
        FILE* file = std::fopen(path.text(), "rb");
        if (!file) {
            const int n = StringUtil::format(tried + tried_length, u32(sizeof(tried) - tried_length), "%s\"%s\"",
                                             i ? ", " : "", path.text());
            if (n > 0)
                tried_length += u32(n);
            continue;
        }
        static_assert(ShellSettings::MaxConfigBytes <= 65536);
        char* buffer = static_cast<char*>(MemoryManager::alloc(ShellSettings::MaxConfigBytes + 1));
        if (!buffer) {
            std::fclose(file);
            Log::error(Channel, "no memory to read \"%s\"\n", path.text());
            return false;
        }
        std::memset(buffer, 0, ShellSettings::MaxConfigBytes + 1);
        const size_t size = std::fread(buffer, 1, ShellSettings::MaxConfigBytes, file);
        std::fclose(file);
        InMemStream stream(buffer, u32(size));
        DataParser parser;
        const bool parsed = parser.parse(&stream, path.text(), &tree, DataParser::formatDetect);
        MemoryManager::free(buffer);
        return parsed;
    }
    if (count == 0)
        Log::warning(Channel, "no application configuration file is named, starting with the defaults\n");
    else
        Log::warning(Channel, "no application configuration found (looked for %s), starting with the defaults\n",
                     tried);
    return false;
}

void apply_app_config(const DataTree& tree, ShellSettings& settings, u32 desktop_width, u32 desktop_height) {
    apply_application(find_section(tree, "/config/application"), settings);
    apply_video(find_section(tree, "/config/video"), settings, desktop_width, desktop_height);
    apply_debug(find_section(tree, "/config/debug"), settings);
    apply_console(find_section(tree, "/config/console"), settings, desktop_width, desktop_height);
}

f32 draw_period(u32 visualization_fps_limit) {
    return visualization_fps_limit ? 1.0f / f32(visualization_fps_limit) : 0.0f;
}

} // namespace shell
