#include "Engine/DebugDraw/dbg_MessageBoard.h"

#include "Core/app/Core.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/DebugDraw/dbg_Draw.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

namespace game3d {
namespace {

// The bytes of the composition, cut at the buffer's end (one byte kept for the terminator).
class Output {
public:
    explicit Output(char* buffer) : _buffer(buffer) { _buffer[0] = 0; }

    // The text of [from, to) with each "%%" made "%".
    void append_unescaped(const char* from, const char* to) {
        for (const char* p = from; p < to; ++p) {
            append(*p);
            if (p[0] == '%' && p + 1 < to && p[1] == '%')
                ++p;
        }
    }
    // The segment formatted with one value; vsnprintf stops at the buffer's end.
    template <class V> void append_formatted(const char* segment, V value) {
        const u32 room = MessageBoard::BufferSize - _used;
        const int written = std::snprintf(_buffer + _used, room, segment, value);
        if (written > 0)
            _used += u32(written) < room ? u32(written) : room - 1;
    }

private:
    void append(char c) {
        if (_used + 1 < MessageBoard::BufferSize) {
            _buffer[_used++] = c;
            _buffer[_used] = 0;
        }
    }

    char* _buffer;
    u32 _used = 0;
};

int script_log(lua_State* state) {
    MessageBoard::on_script_log(state);
    return 0;
}

} // namespace

MessageBoard* MessageBoard::Instance() {
    static MessageBoard* board = new MessageBoard();
    return board;
}

void MessageBoard::register_script_functions() {
    ScriptEnv* env = ScriptEnv::Instance();
    env->register_global_function("SLog", &script_log);
    env->register_global_function("DLog", &script_log);
}

MessageBoard::MessageBoard() = default;
MessageBoard::~MessageBoard() = default;

bool MessageBoard::compose(lua_State* state, char* out) {
    Output output(out);
    const int n = lua_gettop(state);
    const char* first = n >= 1 ? lua_tostring(state, 1) : nullptr;
    if (!first)
        return false;
    if (n == 1) {
        output.append_unescaped(first, first + std::strlen(first));
        return true;
    }
    char format[BufferSize];
    std::strncpy(format, first, BufferSize - 1);
    format[BufferSize - 1] = 0;
    const char* end = format + std::strlen(format);
    char* s = format;
    int i = 2;
    for (;;) {
        char* percent = std::strchr(s, '%');
        if (!percent || i > n || percent[1] == '%' || percent[1] == 0)
            break;
        char* after = percent + 2;
        const char c = percent[1];
        const int type = lua_type(state, i);
        // The segment ends with its conversion: no other "%" lies in it.
        const char kept = *after;
        *after = 0;
        const bool numeric = type == LUA_TNUMBER || type == LUA_TBOOLEAN;
        if ((c == 'X' || c == 'i' || c == 'x' || c == 'u') && numeric)
            output.append_formatted(s, script::saturate_to_int(lua_tonumber(state, i)));
        else if (c == 'f' && numeric)
            output.append_formatted(s, double(f32(lua_tonumber(state, i))));
        else if (c == 's' && type == LUA_TSTRING)
            output.append_formatted(s, lua_tostring(state, i));
        *after = kept;
        s = after;
        ++i;
    }
    output.append_unescaped(s, end);
    return true;
}

void MessageBoard::on_script_log(lua_State* state) {
    char text[BufferSize];
    if (state && compose(state, text))
        Instance()->add_line(text);
}

void MessageBoard::add_line(const char* text) {
    if (_lines.count() == MaxLines)
        remove(0);
    Line line{};
    const size_t length = std::strlen(text ? text : "");
    line.length = u32(length < MaxLineLength ? length : MaxLineLength);
    std::memcpy(line.text, text ? text : "", line.length);
    line.text[line.length] = 0;
    line.red = _red, line.green = _green, line.blue = _blue;
    line.time_left = line.duration = _duration;
    _lines.push_back(line);
}

void MessageBoard::remove(u32 i) {
    const u32 count = _lines.count();
    if (i >= count)
        return;
    Line* lines = _lines.data();
    std::memmove(lines + i, lines + i + 1, (count - i - 1) * sizeof(Line));
    _lines.set_count(count - 1);
}

void MessageBoard::update(f32 dt) {
    for (u32 i = 0; i < _lines.count();) {
        Line& line = _lines[i];
        line.time_left -= 0.001f * dt;
        if (line.time_left < 1e-6f)
            remove(i);
        else
            ++i;
    }
}

void MessageBoard::draw() {
    DbgDraw::select_normal_font();
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    i32 y = i32(height) - i32(_lines.count() * 15 + 40);
    for (const Line& line : _lines) {
        const f32 f = line.duration != 0.0f ? line.time_left / line.duration : 0.0f;
        f32 a = f * f * (3.0f - 2.0f * f);
        if (a <= -0.001f)
            a = 0.0f;
        else if (a - 1.0f >= 0.001f)
            a = 1.0f;
        auto byte = [](f32 v) { return u32(i32(v * 255.0f)) & 0xFFu; };
        const u32 colour = byte(a) << 24 | byte(line.red) << 16 | byte(line.green) << 8 | byte(line.blue);
        DbgDraw::text(40, y, colour, "%s", line.text);
        y += 15;
    }
}

} // namespace game3d
