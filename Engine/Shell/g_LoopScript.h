// The main loop's test-only switches, read from the environment at the loop's start: a fixed frame step and a
// script of input events, captures and quit, so that a run of the whole program can be replayed headless.
//
// TARVOS_FRAME_STEP=<ms>: every reading of the loop's clock gains that many whole milliseconds (1 to 1000), so each
// update step is one step of that length however long it really took; the loop then runs as fast as it can.
//
// TARVOS_INPUT_SCRIPT=<file>: a script of frame-numbered events, one a line, "#" starting a comment:
//     <frame> key down|up <SDL key name>            ("Return", "Escape", "W", "Space", "Left", "Left Ctrl" ...)
//     <frame> mouse move <x> <y>                    (client pixels of the main window)
//     <frame> mouse down|up left|right|middle
//     <frame> pad down|up <SDL controller button>   ("a", "b", "start", "dpup" ...)
//     <frame> pad axis <SDL controller axis> <value> ("leftx", "lefty", "triggerright" ..., -32768 to 32767)
//     <frame> capture <name>                        (the frame that step draws, as <name>.png)
//     <frame> quit                                  (the main window is closed, as its user would)
// The frames are the loop's update steps (ShellState::frame_counter): an event of frame N enters SDL's event queue
// once N steps have run, before the step N runs, and reaches the game through the window messages and input
// devices as a player's input does; nothing past the windows layer knows it is scripted. A script with pad events
// plugs in a virtual game controller before the input devices start. Lines out of frame order are sorted by frame,
// keeping their order within a frame. A line that does not parse is logged with its number and skipped; a script
// that cannot be read is logged and no event is sent.
//
// TARVOS_CAPTURE_DIR=<folder>: where the captures go (the working folder when unset); each is written by the
// Direct3D 9 stand-in's OpenGL backend at the next present (request_frame_capture).
//
// Messages go to the channel "LoopScript". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Engine/Shell/g_MainLoop.h"

struct ShellState;

namespace shell {

// The loop's clock when TARVOS_FRAME_STEP is set: step_ms for every reading.
class FixedStepClock : public LoopClock {
public:
    explicit FixedStepClock(u32 step_ms) : _step_ms(step_ms) {}
    f64 tick_ms() override { return f64(_step_ms); }

private:
    u32 _step_ms;
};

// The fixed step TARVOS_FRAME_STEP names, 0 when unset; a value outside 1 to 1000 is logged and gives 0.
u32 fixed_frame_step();

// One line of the script.
struct ScriptEvent {
    enum Kind : u8 {
        eventKey,
        eventMouseMove,
        eventMouseButton,
        eventPadButton,
        eventPadAxis,
        eventCapture,
        eventQuit,
    };
    static constexpr u32 NameSize = 64;

    u32 frame = 0;
    Kind kind = eventKey;
    bool down = false;
    // The key code, mouse button, controller button or axis.
    i32 code = 0;
    // The mouse position, or the axis value in x.
    i32 x = 0;
    i32 y = 0;
    char name[NameSize] = {};
};

// Parses the script's text (see above) into events in frame order; false when any line was skipped (each is
// logged), the good lines still given.
bool parse_loop_script(const char* text, Array<ScriptEvent>& events);

// The loop's message source when TARVOS_INPUT_SCRIPT is set: the inner source's messages, and once the inner source
// is idle, the events of the next frame pushed into SDL's queue (pumpDispatched, so that the loop pumps them before
// it steps).
class ScriptedMessagePump : public MessagePump {
public:
    ScriptedMessagePump(MessagePump& inner, ShellState& state);
    ~ScriptedMessagePump() override;

    // Reads the script file; false (logged) when it cannot be read or a line is skipped.
    bool load(const char* path);
    // Takes the events instead of a file.
    void set_events(Array<ScriptEvent>&& events);

    Result pump() override;
    void sleep(u32 ms) override { _inner.sleep(ms); }
    void wait(f64 ms) override;

    // The events not yet sent.
    u32 pending() const { return _events.count() - _next; }

private:
    void attach_pad_if_needed();
    void send(const ScriptEvent& event);

    MessagePump& _inner;
    ShellState& _state;
    Array<ScriptEvent> _events;
    u32 _next = 0;
    i32 _mouse_x = 0;
    i32 _mouse_y = 0;
    u32 _mouse_buttons = 0;
    i32 _pad_index = -1;
    i32 _pad_instance = -1;
    char _capture_dir[512] = ".";
};

} // namespace shell
