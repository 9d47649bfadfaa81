// The script-thread table, its per-frame pass and the script class ScriptThread.
#include "Core/script/script_ScriptThread.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/math/Math.h"
#include "Core/script/script_ScriptDebugger.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptFunction.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <lua.hpp>

namespace {

constexpr const char* Channel = "ScriptThread";
constexpr u32 DumpLineSize = 508; // 507 characters
constexpr f32 ResumeThreshold = 1e-6f;

ScriptThread* s_table = nullptr;
u32 s_counter = 0;
i32 s_current_id = ScriptThread::InvalidId;
bool s_class_created = false;
i32 s_total_counter = -1;
i32 s_alive_counter = -1;
i32 s_active_counter = -1;
StopWatch s_watch;

// A record for each id, or null: unknown ids and -1 name no thread.
ScriptThread* find_record(i32 id) {
    if (!s_table || id == ScriptThread::InvalidId)
        return nullptr;
    for (u32 i = 0; i < ScriptThread::TableSize; ++i)
        if (s_table[i].id() == id)
            return &s_table[i];
    return nullptr;
}

// Ids reach scripts as unsigned 32-bit numbers. A script number comes back through a 64-bit integer, so
// 4294967295 gives -1 and a number outside that range (or NaN) names no thread.
i32 id_from_script(f64 value) {
    if (!(value > -9.2e18 && value < 9.2e18))
        return ScriptThread::InvalidId;
    return i32(u32(u64(i64(value))));
}

f64 id_to_script(i32 id) {
    return f64(u32(id));
}

// At most size - 1 characters, terminated.
void copy_text(char* dst, u32 size, const char* src) {
    const size_t length = src ? std::strlen(src) : 0;
    const size_t n = length < size - 1 ? length : size - 1;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Appends to a fixed line, cutting what does not fit.
struct Line {
    char text[DumpLineSize] = {};
    u32 length = 0;

    void append(const char* s) {
        while (*s && length + 1 < DumpLineSize)
            text[length++] = *s++;
        text[length] = 0;
    }
};

} // namespace

// ---- the arguments ----

namespace {

ScriptThreadArgs::Entry* next_entry(ScriptThreadArgs& args, const char* name, u32 kind) {
    if (args.count >= ScriptThreadArgs::MaxCount)
        return nullptr;
    ScriptThreadArgs::Entry& e = args.entries[args.count++];
    e.name = name;
    e.kind = kind;
    std::memset(&e.value, 0, sizeof(e.value));
    return &e;
}

} // namespace

bool ScriptThreadArgs::add_number(const char* name, f64 value) {
    Entry* e = next_entry(*this, name, kindNumber);
    return e ? (e->value.number = value, true) : false;
}

bool ScriptThreadArgs::add_bool(const char* name, bool value) {
    Entry* e = next_entry(*this, name, kindBool);
    return e ? (e->value.boolean = value ? 1 : 0, true) : false;
}

bool ScriptThreadArgs::add_string(const char* name, const char* value) {
    Entry* e = next_entry(*this, name, kindString);
    return e ? (copy_text(e->value.text, ValueSize, value), true) : false;
}

// ---- the table ----

ScriptThread::ScriptThread() {
    static bool registered = false;
    register_once(&type_info(), registered);
}

void ScriptThread::initialize() {
    if (!s_class_created) {
        s_class_created = true;
        ScriptableBase::create_shadow(type_info());
    }
    delete[] s_table;
    s_table = new ScriptThread[TableSize];
    if (!s_table)
        Log::error(Channel, "no memory for the thread table\n");
    if (s_total_counter < 0) {
        s_total_counter = FrameStats::register_counter("script'thread-total-count", "total", -1);
        s_alive_counter = FrameStats::register_counter("script'thread-alive-count", "alive", -1);
        s_active_counter = FrameStats::register_counter("script'thread-active-count", "total", -1);
    }
    ScriptDebugger::register_thread_requests();
}

void ScriptThread::shutdown() {
    if (s_table)
        for (u32 i = 0; i < TableSize; ++i) {
            ScriptThread& t = s_table[i];
            t._state = stateFinished;
            t._id = InvalidId;
            t._function = -1;
            t._context = nullptr;
        }
    delete[] s_table;
    s_table = nullptr;
    s_current_id = InvalidId;
}

ScriptThread* ScriptThread::at(u32 index) {
    return s_table && index < TableSize ? &s_table[index] : nullptr;
}

ScriptThread* ScriptThread::find_live(i32 id) {
    ScriptThread* t = find_record(id);
    return t && t->_context && t->_state != stateFinished ? t : nullptr;
}

i32 ScriptThread::current_id() {
    return s_current_id;
}

i32 ScriptThread::create(const char* function_name, const ScriptThreadArgs* args) {
    if (!s_table)
        return InvalidId;
    ScriptThread* slot = nullptr;
    for (u32 i = 0; i < TableSize && !slot; ++i)
        if (s_table[i]._state == stateFree || s_table[i]._state == stateFinished)
            slot = &s_table[i];
    if (!slot)
        return InvalidId;
    ScriptEnv* env = ScriptEnv::Instance();
    const i32 function = env->register_function(function_name, nullptr);
    if (function < 0)
        return InvalidId;
    lua_State* context = env->create_thread_state();
    if (!context) {
        Log::error(Channel, "failed to create new thread\n");
        return InvalidId;
    }
    slot->_name = function_name;
    slot->_flags = 0;
    slot->_function = function;
    slot->_context = context;
    slot->_state = stateWaiting;
    // -1 names no thread: the counter skips it (and 0) when it wraps.
    s_counter = s_counter + 1 == u32(InvalidId) ? 1 : s_counter + 1;
    slot->_id = i32(s_counter);
    slot->_wait = 0.0f;
    slot->_args = args ? *args : ScriptThreadArgs{};
    if (slot->_args.count > ScriptThreadArgs::MaxCount)
        slot->_args.count = ScriptThreadArgs::MaxCount;
    return slot->_id;
}

bool ScriptThread::stop(i32 id) {
    ScriptThread* t = find_record(id);
    if (!t)
        return false;
    if (t->_state != stateFinished)
        t->_state = stateStopRequested;
    return true;
}

void ScriptThread::hold_all_but(i32 id) {
    if (s_table)
        for (u32 i = 0; i < TableSize; ++i)
            if (s_table[i]._id != id)
                s_table[i]._flags |= flagHeld;
}

void ScriptThread::release_all() {
    if (s_table)
        for (u32 i = 0; i < TableSize; ++i)
            s_table[i]._flags &= u8(~flagHeld);
}

// ---- running ----

void ScriptThread::finish(bool clear_id) {
    // The coroutine and the thread's TerminateCoroutine entry go with it, so that finished threads hold no
    // script memory.
    if (_context) {
        ScriptEnv::Instance()->release_thread_state(_context);
        ScriptFunction::forget_thread(u32(_id));
    }
    _context = nullptr;
    _function = -1;
    _state = stateFinished;
    if (clear_id)
        _id = InvalidId;
}

void ScriptThread::push_args(ScriptFunction& call) const {
    call.push_number(id_to_script(_id));
    for (u32 i = 0; i < _args.count && i < ScriptThreadArgs::MaxCount; ++i) {
        const ScriptThreadArgs::Entry& e = _args.entries[i];
        if (e.kind == ScriptThreadArgs::kindNumber) {
            call.push_number(e.value.number);
        } else if (e.kind == ScriptThreadArgs::kindBool) {
            call.push_bool(e.value.boolean != 0);
        } else if (e.kind == ScriptThreadArgs::kindString) {
            char text[ScriptThreadArgs::ValueSize];
            std::memcpy(text, e.value.text, sizeof(text));
            text[sizeof(text) - 1] = 0;
            call.push_string(text);
        }
    }
}

f32 ScriptThread::resume(ScriptThread& t, f32 dt) {
    if (!ASSERT_MSG(t.is_alive(), "_is_alive()"))
        return 0.0f;
    t._wait -= dt;
    if (!(t._wait < ResumeThreshold) || (t._flags & flagHeld))
        return 0.0f;
    if (!ASSERT_MSG(t._context, "_context")) {
        t.finish(false);
        return 0.0f;
    }
    ScriptEnv* env = ScriptEnv::Instance();
    s_current_id = t._id;
    env->set_current_state(t._context);
    ScriptFunction call;
    bool alive = t._function >= 0 && env->get_function(call, u32(t._function), t._context);
    f32 elapsed = 0.0f;
    if (alive) {
        t._state = stateRunning;
        s_watch.start();
        t.push_args(call);
        alive = call.resume(u32(t._id));
        s_watch.stop();
        elapsed = f32(s_watch.elapsed_ms());
    }
    env->restore_main_state();
    s_current_id = InvalidId;
    // A failed or finished coroutine is released at once; the record keeps its id until its slot is reused.
    if (!alive || call.finished())
        t.finish(false);
    return elapsed;
}

void ScriptThread::terminate() {
    _state = stateStopRequested;
    ScriptEnv* env = ScriptEnv::Instance();
    if (ASSERT_MSG(_context, "_context") && _function >= 0) {
        env->set_current_state(_context);
        ScriptFunction call;
        if (env->get_function(call, u32(_function), _context)) {
            _state = stateRunning;
            call.push_number(id_to_script(_id));
            call.terminate(u32(_id));
        }
        env->restore_main_state();
    }
    finish(true);
}

void ScriptThread::terminate_all() {
    if (!s_table)
        return;
    for (u32 i = 0; i < TableSize; ++i) {
        ScriptThread& t = s_table[i];
        if (t._state != stateFree && t._state != stateFinished && t._state != stateStopRequested && t._id != InvalidId)
            t.terminate();
    }
}

void ScriptThread::update_all(f32 dt) {
    s_current_id = InvalidId;
    if (!s_table)
        return;
    u32 alive = 0, active = 0;
    for (u32 i = 0; i < TableSize; ++i) {
        ScriptThread& t = s_table[i];
        if (t._state == stateStopRequested) {
            t.terminate();
        } else if (t._state != stateFree && t._id != InvalidId && !(t._flags & flagFrozen)) {
            ++alive;
            if (t._state != stateFinished) {
                resume(t, dt);
                if (t._state == stateWaiting || t._state == stateRunning)
                    ++active;
            }
        }
    }
    if (s_total_counter >= 0) {
        FrameStats::set(u32(s_total_counter), TableSize, 0);
        FrameStats::set(u32(s_alive_counter), alive, 0);
        FrameStats::set(u32(s_active_counter), active, 0);
    }
    s_current_id = InvalidId;
}

// ---- statistics ----

void ScriptThread::dump() {
    u32 alive = 0, active = 0;
    Line line;
    for (u32 i = 0; s_table && i < TableSize; ++i) {
        const ScriptThread& t = s_table[i];
        if (t._state == stateFree || t._state == stateStopRequested)
            continue;
        if (t._id != InvalidId)
            ++alive;
        if (t._state != stateWaiting && t._state != stateRunning)
            continue;
        ++active;
        line.append(t._name.text());
        line.append("(");
        for (u32 a = 0; a < t._args.count && a < ScriptThreadArgs::MaxCount; ++a) {
            const ScriptThreadArgs::Entry& e = t._args.entries[a];
            if (a)
                line.append(",");
            line.append(e.name.text());
            line.append("=");
            char number[StringUtil::NumberTextSize];
            char text[ScriptThreadArgs::ValueSize];
            switch (e.kind) {
            case ScriptThreadArgs::kindNumber:
                line.append(StringUtil::format_float(number, f32(e.value.number)));
                break;
            case ScriptThreadArgs::kindBool:
                line.append(e.value.boolean ? "true" : "false");
                break;
            case ScriptThreadArgs::kindString:
                std::memcpy(text, e.value.text, sizeof(text));
                text[sizeof(text) - 1] = 0;
                line.append("\"");
                line.append(text);
                line.append("\"");
                break;
            default:
                break;
            }
        }
        line.append(") ");
    }
    Log::write("===================\n");
    Log::write("Script-Thread stats\n");
    Log::write("-------------------\n");
    Log::write("  alive  : %u\n", alive);
    Log::write("  active : %u\n", active);
    Log::write("-------------------\n");
    Log::write("  active threads : %s\n", line.text);
    Log::write("===================\n");
}

// ---- the script class ----

struct ScriptThreadBindings {
    static ScriptThread* pop_thread(script::Args& args) { return find_record(id_from_script(args.pop_number())); }

