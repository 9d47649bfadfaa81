// game3d::MessageBoard: the on-screen script log. The script functions "SLog" and "DLog" (one native function
// under two names) compose a line from their arguments with a small printf subset and append it; the board keeps
// the newest 64 lines of at most 123 characters, oldest first, and draws them as grey text at the bottom left of
// the render window through DbgDraw's normal font.
//
// Composing, with n arguments: one argument is the text itself, each "%%" made "%". Otherwise the first argument
// is a format (its first 1,023 characters) scanned for the bare conversions "%X", "%i", "%x", "%u" (a number or a
// boolean as a 32-bit integer, truncated toward zero and saturated, NaN 0; a boolean is 0), "%f" (a number or a
// boolean at single precision) and "%s" (a string), each taking the next argument: the text since the previous
// conversion is kept with the converted value, or dropped with its argument when the conversion is another one or
// the argument has another type. A "%%", or a conversion without an argument, ends the scan; the rest is copied
// with each "%%" made "%". The result holds at most 1,023 bytes. A call whose first argument is no string or number
// (none, nil, a boolean, a table, a function) appends nothing.
//
// Each line keeps the board's colour (0.5, 0.5, 0.5) and a life of 6 seconds. The board's Updatable starts
// disabled, as nothing enables it, so lines stay until 64 newer ones or clear push them out; enabled, update ages
// them, draw fades each by the smooth step of its remaining time and expired lines go. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/CArray.h"

struct lua_State;

namespace game3d {

class MessageBoard : public Updatable {
public:
    static constexpr u32 MaxLines = 64;
    static constexpr u32 MaxLineLength = 123;
    static constexpr u32 BufferSize = 1024;

    struct Line {
        u32 length;
        char text[MaxLineLength + 1];
        f32 red, green, blue;
        f32 time_left; // seconds
        f32 duration;  // seconds
    };

    // The board of the process, created on the first call without lines; it lives to the end of the run.
    static MessageBoard* Instance();
    // Registers "SLog" and "DLog" in the script environment's main state.
    static void register_script_functions();
    // The body of both script functions: composes the call's arguments and appends the line.
    static void on_script_log(lua_State* state);
    // Composes the text of a call with the arguments on the state's stack into out (BufferSize bytes); false when
    // the first argument gives no string.
    static bool compose(lua_State* state, char* out);

    MessageBoard();
    ~MessageBoard() override;
    MessageBoard(const MessageBoard&) = delete;
    MessageBoard& operator=(const MessageBoard&) = delete;

    // Ages the lines by dt milliseconds and drops those whose time has run out.
    void update(f32 dt) override;
    // Draws the lines from y = H - (count x 15 + 40), 15 pixels apart, at x 40; H is the render window's height.
    void draw();
    // Appends the first 123 characters of text as the newest line, dropping the oldest when 64 are held.
    void add_line(const char* text);
    void clear() { _lines.clear(); }

    u32 count() const { return _lines.count(); }
    // Line i, oldest first; null past the end.
    const Line* line(u32 i) const { return i < _lines.count() ? &_lines.data()[i] : nullptr; }

private:
    void remove(u32 i);

    CArray<Line, MaxLines> _lines;
    f32 _red = 0.5f, _green = 0.5f, _blue = 0.5f;
    f32 _duration = 6.0f;
};

} // namespace game3d
