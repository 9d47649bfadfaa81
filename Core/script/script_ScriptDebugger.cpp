// The script debugger: its break state, the line hook that halts the main thread, the hand-over of
// requests to the main thread and the eleven request handlers.
#include "Core/script/script_ScriptDebugger.h"

#include "Core/app/SimpleConfig.h"
#include "Core/app/Updatable.h"
#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/da/RemoteRequest.h"
#include "Core/io/io_Stream.h"
#include "Core/mt/mt_Thread.h"
#include "Core/net/net_RequestServer.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptEnvSupport.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <mutex>

using script::Channel;

namespace {

constexpr u32 NoLine = 0xFFFFFFFFu;
constexpr u32 LineTextSize = 512;

// ---- the break state ----

// The debugger lock: the break position, break mode, step pending, the thread holds and the breakpoints.
Mutex& debugger_lock() {
    static Mutex lock;
    return lock;
}

struct Guard {
    Guard() { debugger_lock().lock(); }
    ~Guard() { debugger_lock().unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

Array<ScriptDebugger::Breakpoint>& breakpoints() {
    static Array<ScriptDebugger::Breakpoint> list;
    return list;
}

// Written under the lock; the main thread, the only writer, also reads them without it.
bool s_break_mode = false;
bool s_step_pending = false;
i32 s_break_thread = -1;
i32 s_break_module = -1;
u32 s_break_line = 0;
// The breakpoint count as the hook tests it on every line.
std::atomic<u32> s_breakpoint_count{0};

// Single flags between the two threads: halted is set and cleared by the main thread (in the hook and in
// the handed-over handlers), awaiting line is set by those handlers and cleared by the hook.
std::atomic<bool> s_halted{false};
std::atomic<bool> s_awaiting_line{false};

// ---- the hand-over to the main thread ----

struct Job {
    void (*run)(void* data);
    void* data;
    enum : u8 { queued, running, done } state;
};

std::mutex s_queue_mutex;
std::condition_variable s_queue_cond;
Job* s_job = nullptr;                   // guarded by s_queue_mutex
std::atomic<bool> s_job_pending{false}; // s_job is set
bool s_closing = false;                 // guarded by s_queue_mutex: no request is taken any more
std::atomic<u32> s_main_thread{0};      // the system id of the thread that runs Lua

bool on_main_thread() {
    return Thread::current_id() == s_main_thread.load();
}

// Runs the function on the main thread and waits for it. On the main thread it runs at once. False when
// the main thread did not take it within the wait limit (it is withdrawn) or the debugger is stopping.
bool run_on_main(void (*run)(void*), void* data) {
    if (on_main_thread()) {
        run(data);
        return true;
    }
    Job job{run, data, Job::queued};
    std::unique_lock<std::mutex> lock(s_queue_mutex);
    const auto limit = std::chrono::milliseconds(ScriptDebugger::WaitLimitMs);
    // One request at a time comes from the server's thread; any other caller waits its turn.
    if (!s_queue_cond.wait_for(lock, limit, [] { return s_job == nullptr || s_closing; }) || s_closing)
        return false;
    s_job = &job;
    s_job_pending = true;
    s_queue_cond.notify_all();
    s_queue_cond.wait_for(lock, limit, [&job] { return job.state != Job::queued || s_closing; });
    if (job.state == Job::queued) {
        s_job = nullptr;
        s_job_pending = false;
        s_queue_cond.notify_all();
        return false;
    }
    // Taken: the main thread finishes it without blocking.
    s_queue_cond.wait(lock, [&job] { return job.state == Job::done; });
    return true;
}

// The hook's halted wait: until a request is handed over, or the step.
void wait_for_request(u32 ms) {
    std::unique_lock<std::mutex> lock(s_queue_mutex);
    s_queue_cond.wait_for(lock, std::chrono::milliseconds(ms), [] { return s_job != nullptr; });
}

// Waits in steps until the line hook has run once; bounded by the wait limit.
void wait_for_line() {
    for (u32 waited = 0; s_awaiting_line.load() && waited < ScriptDebugger::WaitLimitMs;
         waited += ScriptDebugger::WaitStepMs) {
        {
            std::lock_guard<std::mutex> lock(s_queue_mutex);
            if (s_closing)
                return;
        }
        Thread::sleep(ScriptDebugger::WaitStepMs);
    }
}

void refuse(OutStream*) {
    RequestServer::set_answer_status(RequestServer::statusUnavailable);
}

// Takes the requests while the TimeLine is frozen: the frame loop then updates only what runs when frozen,
// and the environment is not among them.
class FrozenPump : public Updatable {
public:
    FrozenPump() {
        set_enabled(true);
        set_run_when_frozen(true);
    }
    void update(f32) override {
        if (TimeLine::Instance()->is_frozen())
            ScriptDebugger::run_pending();
    }
};

FrozenPump* s_pump = nullptr;

void clear_break_state() {
    Guard guard;
    breakpoints().clear();
    s_breakpoint_count = 0;
    s_break_mode = s_step_pending = false;
    s_break_thread = s_break_module = -1;
    s_break_line = 0;
    s_halted = false;
    s_awaiting_line = false;
}

const char* text_or(const char* text, const char* fallback) {
    return text ? text : fallback;
}

// ---- the handlers' work on the main thread ----

struct Request {
    const SimpleConfig* params;
    OutStream* out;
    bool answer; // debug-break: false in break mode
};

void write_position(OutStream* out) {
    i32 module;
    u32 line;
    {
        Guard guard;
        module = s_break_module;
        line = s_break_line;
    }
    out->printf("{ \"file_id\" : %i, \"line_n\" : %u }", module, line);
}

bool has_breakpoint(u32 file_id, u32 line) {
    for (const ScriptDebugger::Breakpoint& b : breakpoints())
        if (b.file_id == file_id && b.line == line)
            return true;
    return false;
}

// The escape of a byte in a JSON string: its short form, or null for \u00XX (other control bytes) or none.
const char* json_short_form(u8 c) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

// The bytes of the UTF-8 sequence its lead byte starts (1 for any other byte).
u32 utf8_length(u8 lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The line as the text of a JSON string, cut to size - 1 characters and always terminated: quote and
// backslash escaped, every control character below 0x20 in its short form or as \u00XX, other bytes (UTF-8
// sequences) as they are. A cut never splits an escape or a UTF-8 sequence.
void json_escape(const char* line, char* out, u32 size) {
    u32 used = 0;
    for (const u8* c = reinterpret_cast<const u8*>(line); *c; ++c) {
        char piece[8];
        const char* short_form = json_short_form(*c);
        u32 n = 0;
        if (short_form)
            n = u32(std::snprintf(piece, sizeof(piece), "%s", short_form));
        else if (*c < 0x20)
            n = u32(std::snprintf(piece, sizeof(piece), "\\u%04x", unsigned(*c)));
        else
            piece[n++] = char(*c);
        if (used + n >= size) {
            // A UTF-8 sequence the cut would split is left out whole.
            u32 lead = used;
            while (lead > 0 && (u8(out[lead - 1]) & 0xC0) == 0x80 && used - lead < 3)
                --lead;
            if (lead > 0 && u8(out[lead - 1]) >= 0xC0 && used - (lead - 1) < utf8_length(u8(out[lead - 1])))
                used = lead - 1;
            break;
        }
        std::memcpy(out + used, piece, n);
        used += n;
    }
    out[used] = 0;
}

void script_code(void* data) {
    Request* r = static_cast<Request*>(data);
    const u32 file_id = ScriptDebugger::param_u32(*r->params, "file_id");
    ScriptEnv* env = ScriptEnv::Instance();
    r->out->printf("{ \"script\" : { \"line\" : [ ");
    const ScriptModule* m = file_id < env->module_count() ? env->module(file_id) : nullptr;
    const u32 count = m ? m->lines.count() : 0;
    Guard guard;
    for (u32 k = 1; k <= count; ++k) {
        char text[LineTextSize];
        json_escape(m->lines[k - 1], text, sizeof(text));
        const bool step = s_step_pending && i32(file_id) == s_break_module && k == s_break_line;
        r->out->printf("{ \"bp\":%u, \"step\":%u, \"num\" : %u, \"text\" : \"%s\" }%s ", has_breakpoint(file_id, k),
                       step, k, text, k < count ? "," : "");
    }
    r->out->printf(" ] } }");
}

void breakpoint_toggle(void* data) {
    Request* r = static_cast<Request*>(data);
    const u32 tid = ScriptDebugger::param_u32(*r->params, "tid");
    const u32 file_id = ScriptDebugger::param_u32(*r->params, "file_id");
    const u32 line = ScriptDebugger::param_u32(*r->params, "line");
    ScriptEnv* env = ScriptEnv::Instance();
    if (file_id == NoLine || file_id >= env->module_count())
        return;
    const char* file_name = env->module(file_id)->name.text();
    bool removed = false;
    {
        Guard guard;
        Array<ScriptDebugger::Breakpoint>& list = breakpoints();
        for (u32 i = 0; i < list.count() && !removed; ++i) {
            if (list[i].file_id == file_id && list[i].line == line) {
                for (u32 j = i + 1; j < list.count(); ++j)
                    list[j - 1] = list[j];
                list.pop_back();
                removed = true;
            }
        }
        if (!removed && list.push_back({file_id, line, tid}) == Array<ScriptDebugger::Breakpoint>::npos) {
            Log::error(Channel, "no memory for a breakpoint\n");
            return;
        }
        s_breakpoint_count = list.count();
    }
    if (removed)
        Log::note(Channel, "bp-clear %s : %u\n", file_name, line);
    else
        Log::note(Channel, "bp-set  %s : %u (thread %u)\n", file_name, line, tid);
}

void debug_break(void* data) {
    Request* r = static_cast<Request*>(data);
    const i32 tid = i32(ScriptDebugger::param_u32(*r->params, "tid"));
    Guard guard;
    if (s_break_mode) {
        r->answer = false;
        return;
    }
    r->answer = true;
    s_awaiting_line = true;
    s_break_thread = tid;
    s_break_module = -1;
    s_break_line = NoLine;
    s_break_mode = s_step_pending = true;
    ScriptThread::hold_all_but(tid);
    TimeLine::Instance()->freeze(true);
}

void debug_step(void*) {
    s_awaiting_line = true;
    s_halted = false;
    Guard guard;
    s_step_pending = true;
    TimeLine::Instance()->freeze(false);
}

void debug_run(void*) {
    Log::note(Channel, "dbg-run\n");
    Guard guard;
    s_break_line = 0;
    s_break_mode = s_step_pending = false;
    s_halted = false;
    s_break_thread = s_break_module = -1;
    ScriptThread::release_all();
    TimeLine::Instance()->freeze(false);
}

void thread_list(void* data) {
    Request* r = static_cast<Request*>(data);
    r->out->printf("{ \"thread\" : [ ");
    bool first = true;
    for (u32 i = 0; i < ScriptThread::TableSize; ++i) {
        const ScriptThread* t = ScriptThread::at(i);
        if (!t || (t->state() != ScriptThread::stateWaiting && t->state() != ScriptThread::stateRunning))
            continue;
        r->out->printf("%s { \"id\" : %i, \"name\" : \"%s\" }", first ? "" : ",", t->id(), t->name());
        first = false;
    }
    r->out->printf(" ] }");
}

// The coroutine of the thread the request names; null for -1, an unknown id or a thread without one.
lua_State* requested_thread(const SimpleConfig& params) {
    const u32 tid = ScriptDebugger::param_u32(params, "tid");
    if (tid == NoLine)
        return nullptr;
    const ScriptThread* t = ScriptThread::find_live(i32(tid));
    return t ? t->context() : nullptr;
}

void thread_call_stack(void* data) {
    Request* r = static_cast<Request*>(data);
    lua_State* co = requested_thread(*r->params);
    if (!co)
        return;
    ScriptEnv* env = ScriptEnv::Instance();
    r->out->printf("{ \"frame\" : [ ");
    lua_Debug ar;
    for (int level = 0; lua_getstack(co, level, &ar) && lua_getinfo(co, "Sln", &ar); ++level)
        r->out->printf("%s { \"level\" : %i, \"file_id\" : %i, \"file_name\" : \"%s\", \"line\" : %i, \"func\" : "
                       "\"%s\", \"type\" : \"%-4s,%-6s\" } ",
                       level ? "," : "", level, env->find_module(ar.source), text_or(ar.source, ""), ar.currentline,
                       text_or(ar.name, "?"), text_or(ar.what, ""), text_or(ar.namewhat, ""));
    r->out->printf(" ] }");
}

void thread_locals(void* data) {
    Request* r = static_cast<Request*>(data);
    lua_State* co = requested_thread(*r->params);
    if (!co)
        return;
    const u32 level = ScriptDebugger::param_u32(*r->params, "level");
    OutStream* out = r->out;
    out->printf("{ \"thread_local\" : { \"variable\" : [ ");
    lua_Debug ar;
    if (level <= 0x7FFFFFFFu && lua_getstack(co, int(level), &ar) && lua_checkstack(co, 1)) {
        const char* name;
        for (int n = 1; (name = lua_getlocal(co, &ar, n)) != nullptr; ++n) {
            if (name[0] != '(') {
                if (n != 1)
                    out->printf(",");
                switch (lua_type(co, -1)) {
                case LUA_TNIL:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"nil\" }", name);
                    break;
                case LUA_TBOOLEAN:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"%s\" }", name,
                                lua_toboolean(co, -1) ? "true" : "false");
                    break;
                case LUA_TNUMBER:
                    out->printf("{ \"name\" : \"%s\", \"val\" : %f }", name, lua_tonumber(co, -1));
                    break;
                case LUA_TSTRING:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"%s\" }", name, lua_tostring(co, -1));
                    break;
                case LUA_TTABLE:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"{}\" }", name);
                    break;
                case LUA_TFUNCTION:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"(func)\" }", name);
                    break;
                case LUA_TNONE:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"\" }", name);
                    break;
                default:
                    out->printf("{ \"name\" : \"%s\", \"val\" : \"%p\" }", name, lua_topointer(co, -1));
                    break;
                }
            }
            lua_pop(co, 1);
        }
    }
    out->printf(" ] } }");
}

