// The script environment's life: start-up, shutdown, the frame update, the registered functions and the
// allocator under Lua. Running texts and modules and reporting errors are in script_ScriptEnv_run.cpp.
#include "Core/script/script_ScriptEnv.h"

#include "Core/app/Core.h"
#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/net/net_RequestServer.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_LuaBlocks.h"
#include "Core/script/script_LuaScript.h"
#include "Core/script/script_ScriptDebugger.h"
#include "Core/script/script_ScriptEnvSupport.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/script/script_StandardLibraries.h"
#include "Core/script/script_ScriptFunction.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <lua.hpp>

using script::Channel;

bool ScriptEnv::s_initialized = false;
bool ScriptEnv::s_initializing = false;
bool ScriptEnv::s_debug_enabled = false;
bool ScriptEnv::s_trace_script = false;
ScriptEnv::ErrorReport ScriptEnv::s_outermost_report{"ScriptFunction", nullptr, nullptr, true, false};
ScriptEnv::ErrorReport* ScriptEnv::s_report = &ScriptEnv::s_outermost_report;
u32 ScriptEnv::s_outermost_function = ScriptFunction::NotOutermost;
u64 ScriptEnv::s_instruction_limit = ScriptEnv::DefaultInstructionLimit;
u64 ScriptEnv::s_bound_steps = ScriptEnv::DefaultInstructionLimit / ScriptEnv::InstructionStep;
u32 ScriptEnv::s_bound_depth = 0;
u64 ScriptEnv::s_steps_left = 0;

namespace {

constexpr f64 GcBudgetUs = 100.0;
constexpr u32 SpaceAlignment = 8;
constexpr const char* DefaultDebugServerAddress = "127.0.0.1";

int on__panic(lua_State* state) {
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "?";
    Log::error(Channel, "unprotected error in call to Lua API (%s)\n", message);
    return 0;
}

// ---- the protected native steps: each gets its data as the light userdata argument ----

template <class T> T* data_of(lua_State* state) {
    return static_cast<T*>(lua_touserdata(state, 1));
}

int open_libs(lua_State* state) {
    luaL_openlibs(state);
    return 0;
}

struct GlobalFunction {
    const char* name;
    lua_CFunction function;
};

int set_global_function(lua_State* state) {
    GlobalFunction* g = data_of<GlobalFunction>(state);
    lua_pushcfunction(state, g->function);
    lua_setglobal(state, g->name);
    return 0;
}

struct GlobalString {
    const char* name;
    const char* text;
};

int set_global_text(lua_State* state) {
    GlobalString* g = data_of<GlobalString>(state);
    lua_pushstring(state, g->text);
    lua_setglobal(state, g->name);
    return 0;
}

int create_terminate_table(lua_State* state) {
    lua_newtable(state);
    lua_setglobal(state, "TerminateCoroutine");
    return 0;
}

struct Lookup {
    const char* name;
    const char* table; // null: a global function
    enum : u8 { found, noTable, notFunction } outcome = found;
    int ref = LUA_NOREF;
};

int look_up(lua_State* state) {
    Lookup* l = data_of<Lookup>(state);
    if (l->table) {
        lua_getglobal(state, l->table);
        if (lua_isnil(state, -1)) {
            l->outcome = Lookup::noTable;
            return 0;
        }
        lua_getfield(state, -1, l->name);
        if (!lua_isfunction(state, -1)) {
            l->outcome = Lookup::notFunction;
            return 0;
        }
    } else {
        lua_getglobal(state, l->name);
    }
    l->ref = luaL_ref(state, LUA_REGISTRYINDEX);
    return 0;
}

int release_refs(lua_State* state) {
    Array<ScriptFunctionInfo>* infos = data_of<Array<ScriptFunctionInfo>>(state);
    for (ScriptFunctionInfo& info : *infos) {
        if (info.registry_index >= 0)
            luaL_unref(state, LUA_REGISTRYINDEX, info.registry_index);
        info.registry_index = ScriptFunctionInfo::InvalidRegistryIndex;
    }
    return 0;
}

struct ThreadAnchor {
    lua_State* thread;
};

void anchor_key(char (&key)[16], const void* thread) {
    StringUtil::format(key, sizeof(key), "%p", thread);
}

int anchor_thread(lua_State* state) {
    ThreadAnchor* a = data_of<ThreadAnchor>(state);
    a->thread = lua_newthread(state);
    char key[16];
    anchor_key(key, a->thread);
    lua_setglobal(state, key);
    return 0;
}

int release_thread(lua_State* state) {
    ThreadAnchor* a = data_of<ThreadAnchor>(state);
    char key[16];
    anchor_key(key, a->thread);
    lua_pushnil(state);
    lua_setglobal(state, key);
    return 0;
}

// Incremental steps until a cycle ends or the budget is spent (the time is tested before each step).
int collect_steps(lua_State* state) {
    StopWatch watch;
    watch.start();
    while (f64(watch.elapsed_us()) < GcBudgetUs)
        if (lua_gc(state, LUA_GCSTEP, 0))
            break;
    return 0;
}

bool read_bool(DataTree::Node* node, const char* key, bool& out) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    if (!a || a->type() != DataTree::typeBool)
        return false;
    out = a->get_bool();
    return true;
}

