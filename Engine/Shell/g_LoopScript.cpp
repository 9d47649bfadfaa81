#include "Engine/Shell/g_LoopScript.h"

#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_MainWindow.h"
#include "Engine/Shell/g_Shell.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/win32/win32_Support.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* Channel = "LoopScript";
constexpr const char* FrameStepVariable = "TARVOS_FRAME_STEP";
constexpr const char* CaptureDirVariable = "TARVOS_CAPTURE_DIR";
constexpr u32 MaxStepMs = 1000;
constexpr u32 MaxScriptSize = 1u << 20;
constexpr u32 LineSize = 256;

bool read_number(const char* text, i64 low, i64 high, i64& value) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (!end || *end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Splits a line into at most 6 words; the count.
u32 split_words(char* line, char* words[6]) {
    u32 count = 0;
    for (char* p = line; *p && count < 6;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        words[count++] = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        if (*p)
            *p++ = 0;
    }
    return count;
}

bool parse_down(const char* word, bool& down) {
    if (std::strcmp(word, "down") == 0)
        down = true;
    else if (std::strcmp(word, "up") == 0)
        down = false;
    else
        return false;
    return true;
}

bool parse_event(char* words[6], u32 count, shell::ScriptEvent& e) {
    using shell::ScriptEvent;
    i64 frame = 0;
    if (count < 2 || !read_number(words[0], 0, 0xFFFFFFF0ll, frame))
        return false;
    e.frame = u32(frame);
    const char* what = words[1];
    if (std::strcmp(what, "quit") == 0 && count == 2) {
        e.kind = ScriptEvent::eventQuit;
        return true;
    }
    if (std::strcmp(what, "capture") == 0 && count == 3) {
        // A name, never a path: letters, digits, '-' and '_'.
        const char* name = words[2];
        const size_t length = std::strlen(name);
        if (length == 0 || length >= ScriptEvent::NameSize)
            return false;
        for (const char* p = name; *p; ++p)
            if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                  *p == '_'))
                return false;
        e.kind = ScriptEvent::eventCapture;
        StringUtil::format(e.name, sizeof(e.name), "%s", name);
        return true;
    }
    if (std::strcmp(what, "key") == 0 && (count == 4 || count == 5)) {
        // SDL's names of two words ("Left Ctrl") come as two words.
        char key_name[ScriptEvent::NameSize];
        StringUtil::format(key_name, sizeof(key_name), count == 5 ? "%s %s" : "%s", words[3],
                           count == 5 ? words[4] : "");
        e.kind = ScriptEvent::eventKey;
        const SDL_Scancode scancode = SDL_GetScancodeFromName(key_name);
        if (!parse_down(words[2], e.down) || scancode == SDL_SCANCODE_UNKNOWN)
            return false;
        e.code = i32(scancode);
        return true;
    }
    if (std::strcmp(what, "mouse") == 0 && count == 5 && std::strcmp(words[2], "move") == 0) {
        i64 x = 0, y = 0;
        if (!read_number(words[3], 0, 32767, x) || !read_number(words[4], 0, 32767, y))
            return false;
        e.kind = ScriptEvent::eventMouseMove;
        e.x = i32(x);
        e.y = i32(y);
        return true;
    }
    if (std::strcmp(what, "mouse") == 0 && count == 4) {
        e.kind = ScriptEvent::eventMouseButton;
        if (!parse_down(words[2], e.down))
            return false;
        if (std::strcmp(words[3], "left") == 0)
            e.code = SDL_BUTTON_LEFT;
        else if (std::strcmp(words[3], "right") == 0)
            e.code = SDL_BUTTON_RIGHT;
        else if (std::strcmp(words[3], "middle") == 0)
            e.code = SDL_BUTTON_MIDDLE;
        else
            return false;
        return true;
    }
    if (std::strcmp(what, "pad") == 0 && count == 5 && std::strcmp(words[2], "axis") == 0) {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(words[3]);
        i64 value = 0;
        if (axis == SDL_CONTROLLER_AXIS_INVALID || !read_number(words[4], -32768, 32767, value))
            return false;
        e.kind = ScriptEvent::eventPadAxis;
        e.code = i32(axis);
        e.x = i32(value);
        return true;
    }
    if (std::strcmp(what, "pad") == 0 && count == 4) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(words[3]);
        if (!parse_down(words[2], e.down) || button == SDL_CONTROLLER_BUTTON_INVALID)
            return false;
        e.kind = ScriptEvent::eventPadButton;
        e.code = i32(button);
        return true;
    }
    return false;
}

} // namespace

