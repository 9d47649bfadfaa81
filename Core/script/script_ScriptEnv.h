// ScriptEnv: the engine module that owns the one Lua state of the process; it runs the script threads
// (script_ScriptThread.h) once per frame and keeps the LuaScript pool registered (script_LuaScript.h).
//
// The state lives on its own allocator "LuaMem" (a space of mem_size kilobytes, or the engine heap), with the small
// blocks it gives back kept for its next requests (script_LuaBlocks.h). The
// environment runs Lua text and module files, keeps the table of script functions that native code calls by
// index (see script_ScriptFunction.h), re-loads changed modules, spends a bounded collection budget per frame
// and reports script errors with the call stack and the values of locals. Each call into the scripts from native
// code (a script function, a resumed coroutine, a text or module, a native step) runs under a bound of
// instruction_limit() Lua instructions, a few seconds' worth: past it the call fails with an error naming the
// script and its line, so an endless loop costs one call and never the program. Everything loads as text only
// (Lua does not verify binary chunks): a compiled chunk is refused with Lua's message. The scripts see the safe
// set of Lua's libraries, a level being data; the console's own texts see the console's libraries besides
// (script_StandardLibraries.h). No Lua error ever reaches Lua's panic handler: the native steps that can raise
// one outside a script call run protected. While initialised it runs the console's texts. Messages go to the
// channel "ScriptEnv". Main thread only.
#pragma once

#include "Core/app/Console.h"
#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Timespan.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/DynArray.h"
#include "Core/script/script_LuaBlocks.h"
#include "Core/script/script_ScriptFunction.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/FixedString.h"

class Allocator;
class RequestServer;
struct lua_Debug;

// One script function that native code calls by index.
struct ScriptFunctionInfo {
    static constexpr i32 InvalidRegistryIndex = -2;

    FixedString<64> name;
    FixedString<64> table; // "GLOBAL" for a global function
    i32 registry_index = InvalidRegistryIndex;
};

// A module loaded with recording: checked for changes and re-loaded by the update.
struct ScriptModule {
    FixedString<128> path;      // lower-cased, for finding and matching
    FixedString<128> file_path; // as given, for reading the file again (the disk may tell case apart)
    FixedString<64> name;       // the file-name part, the chunk name
    Date file_time{0, 0};
    // With debugging enabled: a copy of the text with every line end made a terminator, and the start of
    // each line in it. Line k (from 1) of Lua's count is lines[k - 1].
    Array<char*> lines{MemoryManager::tmp_allocator()};
    Array<char> text{MemoryManager::tmp_allocator()};
};

class ScriptEnv : public Module, public ScriptRunner {
public:
    // Execution flags: execQuiet reports errors as plain log text without the stack (the console);
    // execPrint prints every executed text with line numbers.
    enum : u32 { execQuiet = 1, execPrint = 2 };
    static constexpr u32 ModuleSizeLimit = 65536;

    // Created on the first call; inert until initialised.
    static ScriptEnv* Instance();

    ScriptEnv();
    ~ScriptEnv() override;
    ScriptEnv(const ScriptEnv&) = delete;
    ScriptEnv& operator=(const ScriptEnv&) = delete;

    const char* name() const override { return "ScriptEnv"; }

    // Flags OR-ed into every exec_expression. The configuration key dump_all_scripts, where the module node
    // has it, sets or clears execPrint; otherwise the flags stay as the shell set them.
    u32 default_exec_flags() const { return _exec_flags; }
    void set_default_exec_flags(u32 flags) { _exec_flags = flags; }

    // A new coroutine state on the main state, anchored in the global table under "%p" of its address;
    // null on failure.
    lua_State* create_thread_state();
    // Drops that anchor so the coroutine can be collected.
    void release_thread_state(lua_State* state);
    // Stores the function as a global of the main state.
    void register_global_function(const char* name, lua_CFunction function);
    // Stores the text as a string global of the main state (a null text stores ""); nothing without a name.
    void set_global_string(const char* name, const char* text);
    // The index of the function name in the global table (null or empty: a global function), registered
    // once: the same name and table give the same index. -1 with a logged error when there is no such
    // table or function. Indexes stay valid for the life of the state.
    i32 register_function(const char* name, const char* table);
    // Looks every registered function up again (after a module re-load); one that is gone stays unresolved.
    void refresh_functions();
    // Prepares a call of function index on the state (null: the main state); false, with the function
    // left unprepared, for an index out of range or an unresolved function.
    bool get_function(ScriptFunction& out, u32 index, lua_State* state = nullptr) {
        if (!ASSERT(index < _script_func_info.count()) || !_context)
            return false;
        const ScriptFunctionInfo& info = _script_func_info.data()[index];
        if (!ASSERT(info.registry_index != ScriptFunctionInfo::InvalidRegistryIndex))
            return false;
        // Outside any script call the main state's own handler serves; the look at its slot tells a call made
        // on a stack that native code has cleared or filled otherwise.
        lua_State* target = state ? state : _context;
        u32 outermost = ScriptFunction::NotOutermost;
        if (target == _context && s_bound_depth == 0) [[likely]] {
            if (lua_tocfunction(target, script::HandlerSlot) == &script::on__script_error) [[likely]]
                outermost = index;
        }
        out.prepare(target, info.registry_index, info.name.text(), info.table.text(), outermost);
        return true;
    }
    // As get_function on the current state.
    bool get_current_function(ScriptFunction& out, u32 index);