// ---- the registered handlers (on the server's thread) ----

// Hands the work to the main thread; 503 when it was not taken in time.
void handed_over(void (*work)(void*), const SimpleConfig& params, OutStream* out) {
    Request r{&params, out, true};
    if (!run_on_main(work, &r))
        refuse(out);
}

void on__script_code(const SimpleConfig& params, OutStream* out) {
    handed_over(&script_code, params, out);
}

void on__breakpoint_clearall(const SimpleConfig&, OutStream*) {
    Guard guard;
    breakpoints().clear();
    s_breakpoint_count = 0;
}

void on__breakpoint_toggle(const SimpleConfig& params, OutStream* out) {
    handed_over(&breakpoint_toggle, params, out);
}

void on__breakpoint_active(const SimpleConfig&, OutStream* out) {
    Guard guard;
    out->printf("{ breakpoint : { \"active\" : %u, \"file_id\" : \"%i\", \"line\" : %u } }", u32(s_step_pending),
                s_break_module, s_break_line);
}

void on__cur_line(const SimpleConfig&, OutStream* out) {
    Guard guard;
    out->printf("{ \"file_id\" : \"%i\", \"line\" : %u } }", s_break_module, s_break_line);
}

void on__debug_break(const SimpleConfig& params, OutStream* out) {
    Request r{&params, out, true};
    if (!run_on_main(&debug_break, &r)) {
        refuse(out);
        return;
    }
    if (!r.answer)
        return;
    wait_for_line();
    write_position(out);
    Log::note(Channel, "dbg-break %u\n", ScriptDebugger::param_u32(params, "tid"));
}