namespace shell {

u32 fixed_frame_step() {
    const char* value = std::getenv(FrameStepVariable);
    if (!value || !*value)
        return 0;
    i64 step = 0;
    if (!read_number(value, 1, MaxStepMs, step)) {
        Log::error(Channel, "%s=\"%s\" is not a step of 1 to %u ms, the real clock runs\n", FrameStepVariable, value,
                   MaxStepMs);
        return 0;
    }
    Log::note(Channel, "fixed frame step of %u ms\n", u32(step));
    return u32(step);
}

bool parse_loop_script(const char* text, Array<ScriptEvent>& events) {
    events.clear();
    bool good = true;
    u32 number = 0;
    for (const char* p = text ? text : ""; *p;) {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        ++number;
        char line[LineSize] = {};
        if (length >= LineSize) {
            Log::error(Channel, "line %u is longer than %u characters, skipped\n", number, LineSize - 1);
            good = false;
        } else {
            std::memcpy(line, p, length);
            if (char* comment = std::strchr(line, '#'))
                *comment = 0;
            for (char* c = line; *c; ++c)
                if (*c == '\r')
                    *c = ' ';
            char* words[6] = {};
            const u32 count = split_words(line, words);
            ScriptEvent e;
            if (count > 0 && !parse_event(words, count, e)) {
                Log::error(Channel, "line %u does not parse, skipped\n", number);
                good = false;
            } else if (count > 0) {
                events.push_back(e);
            }
        }
        p = end ? end + 1 : p + length;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return good;
}

ScriptedMessagePump::ScriptedMessagePump(MessagePump& inner, ShellState& state)
    : _inner(inner), _state(state), _events(MemoryManager::default_allocator()) {
    const char* dir = std::getenv(CaptureDirVariable);
    if (dir && *dir)
        StringUtil::format(_capture_dir, sizeof(_capture_dir), "%s", dir);
}

// A plugged-in virtual pad stays until SDL's video and controllers close down with the program.
ScriptedMessagePump::~ScriptedMessagePump() = default;

bool ScriptedMessagePump::load(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        Log::error(Channel, "the input script \"%s\" cannot be read, no events are sent\n", path ? path : "");
        return false;
    }
    char* text = static_cast<char*>(std::calloc(MaxScriptSize + 1, 1));
    const size_t size = text ? std::fread(text, 1, MaxScriptSize + 1, file) : 0;
    std::fclose(file);
    if (!text || size > MaxScriptSize) {
        Log::error(Channel, "the input script \"%s\" is larger than %u bytes, no events are sent\n", path,
                   MaxScriptSize);
        std::free(text);
        return false;
    }
    Array<ScriptEvent> events(MemoryManager::default_allocator());
    const bool good = parse_loop_script(text, events);
    std::free(text);
    Log::note(Channel, "%u events from \"%s\"\n", events.count(), path);
    set_events(static_cast<Array<ScriptEvent>&&>(events));
    return good;
}

void ScriptedMessagePump::set_events(Array<ScriptEvent>&& events) {
    _events = static_cast<Array<ScriptEvent>&&>(events);
    _next = 0;
    attach_pad_if_needed();
}

void ScriptedMessagePump::attach_pad_if_needed() {
    if (_pad_index >= 0)
        return;
    bool wanted = false;
    for (const ScriptEvent& e : _events)
        wanted = wanted || e.kind == ScriptEvent::eventPadButton || e.kind == ScriptEvent::eventPadAxis;
    if (!wanted)
        return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::error(Channel, "no game controllers for the script's pad: %s\n", SDL_GetError());
        return;
    }
    // A neutral name keeps SDL's own mapping of virtual pads.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "Scripted Pad";
    _pad_index = SDL_JoystickAttachVirtualEx(&desc);
    if (_pad_index < 0) {
        Log::error(Channel, "the script's pad cannot be plugged in: %s\n", SDL_GetError());
        return;
    }
    _pad_instance = SDL_JoystickGetDeviceInstanceID(_pad_index);
    Log::note(Channel, "the script's pad is plugged in\n");
}

MessagePump::Result ScriptedMessagePump::pump() {
    const Result inner = _inner.pump();
    if (inner != pumpIdle || _next >= _events.count())
        return inner;
    const Application* app = _state.application;
    if (!_state.initialized || !app || !app->is_active() || _events[_next].frame > _state.frame_counter)
        return inner;
    while (_next < _events.count() && _events[_next].frame <= _state.frame_counter)
        send(_events[_next++]);
    return pumpDispatched;
}

void ScriptedMessagePump::wait(f64 ms) {
    // A due event is sent at the next pass, not after a wait.
    if (_next < _events.count() && _events[_next].frame <= _state.frame_counter)
        return;
    _inner.wait(ms);
}

void ScriptedMessagePump::send(const ScriptEvent& e) {
    SDL_Window* window = win32::sdl_window(window_state().main_window);
    const Uint32 window_id = window ? SDL_GetWindowID(window) : 0;
    SDL_Event event{};
    switch (e.kind) {
    case ScriptEvent::eventKey:
        event.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window_id;
        event.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_Scancode(e.code);
        event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(e.code));
        break;
    case ScriptEvent::eventMouseMove:
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window_id;
        event.motion.state = _mouse_buttons;
        event.motion.x = e.x;
        event.motion.y = e.y;
        event.motion.xrel = e.x - _mouse_x;
        event.motion.yrel = e.y - _mouse_y;
        _mouse_x = e.x;
        _mouse_y = e.y;
        break;
    case ScriptEvent::eventMouseButton:
        event.type = e.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window_id;
        event.button.button = Uint8(e.code);
        event.button.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = _mouse_x;
        event.button.y = _mouse_y;
        if (e.down)
            _mouse_buttons |= SDL_BUTTON(e.code);
        else
            _mouse_buttons &= ~u32(SDL_BUTTON(e.code));
        break;
    case ScriptEvent::eventPadButton:
        if (_pad_instance < 0)
            return;
        event.type = e.down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = _pad_instance;
        event.cbutton.button = Uint8(e.code);
        event.cbutton.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        break;
    case ScriptEvent::eventPadAxis:
        if (_pad_instance < 0)
            return;
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = _pad_instance;
        event.caxis.axis = Uint8(e.code);
        event.caxis.value = Sint16(e.x);
        break;
    case ScriptEvent::eventCapture: {
        char path[sizeof(_capture_dir) + ScriptEvent::NameSize + 8] = {};
        StringUtil::format(path, sizeof(path), "%s/%s.png", _capture_dir, e.name);
        d3d9::request_frame_capture(path);
        return;
    }
    case ScriptEvent::eventQuit:
        Log::note(Channel, "frame %u: the script closes the main window\n", e.frame);
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window_id;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    }
    if (SDL_PushEvent(&event) < 0)
        Log::error(Channel, "frame %u: the event cannot be queued: %s\n", e.frame, SDL_GetError());
}

} // namespace shell