    // Compiles the text (text only) and runs it on the main state; errors are logged. A text run quiet under
    // the console's chunk name (Console::ChunkName) is the console's own and sees the console's libraries.
    void exec_expression(const char* text, const char* chunk_name, u32 flags) override;
    // Loads a text from memory and runs it (LuaScript resources); a compiled chunk is refused.
    void exec_buffer(const void* buffer, u32 size, const char* chunk_name);
    // Reads the module file through the package archive and runs it; with record it joins the modules that
    // are watched for changes (also when it fails to compile or run, so that a mended file re-loads). The
    // milliseconds it took, above 0; 0 when it does not open, compile or run.
    f64 load_module(const char* path, bool record);
    // The first recorded module whose path holds the name (lower-cased, cut to 59 characters); -1 for none.
    i32 find_module(const char* source_name) const;

    // Prints the call stack of the state (null: the current one), each level with its locals when asked. A
    // stack of more than 20 levels shows its first 10 and last 10 levels and a line with the count of those
    // left out, so a runaway recursion gives a short report at once.
    void report_error(lua_State* state, bool with_locals);
    // The stack of the current state with locals; native bindings call it before reporting a wrong argument.
    static void print_call_stack();
    static const char* status_text(int status);
    // The usage report of the space; nothing with the heap allocator.
    void print_memory_usage();
    // Prints the global table recursively.
    void dump_globals();
    // Runs the native step on the main state, protected, with data as its one argument (a light userdata);
    // a Lua error in it is logged and gives false.
    bool run_protected(lua_CFunction function, void* data);

    void restore_main_state() { _current = _context; }
    void set_current_state(lua_State* state) { _current = state; }

    lua_State* context() const { return _context; }
    lua_State* current_state() const { return _current; }
    Allocator* allocator() const { return _allocator; }
    // The bytes of the script space (mem_size kilobytes), 0 with the heap allocator.
    u32 space_size() const { return _mem_size; }
    u32 function_count() const { return _script_func_info.count(); }
    const ScriptFunctionInfo* function_info(u32 index) const;
    u32 module_count() const { return _modules.count(); }
    const ScriptModule* module(u32 index) const;
    bool debug_enabled() const { return s_debug_enabled; }
    // The request server of the script debugger (configuration keys debug_server_port, default 0 = none,
    // and debug_server_address, default "127.0.0.1"); it runs only with debug_enabled and a port.
    u16 debug_server_port() const { return _debug_server_port; }
    const char* debug_server_address() const { return _debug_server_address.text(); }
    const RequestServer* debug_server() const { return _debug_server; }
    f32 reload_interval() const { return _reload_interval; }
    static bool is_ready() { return s_initialized || s_initializing; }

    // The bound of one call into the scripts, in Lua instructions (counted in steps of InstructionStep); calls
    // nested in a bounded call share its bound. Tests lower it to keep an endless loop short.
    static constexpr u32 InstructionStep = 10000;
    static constexpr u64 DefaultInstructionLimit = u64(InstructionStep) * 50000;
    static u64 instruction_limit() { return s_instruction_limit; }
    static void set_instruction_limit(u64 instructions) {
        s_instruction_limit = instructions;
        s_bound_steps = (instructions + InstructionStep - 1) / InstructionStep;
    }
    // Opens the bound for the calls made while it lives; the outermost one starts the count.
    class CallBound {
    public:
        CallBound() {
            if (s_bound_depth++ == 0)
                s_steps_left = s_bound_steps;
        }
        ~CallBound() { --s_bound_depth; }
        CallBound(const CallBound&) = delete;
        CallBound& operator=(const CallBound&) = delete;
    };

    // The Lua line hook of the debugger (installed with debug_enabled): takes the requests handed to the
    // main thread, halts while the debugger holds the main thread, traces lines with trace_script, and
    // halts at breakpoints and at the end of a step (script_ScriptDebugger.h).
    static void line_hook(lua_State* state, lua_Debug* ar);

