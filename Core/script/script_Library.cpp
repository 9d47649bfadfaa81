// The built-in script library: the log and random natives and the prelude chunks.
#include "Core/script/script_Library.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Random.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptEnvSupport.h"
#include "Core/script/script_ShadowImpl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The prelude texts, embedded from Core/script/prelude/ by the build.
#include "script_Prelude.inc"

namespace script {

namespace {

constexpr u32 LogTextSize = 1024;

// Appends to a fixed buffer, cutting what does not fit; always terminated.
struct Output {
    char* at;
    char* end; // the terminator's place

    void append(const char* text, size_t length) {
        const size_t room = size_t(end - at);
        const size_t n = length < room ? length : room;
        std::memcpy(at, text, n);
        at += n;
        *at = 0;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    // The text with every "%%" written as "%".
    void append_halving(const char* text) {
        for (const char* c = text; *c; ++c) {
            append(c, 1);
            if (c[0] == '%' && c[1] == '%')
                ++c;
        }
    }
};

// The text of the argument at index: a string or number as Lua gives it; anything else is reported as a
// wrong string value and gives "". Copied, cut to the buffer.
void read_text(lua_State* state, int index, char* buffer, u32 size) {
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING) {
        ScriptEnv::Instance()->report_error(state, true);
        Log::error("ScriptStack", "expected string value (%s)\n", lua_typename(state, type));
    }
    size_t length = 0;
    const char* text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tolstring(state, index, &length) : nullptr;
    const size_t n = text ? (length < size - 1 ? length : size - 1) : 0;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// One conversion of the format with its argument; false when the argument has the wrong type or the letter
// is not one of "ixXufs". Each conversion is rebuilt from its letter: no script text is ever a C format.
bool convert(lua_State* state, int index, char letter, Output& out, const char* segment, size_t segment_length) {
    const int type = lua_type(state, index);
    const bool numeric = type == LUA_TNUMBER || type == LUA_TBOOLEAN;
    const f64 number = type == LUA_TNUMBER ? lua_tonumber(state, index) : f64(lua_toboolean(state, index));
    char piece[64];
    switch (letter) {
    case 'i':
        if (!numeric)
            return false;
        std::snprintf(piece, sizeof(piece), "%i", saturate_to_int(number));
        break;
    case 'u':
    case 'x':
    case 'X': {
        if (!numeric)
            return false;
        const u32 value = u32(saturate_to_int(number));
        std::snprintf(piece, sizeof(piece), letter == 'u' ? "%u" : letter == 'x' ? "%x" : "%X", value);
        break;
    }
    case 'f':
        if (!numeric)
            return false;
        std::snprintf(piece, sizeof(piece), "%f", f64(f32(number)));
        break;
    case 's':
        if (type != LUA_TSTRING)
            return false;
        out.append(segment, segment_length);
        out.append(lua_tostring(state, index));
        return true;
    default:
        return false;
    }
    out.append(segment, segment_length);
    out.append(piece);
    return true;
}

int native_log(lua_State* state) {
    if (lua_gettop(state) == 0)
        return 0;
    char text[LogTextSize];
    format_log_text(state, 1, text, sizeof(text));
    lua_settop(state, 0);
    Log::print("%s", text);
    return 0;
}

// Note, Warning and Error: an entry of the level under the channel, then the text as Log prints it. With
// one argument the text goes under the environment's channel; with none there is nothing to print, which is
// reported. Whatever a script passes, the program goes on.
template <void (*Start)(const char*, const char*, ...), int Stack> int native_message(lua_State* state) {
    const int count = lua_gettop(state);
    if (count == 0) {
        Log::error(Channel, "%s without a text, nothing logged\n",
                   Stack == 0   ? "Note"
                   : Stack == 1 ? "Warning"
                                : "Error");
        return 0;
    }
    char channel[64];
    if (count >= 2)
        read_text(state, 1, channel, sizeof(channel));
    else
        std::snprintf(channel, sizeof(channel), "%s", Channel);
    char text[LogTextSize];
    format_log_text(state, count >= 2 ? 2 : 1, text, sizeof(text));
    lua_settop(state, 0);
    Start(channel, "%s", "");
    Log::print("%s", text);
    if (Stack > 0) {
        Log::print("  call-stack:\n");
        ScriptEnv::Instance()->report_error(state, Stack > 1);
    }
    return 0;
}

// ---- random numbers, time and null tests ----

// The next argument as a number; a wrong type goes to the assertion handler.
f64 pop_asserted_number(Args& args) {
    ASSERT_MSG(args.type() == LUA_TNUMBER, "expected numeric value");
    return args.pop_number_quiet();
}

// In [0, 1]: the C library's generator cut to the 15 bits the formulas assume.
f32 unit_rand() {
    return f32(std::rand() & 0x7FFF) / 32767.0f;
}

int native_random(lua_State* state) {
    Args args(state, argsAtLeast2);
    const f32 b = f32(pop_asserted_number(args));
    const f32 a = f32(pop_asserted_number(args));
    return push_number(state, a + (b - a) * unit_rand());
}

RandomLEcuyer& lecuyer() {
    static RandomLEcuyer generator;
    static bool seeded = false;
    if (!seeded) {
        generator.seed(777);
        seeded = true;
    }
    return generator;
}

int native_random_int(lua_State* state) {
    Args args(state, argsAtLeast2);
    const f64 b = pop_asserted_number(args);
    const i32 i = saturate_to_int(pop_asserted_number(args));
    const f64 u = lecuyer().next();
    return push_number(state, f64(i) + f64(saturate_to_int(u * (b - f64(i) + 1.0))));
}

int native_random_deviation(lua_State* state) {
    Args args(state, argsAtLeast2);
    const f32 d = f32(std::fabs(pop_asserted_number(args)));
    const f32 a = f32(pop_asserted_number(args));
    return push_number(state, a - d + 2.0f * d * unit_rand());
}

int native_random_dice1(lua_State* state) {
    static RandomTinyMT generator;
    Args args(state, argsAtLeast1);
    return push_bool(state, generator.chance(f32(pop_asserted_number(args))));
}

int native_cur_time(lua_State* state) {
    return push_number(state, f64(Core::Instance()->time()));
}

int native_is_null_ptr(lua_State* state) {
    Args args(state, argsAtLeast1);
    ASSERT_MSG(args.type() == LUA_TLIGHTUSERDATA, "expected light userdata");
    return push_bool(state, args.left() == 0 || lua_touserdata(state, args.left()) == nullptr);
}

} // namespace

void format_log_text(lua_State* state, int first, char* out, u32 size) {
    if (!out || size == 0)
        return;
    Output o{out, out + size - 1};
    out[0] = 0;
    const int top = lua_gettop(state);
    if (top < first)
        return;
    char format[LogTextSize];
    read_text(state, first, format, sizeof(format));
    if (top == first) {
        o.append(format);
        return;
    }
    int arg = first + 1;
    for (const char* at = format;;) {
        const char* percent = std::strchr(at, '%');
        if (!percent) {
            o.append(at);
            return;
        }
        const char letter = percent[1];
        if (letter == 0 || letter == '%') {
            o.append_halving(at);
            return;
        }
        if (arg > top) {
            o.append(at);
            return;
        }
        convert(state, arg++, letter, o, at, size_t(percent - at));
        at = percent + 2;
    }
}

void register_log_functions(ScriptEnv& env) {
    env.register_global_function("Log", &native_log);
    env.register_global_function("Note", &native_message<&Log::note, 0>);
    env.register_global_function("Warning", &native_message<&Log::warning, 1>);
    env.register_global_function("Error", &native_message<&Log::error, 2>);
}

void run_prelude(ScriptEnv& env) {
    env.exec_expression(PreludeEnv, "ScriptEnv shadow creating", 0);
    env.register_global_function("IsNullPtr", &native_is_null_ptr);
    env.exec_expression(PreludeLanguage, "language helpers creating", 0);
    env.exec_expression("InvalidIndex = -1\nInvalidHash  = 0\n", "expression", 0);
    env.exec_expression(PreludeBasetypes, "basetype helpers creating", 0);
    env.exec_expression(PreludeVector3f, "Vector3f", 0);
    env.exec_expression(PreludeColor4f, "Color4f", 0);
}

void register_random_functions(ScriptEnv& env) {
    env.register_global_function("Random", &native_random);
    env.register_global_function("RandomInt", &native_random_int);
    env.register_global_function("RandomDeviation", &native_random_deviation);
    env.register_global_function("RandomDice1", &native_random_dice1);
    env.register_global_function("CurTime", &native_cur_time);
}

} // namespace script