bool read_number(DataTree::Node* node, const char* key, f32& out) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    if (!a || (a->type() != DataTree::typeNumber && a->type() != DataTree::typeBinaryFloat))
        return false;
    out = a->get_number();
    return true;
}

bool read_string(DataTree::Node* node, const char* key, const char*& out) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    if (!a || a->type() != DataTree::typeString)
        return false;
    out = a->get_string();
    return out != nullptr;
}

i32& mem_counter() {
    static i32 index = -1;
    return index;
}

} // namespace

ScriptEnv* ScriptEnv::Instance() {
    static ScriptEnv* instance = new ScriptEnv();
    return instance;
}

ScriptEnv::ScriptEnv() = default;

ScriptEnv::~ScriptEnv() {
    if (_context)
        do_uninitialize();
}

// ---- start-up and shutdown ----

void ScriptEnv::read_config(DataTree::Node* node, i32& mem_size) {
    bool dump_all = false;
    if (read_bool(node, "dump_all_scripts", dump_all))
        _exec_flags = dump_all ? (_exec_flags | execPrint) : (_exec_flags & ~u32(execPrint));
    f32 number = 0.0f;
    if (read_number(node, "mem_size", number))
        mem_size = i32(number);
    if (read_number(node, "script_autoreload_interval", number))
        _reload_interval = number * 1000.0f;
    s_debug_enabled = false;
    s_trace_script = false;
    read_bool(node, "debug_enabled", s_debug_enabled);
    read_bool(node, "trace_script", s_trace_script);
    _debug_server_port = 0;
    if (read_number(node, "debug_server_port", number)) {
        if (number >= 0.0f && number <= 65535.0f && number == f32(i32(number)))
            _debug_server_port = u16(number);
        else
            Log::error(Channel, "invalid debug_server_port specified (%f), no debug server\n", f64(number));
    }
    const char* address = DefaultDebugServerAddress;
    read_string(node, "debug_server_address", address);
    _debug_server_address = address;
}

bool ScriptEnv::create_allocator(i32 mem_size) {
    if (mem_size < 0)
        Log::error(Channel, "invalid mem_size specified (%i)\n", mem_size);
    if (mem_size > 0 && u64(mem_size) * 1024 <= 0xFFFFFFFFu) {
        _mem_size = u32(mem_size) * 1024;
        _mem_block = MemoryManager::std_allocator()->alloc(_mem_size);
        SpaceAlloc* space = _mem_block ? new SpaceAlloc("LuaMem", _mem_block, _mem_size, SpaceAlignment) : nullptr;
        if (space && space->space()) {
            _allocator = space;
            Log::note(Channel, "using space-alloc\n");
        } else {
            // A block that holds no space (the space allocator has said why) would leave Lua no memory at all.
            delete space;
        }
    } else if (mem_size > 0) {
        Log::error(Channel, "invalid mem_size specified (%i)\n", mem_size);
    }
    if (!_allocator) {
        if (_mem_block)
            MemoryManager::std_allocator()->free(_mem_block);
        _mem_block = nullptr;
        _mem_size = 0;
        _allocator = new HeapAllocator("LuaMem");
        if (!_allocator) {
            Log::error(Channel, "no memory for the LuaMem allocator\n");
            return false;
        }
        Log::note(Channel, "using std-alloc\n");
    }
    MemoryManager::register_allocator(_allocator);
    return true;
}

void ScriptEnv::destroy_allocator() {
    if (_allocator) {
        _blocks.release_kept();
        MemoryManager::unregister_allocator(_allocator);
        delete _allocator;
    }
    _allocator = nullptr;
    if (_mem_block)
        MemoryManager::std_allocator()->free(_mem_block);
    _mem_block = nullptr;
    _mem_size = 0;
    _last_in_use = 0;
}