void on__debug_step(const SimpleConfig& params, OutStream* out) {
    // Read as the client sends it; stepping into and over are the same step.
    (void)params.get_bool("step_into");
    if (!run_on_main(&debug_step, nullptr)) {
        refuse(out);
        return;
    }
    wait_for_line();
    write_position(out);
    Log::note(Channel, "dbg-step\n");
}

void on__debug_run(const SimpleConfig&, OutStream* out) {
    if (!run_on_main(&debug_run, nullptr))
        refuse(out);
}

void on__thread_list(const SimpleConfig& params, OutStream* out) {
    handed_over(&thread_list, params, out);
}

void on__thread_call_stack(const SimpleConfig& params, OutStream* out) {
    handed_over(&thread_call_stack, params, out);
}

void on__thread_locals(const SimpleConfig& params, OutStream* out) {
    handed_over(&thread_locals, params, out);
}

} // namespace

// ---- ScriptDebugger ----

void ScriptDebugger::register_env_requests() {
    RemoteRequest::register_json_handler("script-env/script-code", &on__script_code);
    RemoteRequest::register_http_handler("script-env/breakpoint-clearall", &on__breakpoint_clearall);
    RemoteRequest::register_http_handler("script-env/breakpoint-toggle", &on__breakpoint_toggle);
    RemoteRequest::register_http_handler("script-env/breakpoint-active", &on__breakpoint_active);
    RemoteRequest::register_json_handler("script-env/cur-line", &on__cur_line);
    RemoteRequest::register_http_handler("script-env/debug-break", &on__debug_break);
    RemoteRequest::register_json_handler("script-env/debug-step", &on__debug_step);
    RemoteRequest::register_http_handler("script-env/debug-run", &on__debug_run);
}