    static int create(lua_State* L) {
        // The name stays on the stack, and so valid, until the binding returns.
        script::Args args(L, script::argsAtLeast1);
        return script::push_number(L, id_to_script(ScriptThread::create(args.pop_string())));
    }
    static int destroy(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        return script::push_bool(L, ScriptThread::stop(id_from_script(args.pop_number())));
    }
    static int suspend(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        if (ScriptThread* t = pop_thread(args))
            t->_wait = ScriptThread::SuspendedWait;
        return 0;
    }
    static int resume(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        if (ScriptThread* t = pop_thread(args))
            t->_wait = 0.0f;
        return 0;
    }
    static void wait_for(ScriptThread* t, f32 seconds) {
        // A finished thread has no coroutine left to wait in.
        if (!t || !ASSERT_MSG(t->is_alive() && t->_state != ScriptThread::stateFinished, "_is_alive()"))
            return;
        t->_wait = seconds;
        t->_state = ScriptThread::stateWaiting;
    }
    static int wait(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        wait_for(pop_thread(args), 0.0f);
        return 0;
    }
    static int wait_for(lua_State* L) {
        script::Args args(L, script::argsAtLeast2);
        f32 seconds = f32(args.pop_number());
        if (!ASSERT_MSG(seconds > -Mathf::Epsilon, "time_s > -Mathf::Epsilon") || !(seconds == seconds))
            seconds = 0.0f;
        wait_for(pop_thread(args), seconds);
        return 0;
    }
    static int freeze(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        if (ScriptThread* t = pop_thread(args))
            t->_flags |= ScriptThread::flagFrozen;
        return 0;
    }
    static int unfreeze(lua_State* L) {
        script::Args args(L, script::argsAtLeast1);
        if (ScriptThread* t = pop_thread(args))
            t->_flags &= u8(~ScriptThread::flagFrozen);
        return 0;
    }
};

const ScriptableBase::TypeInfo& ScriptThread::type_info() {
    using B = ScriptThreadBindings;
    static const Entry entries[] = {
        {kindFunction, "Create", 1, &B::create},
        {kindFunction, "Destroy", 1, &B::destroy},
        {kindFunction, "Suspend", 1, &B::suspend},
        {kindFunction, "Resume", 1, &B::resume},
        {kindFunction, "Wait", 1, &B::wait},
        {kindFunction, "WaitFor", 2, static_cast<int (*)(lua_State*)>(&B::wait_for)},
        {kindFunction, "Freeze", 1, &B::freeze},
        {kindFunction, "UnFreeze", 1, &B::unfreeze},
        {kindEnd, nullptr, 0, nullptr},
    };
    static const TypeInfo info{"ScriptThread", entries};
    return info;
}