bool ScriptEnv::create_state() {
    Log::note(Channel, "initializing Lua...");
    _blocks.set_allocator(_allocator, space_size());
    _context = lua_newstate(&LuaBlocks::lua_alloc, &_blocks);
    if (!_context) {
        Log::fatal(Channel, "can't create Lua context");
        return false;
    }
    lua_atpanic(_context, &on__panic);
    // The slot of the message handler (a light C function needs no memory, and a new state has room).
    lua_pushcfunction(_context, &script::on__script_error);
    // Set before the first coroutine: a new one takes the hook of the state it is made on.
    install_hook(_context);
    _current = _context;
    lua_gc(_context, LUA_GCSETPAUSE, 50);
    if (!run_protected(&open_libs, nullptr))
        return false;
    Log::print("done\n");
    Log::note(Channel, "using %s\n", LUA_RELEASE);
    return true;
}

bool ScriptEnv::do_initialize(DataTree::Node* node) {
    if (s_initialized) {
        Log::warning(Channel, "already initialized, ignoring\n");
        return true;
    }
    i32 mem_size = 0;
    read_config(node, mem_size);
    if (!start_up(mem_size))
        return false;
    if (!_mem_block || !_blocks.out_of_memory())
        return true;
    // The space cannot hold the start-up's own scripts and bindings: the start-up is measured in larger spaces,
    // the smallest that holds it is named, and the heap serves instead.
    const u32 asked = _mem_size / 1024;
    u32 needed = 0;
    for (u32 kb = asked < 512 ? 1024 : 2 * asked; kb <= MaxMeasuredSpaceKB && needed == 0; kb *= 2) {
        do_uninitialize();
        if (!start_up(i32(kb)))
            break;
        if (!_blocks.out_of_memory()) {
            const SpaceAlloc* space = static_cast<const SpaceAlloc*>(_allocator);
            needed = (space->capacity() - space->free_bytes() + 1023) / 1024;
        }
    }
    if (s_initialized)
        do_uninitialize();
    if (needed)
        Log::error(Channel,
                   "mem_size = %u (KB) is below the %u (KB) the start-up's scripts take; the heap serves instead: give "
                   "ScriptEnv a mem_size above %u, or 0 for the heap\n",
                   asked, needed, needed);
    else
        Log::error(Channel, "mem_size = %u (KB) is below what the start-up's scripts take; the heap serves instead\n",
                   asked);
    return start_up(0);
}

bool ScriptEnv::start_up(i32 mem_size) {
    s_initializing = true;
    _native_memory_error_logged = false;
    if (!create_allocator(mem_size) || !create_state()) {
        if (_context)
            lua_close(_context);
        _context = _current = nullptr;
        destroy_allocator();
        s_initializing = false;
        return false;
    }
    ScriptDebugger::start(s_debug_enabled);
    register_natives();
    script::run_prelude(*this);
    // Every script from here on sees the safe set only. A state that keeps more runs nothing: the one that
    // goes on is a space that ran out of memory, which the initialisation measures and replaces.
    if (!run_protected(&script::restrict_libraries, nullptr) && !(_mem_block && _blocks.out_of_memory())) {
        Log::error(Channel, "the scripts' libraries cannot be restricted, no scripting\n");
        ScriptDebugger::stop();
        lua_close(_context);
        _context = _current = nullptr;
        destroy_allocator();
        s_initializing = false;
        return false;
    }
    script::register_random_functions(*this);
    run_protected(&create_terminate_table, nullptr);
    s_initializing = false;
    s_initialized = true;
    Log::note(Channel, "scripting initialized\n");
    ScriptableBase::create_all_shadows();
    ScriptThread::initialize();
    LuaScript::register_pool();
    if (_mem_block)
        print_memory_usage();
    ScriptDebugger::register_env_requests();
    if (mem_counter() < 0)
        mem_counter() = FrameStats::register_counter("script'inuse-mem-size", "mem", -1);
    install_hook(_context);
    Log::note(Channel, "debugging %s\n", s_debug_enabled ? "enabled" : "disabled");
    Log::note(Channel, "script-tracing %s\n", s_trace_script ? "enabled" : "disabled");
    start_debug_server();
    _reload_countdown = _reload_interval;
    Console::Instance()->set_script_runner(this);
    return true;
}