void ScriptDebugger::register_thread_requests() {
    RemoteRequest::register_json_handler("script-env/thread-list", &on__thread_list);
    RemoteRequest::register_json_handler("script-env/thread-call-stack", &on__thread_call_stack);
    RemoteRequest::register_json_handler("script-env/thread-locals", &on__thread_locals);
}

void ScriptDebugger::start(bool debug_enabled) {
    s_main_thread = Thread::current_id();
    {
        std::lock_guard<std::mutex> lock(s_queue_mutex);
        s_closing = false;
    }
    clear_break_state();
    if (debug_enabled && !s_pump)
        s_pump = new FrozenPump();
}

void ScriptDebugger::stop() {
    {
        std::lock_guard<std::mutex> lock(s_queue_mutex);
        s_closing = true;
        s_queue_cond.notify_all();
    }
    delete s_pump;
    s_pump = nullptr;
    clear_break_state();
}

void ScriptDebugger::run_pending() {
    if (!s_job_pending.load())
        return;
    Job* job;
    {
        std::lock_guard<std::mutex> lock(s_queue_mutex);
        job = s_job;
        s_job = nullptr;
        s_job_pending = false;
        if (!job)
            return;
        job->state = Job::running;
    }
    job->run(job->data);
    std::lock_guard<std::mutex> lock(s_queue_mutex);
    job->state = Job::done;
    s_queue_cond.notify_all();
}