    // How a failing protected call is reported (see protected_call).
    struct ErrorReport {
        const char* channel;
        const char* table; // null: an expression, else the called function's table and name
        const char* name;
        bool with_stack;
        bool with_locals;
        bool reported = false;
    };
    // Calls the function below the nargs arguments on top of the state with the message handler that logs
    // the failure while its stack is still there; the function and arguments are popped. Returns Lua's
    // status; a failure is logged as the report says.
    int protected_call(lua_State* state, int nargs, ErrorReport& report);
    // The same with the message handler (script::on__script_error) already pushed below the function, which
    // is popped too.
    static int handled_call(lua_State* state, int nargs, ErrorReport& report) {
        CallBound bound;
        ErrorReport* outer = s_report;
        s_report = &report;
        const int status = lua_pcall(state, nargs, 0, -(nargs + 2));
        s_report = outer;
        if (status != LUA_OK) [[unlikely]]
            return failed_call(state, status, report, true);
        lua_settop(state, -2);
        return status;
    }
    // The same on the main state outside any script call, with the handler it keeps at script::HandlerSlot (see
    // get_function): the outermost bound opens here, and the failure is reported under "ScriptFunction" with
    // the table and name of registered function index (looked up only then) and the stack without locals.
    static int outermost_call(lua_State* state, int nargs, u32 function) {
        s_bound_depth = 1;
        s_steps_left = s_bound_steps;
        s_outermost_function = function;
        const int status = lua_pcall(state, nargs, 0, script::HandlerSlot);
        if (status != LUA_OK) [[unlikely]]
            outermost_failed(state, status);
        s_bound_depth = 0;
        return status;
    }

protected:
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;
    void do_update(f32 dt) override;

private:
    void read_config(DataTree::Node* node, i32& mem_size);
    void start_debug_server();
    void stop_debug_server();
    bool create_allocator(i32 mem_size);
    // The allocator, the state, the natives, the prelude and the bindings, in a space of mem_size kilobytes (0
    // or less: the heap); false when the state cannot be made.
    bool start_up(i32 mem_size);
    void destroy_allocator();
    bool create_state();
    void register_natives();
    i32 resolve(const char* name, const char* table);
    void reload_changed_modules();
    void collect_garbage();
    bool run_text(const char* text, const char* chunk_name, u32 flags);
    bool run_chunk(int load_status, u32 flags);
    void print_text(const char* text, const char* chunk_name);
    void report_levels(lua_State* state, int first_level, bool with_locals);
    void report_level(lua_State* state, lua_Debug& ar, bool with_locals);
    void record_module(const char* path, const char* file_name, const char* text, u32 size);
    void dump_table(int depth);
    // Reports a failure the handler did not see and pops the message, and the handler when it was pushed.
    static int failed_call(lua_State* state, int status, ErrorReport& report, bool handler_pushed);
    static void outermost_failed(lua_State* state, int status);
    // The table and name of the outermost call's function into its report.
    static void name_outermost_report();
    friend int script::on__script_error(lua_State* state);
    static int on__dump_globals(lua_State* state);

    Array<const void*> _visited{MemoryManager::tmp_allocator()};
    lua_State* _context = nullptr;
    lua_State* _current = nullptr;
    u32 _exec_flags = 0;
    Array<ScriptFunctionInfo> _script_func_info{MemoryManager::tmp_allocator()};
    Allocator* _allocator = nullptr;
    LuaBlocks _blocks; // the state's memory function over _allocator
    void* _mem_block = nullptr;
    u32 _mem_size = 0;
    // Whether a native step's memory error was logged since the start-up: the next ones are not.
    bool _native_memory_error_logged = false;
    // The largest space a start-up that did not fit the configured one is measured in.
    static constexpr u32 MaxMeasuredSpaceKB = 64 * 1024;
    i32 _last_in_use = 0;
    DynArray<ScriptModule> _modules{MemoryManager::tmp_allocator()};
    f32 _reload_countdown = 0.0f;
    f32 _reload_interval = 1000.0f;
    i32 _mem_counter = -1;
    u16 _debug_server_port = 0;
    FixedString<64> _debug_server_address{"127.0.0.1"};
    RequestServer* _debug_server = nullptr;

    static bool s_initialized;
    static bool s_initializing;
    static bool s_debug_enabled;
    static bool s_trace_script;
    // The protected call whose failure the message handler reports: outside any call the report of
    // outermost_call, which never nests (its reported flag is cleared again after each failure; its table and
    // name are those of s_outermost_function, filled in when it fails).
    static ErrorReport* s_report;
    static ErrorReport s_outermost_report;
    static u32 s_outermost_function;
    static u64 s_instruction_limit;
    static u64 s_bound_steps; // the limit in whole steps, rounded up
    static u32 s_bound_depth;
    static u64 s_steps_left; // of the open bound
    // The hook of every state: the instruction count of the open bound, and the debugger's line hook.
    static void hook(lua_State* state, lua_Debug* ar);
    static void install_hook(lua_State* state);
};

inline bool ScriptFunction::call() {
    if (!_context || _done) [[unlikely]]
        return refuse_call(_table, _name);
    int status;
    if (_outermost != NotOutermost) [[likely]] {
        status = ScriptEnv::outermost_call(_context, int(_arg_count), _outermost);
    } else {
        ScriptEnv::ErrorReport report{"ScriptFunction", _table, _name, true, false};
        status = ScriptEnv::handled_call(_context, int(_arg_count), report);
    }
    if (_drop_count)
        drop_values(_context, _drop_count);
    close_pushes();
    return status == LUA_OK;
}