bool ScriptEnv::do_uninitialize() {
    if (!s_initialized) {
        Log::warning(Channel, "not initialized, ignoring uninitializing\n");
        return true;
    }
    Console::Instance()->set_script_runner(nullptr);
    stop_debug_server();
    ScriptThread::shutdown();
    LuaScript::unregister_pool();
    run_protected(&release_refs, &_script_func_info);
    // The indexes were valid for the life of the state; a new state registers its functions anew.
    _script_func_info.clear();
    ScriptableBase::destroy_all_shadows();
    _modules.clear();
    lua_close(_context);
    _context = _current = nullptr;
    destroy_allocator();
    Log::note(Channel, "uninitialized\n");
    s_initialized = false;
    return true;
}

void ScriptEnv::start_debug_server() {
    if (!s_debug_enabled || _debug_server_port == 0)
        return;
    _debug_server = new RequestServer();
    if (_debug_server && _debug_server->start(_debug_server_address.text(), _debug_server_port, "ScriptDebug"))
        return;
    Log::error(Channel, "no debug server on %s:%u\n", _debug_server_address.text(), _debug_server_port);
    delete _debug_server;
    _debug_server = nullptr;
}

// The server's thread may wait for the main thread: the debugger withdraws what waits, then the thread ends.
void ScriptEnv::stop_debug_server() {
    ScriptDebugger::stop();
    if (_debug_server)
        _debug_server->stop();
    delete _debug_server;
    _debug_server = nullptr;
}

// ---- the frame update ----

void ScriptEnv::do_update(f32 dt) {
    if (!s_initialized || !_context)
        return;
    ScriptDebugger::run_pending();
    ScriptThread::update_all(dt * 0.001f);
    if (Core::Instance()->is_auto_reload()) {
        _reload_countdown -= dt;
        if (_reload_countdown < 0.0f) {
            reload_changed_modules();
            refresh_functions();
            _reload_countdown = _reload_interval;
        }
    }
    collect_garbage();
    if (mem_counter() >= 0)
        FrameStats::set(u32(mem_counter()), u32(lua_gc(_context, LUA_GCCOUNT, 0)), 0);
}

void ScriptEnv::collect_garbage() {
    run_protected(&collect_steps, nullptr);
}

// ---- the hook ----

void ScriptEnv::install_hook(lua_State* state) {
    lua_sethook(state, &ScriptEnv::hook, LUA_MASKCOUNT | (s_debug_enabled && s_initialized ? LUA_MASKLINE : 0),
                int(InstructionStep));
}

void ScriptEnv::hook(lua_State* state, lua_Debug* ar) {
    if (ar->event == LUA_HOOKLINE) {
        line_hook(state, ar);
        return;
    }
    if (ar->event != LUA_HOOKCOUNT)
        return;
    // A state an earlier bound left stopping at every instruction counts in steps again.
    if ((s_bound_depth == 0 || s_steps_left > 0) && lua_gethookcount(state) != int(InstructionStep))
        install_hook(state);
    if (s_bound_depth == 0 || (s_steps_left > 0 && --s_steps_left > 0))
        return;
    // Spent: from now on the error is raised at every instruction this state runs, so that a script that catches
    // it cannot go on looping; the outermost call fails.
    lua_sethook(state, &ScriptEnv::hook, lua_gethookmask(state), 1);
    lua_Debug where;
    const bool known = lua_getstack(state, 0, &where) && lua_getinfo(state, "Sl", &where);
    lua_pushfstring(state, "%s:%d: the script ran past %f instructions (an endless loop?) and is stopped",
                    known ? where.short_src : "?", known ? where.currentline : 0, lua_Number(s_instruction_limit));
    lua_error(state);
}

// ---- protected native steps ----

bool ScriptEnv::run_protected(lua_CFunction function, void* data) {
    lua_State* state = _context;
    if (!state || !lua_checkstack(state, 2))
        return false;
    CallBound bound;
    lua_pushcfunction(state, function);
    lua_pushlightuserdata(state, data);
    const int status = lua_pcall(state, 1, 0, 0);
    if (status == LUA_OK)
        return true;
    // A full space fails every step after the first in the same way: that is said once.
    if (status == LUA_ERRMEM && _native_memory_error_logged) {
        lua_pop(state, 1);
        return false;
    }
    if (status == LUA_ERRMEM)
        _native_memory_error_logged = true;
    char buffer[script::MessageBufferSize];
    Log::error(Channel, "error in a native step (%s)\n  at %s\n", status_text(status),
               script::message_text(state, -1, buffer));
    lua_pop(state, 1);
    return false;
}

void ScriptEnv::register_global_function(const char* name, lua_CFunction function) {
    if (!ASSERT_MSG(_context, "_context") || !name || !function)
        return;
    GlobalFunction g{name, function};
    run_protected(&set_global_function, &g);
}