ScriptDebugger::Position ScriptDebugger::position() {
    Guard guard;
    return {s_break_mode, s_step_pending, s_halted.load(), s_break_thread, s_break_module, s_break_line};
}

u32 ScriptDebugger::breakpoint_count() {
    Guard guard;
    return breakpoints().count();
}

bool ScriptDebugger::breakpoint(u32 i, Breakpoint& out) {
    Guard guard;
    if (i >= breakpoints().count())
        return false;
    out = breakpoints()[i];
    return true;
}

u32 ScriptDebugger::param_u32(const SimpleConfig& params, const char* key) {
    // The parser of SimpleConfig::get_number without its rounding to f32, which would turn 4294967295 into 0.
    const char* text = params.find(key);
    const f64 value = text ? StringUtil::parse_float(text) : 0.0;
    if (!(value > -9.2e18 && value < 9.2e18))
        return NoLine;
    return u32(u64(i64(value)));
}

// ---- the line hook ----

void ScriptEnv::line_hook(lua_State* state, lua_Debug* ar) {
    ScriptDebugger::run_pending();
    while (s_halted.load()) {
        wait_for_request(ScriptDebugger::WaitStepMs);
        ScriptDebugger::run_pending();
    }
    if (s_debug_enabled && s_trace_script && lua_getinfo(state, "Sln", ar))
        Log::write("%s()  %s : %u\n", text_or(ar->name, "?"), text_or(ar->source, ""), u32(ar->currentline));
    if (s_debug_enabled && (s_breakpoint_count.load() > 0 || (s_break_mode && s_step_pending)) &&
        lua_getinfo(state, "Sln", ar)) {
        const i32 n = Instance()->find_module(ar->source);
        const u32 line = u32(ar->currentline);
        const char* source = text_or(ar->source, "");
        if (s_step_pending && ScriptThread::current_id() == s_break_thread && n == s_break_module) {
            Log::note(Channel, "step  %s : %u\n", source, line);
            {
                Guard guard;
                s_break_module = n;
                s_break_line = line;
                s_step_pending = false;
                s_halted = true;
            }
            TimeLine::Instance()->freeze(true);
        } else {
            bool hit = false;
            {
                Guard guard;
                for (const ScriptDebugger::Breakpoint& b : breakpoints()) {
                    if (i32(b.file_id) != n || b.line != line)
                        continue;
                    s_break_thread = i32(b.thread_id);
                    s_break_module = n;
                    s_break_line = line;
                    s_break_mode = true;
                    // Set with the hold and cleared with the halt, as the step rule must not take this line.
                    s_step_pending = false;
                    ScriptThread::hold_all_but(s_break_thread);
                    TimeLine::Instance()->freeze(true);
                    s_halted = true;
                    hit = true;
                    break;
                }
            }
            if (hit)
                Log::note(Channel, "bp-hit  %s : %u\n", source, line);
        }
    }
    s_awaiting_line = false;
}