void ScriptEnv::set_global_string(const char* name, const char* text) {
    if (!ASSERT_MSG(_context, "_context") || !name || !*name)
        return;
    GlobalString g{name, text ? text : ""};
    run_protected(&set_global_text, &g);
}

lua_State* ScriptEnv::create_thread_state() {
    if (!ASSERT(s_initialized) || !_context)
        return nullptr;
    ThreadAnchor a{nullptr};
    return run_protected(&anchor_thread, &a) ? a.thread : nullptr;
}

void ScriptEnv::release_thread_state(lua_State* state) {
    if (!_context || !state)
        return;
    ThreadAnchor a{state};
    run_protected(&release_thread, &a);
}

// ---- registered script functions ----

i32 ScriptEnv::resolve(const char* name, const char* table) {
    Lookup lookup{name, table};
    if (!run_protected(&look_up, &lookup))
        return ScriptFunctionInfo::InvalidRegistryIndex;
    if (lookup.outcome == Lookup::noTable) {
        Log::error(Channel, "table \"%s\" doesn't exist, aborting func \"%s\" registration\n", table, name);
        return ScriptFunctionInfo::InvalidRegistryIndex;
    }
    if (lookup.outcome == Lookup::notFunction) {
        Log::error(Channel, "%s.%s is not function, aborting func registration\n", table, name);
        return ScriptFunctionInfo::InvalidRegistryIndex;
    }
    if (lookup.ref < 0) {
        Log::error(Channel, "can't register unknown function \"%s\" (table \"%s\")\n", name, table ? table : "GLOBAL");
        return ScriptFunctionInfo::InvalidRegistryIndex;
    }
    return lookup.ref;
}

i32 ScriptEnv::register_function(const char* name, const char* table) {
    if (!ASSERT_MSG(_context, "_context") || StringUtil::is_empty(name))
        return -1;
    const bool global = StringUtil::is_empty(table);
    for (u32 i = 0; i < _script_func_info.count(); ++i) {
        const ScriptFunctionInfo& info = _script_func_info[i];
        if (std::strcmp(info.name.text(), name) != 0)
            continue;
        if (std::strcmp(info.table.text(), global ? "" : table) == 0 ||
            (global && std::strcmp(info.table.text(), "GLOBAL") == 0))
            return i32(i);
    }
    const i32 ref = resolve(name, global ? nullptr : table);
    if (ref < 0)
        return -1;
    ScriptFunctionInfo info;
    info.name = name;
    info.table = global ? "GLOBAL" : table;
    info.registry_index = ref;
    const u32 index = _script_func_info.push_back(info);
    if (index == Array<ScriptFunctionInfo>::npos) {
        luaL_unref(_context, LUA_REGISTRYINDEX, ref);
        return -1;
    }
    return i32(index);
}

void ScriptEnv::refresh_functions() {
    if (!_context)
        return;
    run_protected(&release_refs, &_script_func_info);
    for (ScriptFunctionInfo& info : _script_func_info) {
        const bool global = std::strcmp(info.table.text(), "GLOBAL") == 0;
        info.registry_index = resolve(info.name.text(), global ? nullptr : info.table.text());
    }
}

const ScriptFunctionInfo* ScriptEnv::function_info(u32 index) const {
    return index < _script_func_info.count() ? &_script_func_info.data()[index] : nullptr;
}

bool ScriptEnv::get_current_function(ScriptFunction& out, u32 index) {
    return get_function(out, index, _current);
}

// ---- memory ----

void ScriptEnv::print_memory_usage() {
    if (!_mem_block || !_allocator || !_context)
        return;
    const SpaceAlloc* space = static_cast<const SpaceAlloc*>(_allocator);
    const i32 in_use = i32(space->capacity() - space->free_bytes());
    const i32 change = in_use - _last_in_use;
    _last_in_use = in_use;
    char used[StringUtil::NumberTextSize], size[StringUtil::NumberTextSize], delta[StringUtil::NumberTextSize];
    StringUtil::format_thousands(used, in_use, '\'');
    StringUtil::format_thousands(size, space->capacity(), '\'');
    StringUtil::format_thousands(delta, change < 0 ? -i64(change) : i64(change), '\'');
    Log::write("LuaMem usage = %s / %s (%c%s)   Lua in-use = %i'%i\n", used, size, change > 0 ? '+' : '-', delta,
               lua_gc(_context, LUA_GCCOUNT, 0), lua_gc(_context, LUA_GCCOUNTB, 0));
}
