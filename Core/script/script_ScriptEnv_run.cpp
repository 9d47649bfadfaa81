// Running texts, chunks and module files on the script environment, and reporting what fails in them.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_ScriptEnvSupport.h"
#include "Core/script/script_StandardLibraries.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

using script::Channel;

namespace {

constexpr u32 ArchiveFileSystem = 3;
constexpr u32 LastWriteTime = 2;
constexpr u32 PrintedLineSize = 512;
constexpr int DumpDepthLimit = 16;
constexpr const char* DashLine = "--------------------------------------------------------------------------------\n";
constexpr const char* StackLine =
    "  --------------------------------------------------------------------------------\n";

// The whole buffer once, then the end.
struct BufferReader {
    const char* data;
    size_t size;
};

const char* read_buffer(lua_State*, void* ud, size_t* size) {
    BufferReader* r = static_cast<BufferReader*>(ud);
    *size = r->size;
    r->size = 0;
    return *size ? r->data : nullptr;
}

// A module path that a script gives must stay inside the folder it is resolved against.
bool module_path_allowed(const char* path) {
    if (!StringUtil::is_absolute_path(path) && StringUtil::path_stays_inside(path))
        return true;
    Log::error(Channel, "module path \"%s\" is absolute or leaves its folder, refused\n", path);
    return false;
}

// The module path argument of the two native loaders, copied before it leaves the stack (a collection
// during the load could free it). False when there is none.
bool pop_path(lua_State* state, char (&path)[1024]) {
    const bool present = lua_gettop(state) >= 1;
    ASSERT_TEXT(present, "stack.size() >= 1");
    if (!present)
        return false;
    const char* text = lua_tostring(state, -1);
    StringUtil::format(path, sizeof(path), "%s", text ? text : "");
    lua_pop(state, 1);
    return text != nullptr;
}

int native_load_module(lua_State* state) {
    char path[1024];
    if (pop_path(state, path) && module_path_allowed(path))
        ScriptEnv::Instance()->load_module(path, false);
    return 0;
}

int native_ensure_module_loaded(lua_State* state) {
    char path[1024];
    if (!pop_path(state, path) || !module_path_allowed(path))
        return 0;
    ScriptEnv* env = ScriptEnv::Instance();
    for (u32 i = 0; i < env->module_count(); ++i)
        if (StringUtil::path_equal(env->module(i)->path.text(), path))
            return 0;
    env->load_module(path, true);
    return 0;
}

// Makes every line end of the text a terminator and notes where each line starts, counting lines as Lua
// does: LF, CR, CR LF and LF CR each end one line.
void split_lines(char* text, u32 size, Array<char*>& lines) {
    lines.push_back(text);
    for (u32 i = 0; i < size;) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        text[i++] = 0;
        if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != c)
            text[i++] = 0;
        lines.push_back(text + i);
    }
}

} // namespace

namespace script {

bool is_text(lua_State* state, int index) {
    const int type = lua_type(state, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

const char* message_text(lua_State* state, int index, char (&buffer)[MessageBufferSize]) {
    const int type = lua_type(state, index);
    if (type == LUA_TSTRING)
        return lua_tostring(state, index);
    if (type == LUA_TNUMBER)
        StringUtil::format(buffer, sizeof(buffer), LUA_NUMBER_FMT, lua_tonumber(state, index));
    else
        StringUtil::format(buffer, sizeof(buffer), "(error object is a %s value)", lua_typename(state, type));
    return buffer;
}

} // namespace script

// ---- the native loaders ----

void ScriptEnv::register_natives() {
    register_global_function("ScriptEnv__load_module", &native_load_module);
    register_global_function("ScriptEnv__ensure_module_loaded", &native_ensure_module_loaded);
    script::register_log_functions(*this);
}

// ---- texts and chunks ----

const char* ScriptEnv::status_text(int status) {
    switch (status) {
    case LUA_ERRRUN:
        return "runtime error";
    case LUA_ERRSYNTAX:
        return "syntax error during pre-compilation";
    case LUA_ERRMEM:
        return "memory allocation error";
    case LUA_ERRGCMM:
        return "GC error";
    case LUA_ERRERR:
        return "error while running the error handler function";
    default:
        return "unspecified error";
    }
}

void ScriptEnv::print_text(const char* text, const char* chunk_name) {
    Log::print("\n%s", DashLine);
    Log::print("lua| \"%s\" expression:\n", chunk_name);
    Log::print("---+----------------------------------------------------------------------------\n");
    u32 number = 0;
    for (const char* at = text; *at;) {
        const size_t length = std::strcspn(at, "\r\n");
        if (length > 0) {
            char line[PrintedLineSize];
            const size_t shown = length < PrintedLineSize - 1 ? length : PrintedLineSize - 1;
            std::memcpy(line, at, shown);
            line[shown] = 0;
            Log::print("%03u|%s\n", ++number, line);
        }
        at += length;
        at += std::strspn(at, "\r\n");
    }
    Log::print("%s", DashLine);
}

void ScriptEnv::exec_expression(const char* text, const char* chunk_name, u32 flags) {
    run_text(text, chunk_name, flags);
}

bool ScriptEnv::run_text(const char* text, const char* chunk_name, u32 flags) {
    if (!is_ready() || !_context) {
        Log::error(Channel, "not initialized, ignoring %s\n", "ScriptEnv::exec_expression");
        return false;
    }
    text = text ? text : "";
    chunk_name = chunk_name ? chunk_name : "";
    // The console's own texts, by what the console asks for: a level's scripts never run quiet.
    const bool console = (flags & execQuiet) != 0 && std::strcmp(chunk_name, Console::ChunkName) == 0;
    flags |= _exec_flags;
    if (flags & execPrint)
        print_text(text, chunk_name);
    const int status = luaL_loadbufferx(_context, text, std::strlen(text), chunk_name, "t");
    if (status == LUA_OK && console)
        script::give_console_libraries(_context);
    return run_chunk(status, flags);
}

void ScriptEnv::exec_buffer(const void* buffer, u32 size, const char* chunk_name) {
    if (!is_ready() || !_context) {
        Log::error(Channel, "not initialized, ignoring %s\n", "ScriptEnv::exec_buffer");
        return;
    }
    BufferReader reader{static_cast<const char*>(buffer), buffer ? size : 0};
    chunk_name = chunk_name ? chunk_name : "";
    run_chunk(lua_load(_context, &read_buffer, &reader, chunk_name, "t"), 0);
}

bool ScriptEnv::run_chunk(int load_status, u32 flags) {
    const bool quiet = (flags & execQuiet) != 0;
    if (load_status != LUA_OK) {
        char buffer[script::MessageBufferSize];
        if (!script::is_text(_context, -1)) {
            report_error(_current, true);
            Log::error("ScriptStack", "expected string value (%s)\n", luaL_typename(_context, -1));
        }
        const char* message = script::message_text(_context, -1, buffer);
        if (quiet)
            Log::print("error pre-compiling expression (%s)\n%s\n", status_text(load_status), message);
        else
            Log::error(Channel, "error pre-compiling expression (%s)\n  at %s\n", status_text(load_status), message);
        lua_pop(_context, 1);
        return false;
    }
    ErrorReport report{Channel, nullptr, nullptr, !quiet, true};
    return protected_call(_context, 0, report) == LUA_OK;
}

// ---- protected calls and their message handler ----

int ScriptEnv::protected_call(lua_State* state, int nargs, ErrorReport& report) {
    const int function = lua_gettop(state) - nargs;
    if (!lua_checkstack(state, 1)) {
        lua_pop(state, nargs + 1);
        Log::error(report.channel, "no stack left for the call\n");
        return LUA_ERRMEM;
    }
    lua_pushcfunction(state, &script::on__script_error);
    lua_insert(state, function);
    return handled_call(state, nargs, report);
}

int ScriptEnv::failed_call(lua_State* state, int status, ErrorReport& report, bool handler_pushed) {
    if (!report.reported) {
        // Errors the handler does not see: memory errors and errors in the handler itself.
        char buffer[script::MessageBufferSize];
        const char* message = script::message_text(state, -1, buffer);
        if (report.table)
            Log::error(report.channel, "error calling function %s.%s (%s)\n  at %s\n", report.table, report.name,
                       status_text(status), message);
        else
            Log::error(report.channel, "error executing expression (%s)\n  at %s\n", status_text(status), message);
    }
    lua_settop(state, handler_pushed ? -3 : -2);
    return status;
}

void ScriptEnv::name_outermost_report() {
    const ScriptFunctionInfo* info = Instance()->function_info(s_outermost_function);
    s_outermost_report.table = info ? info->table.text() : "?";
    s_outermost_report.name = info ? info->name.text() : "?";
}

void ScriptEnv::outermost_failed(lua_State* state, int status) {
    if (!s_outermost_report.reported)
        name_outermost_report();
    failed_call(state, status, s_outermost_report, false);
    s_outermost_report.reported = false;
}

// Runs where the error was raised, before the stack unwinds: level 0 is this handler, level 1 where the
// error came from.
int script::on__script_error(lua_State* state) {
    ScriptEnv* env = ScriptEnv::Instance();
    ScriptEnv::ErrorReport* report = ScriptEnv::s_report;
    if (!report || report->reported)
        return 1;
    report->reported = true;
    if (report == &ScriptEnv::s_outermost_report)
        ScriptEnv::name_outermost_report();
    char buffer[script::MessageBufferSize];
    if (!script::is_text(state, 1)) {
        env->report_levels(state, 1, true);
        Log::error("ScriptStack", "expected string value (%s)\n", luaL_typename(state, 1));
    }
    const char* message = script::message_text(state, 1, buffer);
    if (report->table)
        Log::error(report->channel, "error calling function %s.%s (%s)\n  at %s\n", report->table, report->name,
                   ScriptEnv::status_text(LUA_ERRRUN), message);
    else
        Log::error(report->channel, "error executing expression (%s)\n  at %s\n", ScriptEnv::status_text(LUA_ERRRUN),
                   message);
    if (report->with_stack)
        env->report_levels(state, 1, report->with_locals);
    return 1;
}

// ---- call stacks ----

void ScriptEnv::report_error(lua_State* state, bool with_locals) {
    report_levels(state ? state : _current, 0, with_locals);
}

void ScriptEnv::print_call_stack() {
    ScriptEnv* env = Instance();
    env->report_error(env->_current, true);
}

namespace {

// The levels a report prints in full at each end of the stack; those between are only counted.
constexpr int ReportedFirstLevels = 10;
constexpr int ReportedLastLevels = 10;

// The number of levels from first on (0 when there is none). Looking a level up walks the stack from its
// top, so the count is searched for in O(log n) look-ups rather than taken level by level.
int level_count(lua_State* state, int first) {
    lua_Debug ar;
    if (!lua_getstack(state, first, &ar))
        return 0;
    int present = 0; // a count known to be there
    int absent = 1;  // a count known not to be
    while (absent < 0x40000000 && lua_getstack(state, first + absent - 1, &ar)) {
        present = absent;
        absent *= 2;
    }
    while (absent - present > 1) {
        const int middle = present + (absent - present) / 2;
        if (lua_getstack(state, first + middle - 1, &ar))
            present = middle;
        else
            absent = middle;
    }
    return present;
}

} // namespace

void ScriptEnv::report_level(lua_State* state, lua_Debug& ar, bool with_locals) {
    lua_getinfo(state, "Sln", &ar);
    Log::print("  [%-4s,%-6s] %s : %i  in %s()\n", ar.what ? ar.what : "", ar.namewhat ? ar.namewhat : "",
               ar.source ? ar.source : "", ar.currentline, ar.name ? ar.name : "?");
    if (with_locals && lua_checkstack(state, 1)) {
        const char* name;
        for (int n = 1; (name = lua_getlocal(state, &ar, n)) != nullptr; ++n) {
            if (name[0] != '(') {
                switch (lua_type(state, -1)) {
                case LUA_TNIL:
                    Log::print("    %s = nil\n", name);
                    break;
                case LUA_TBOOLEAN:
                    Log::print("    %s = %s\n", name, lua_toboolean(state, -1) ? "true" : "false");
                    break;
                case LUA_TNUMBER:
                    Log::print("    %s = %f\n", name, lua_tonumber(state, -1));
                    break;
                case LUA_TSTRING:
                    Log::print("    %s = \"%s\"\n", name, lua_tostring(state, -1));
                    break;
                case LUA_TTABLE:
                    Log::print("    %s = {}\n", name);
                    break;
                case LUA_TFUNCTION:
                    Log::print("    %s = (func)\n", name);
                    break;
                case LUA_TNONE:
                    Log::print("    %s = \n", name);
                    break;
                default:
                    Log::print("    %s = %p\n", name, lua_topointer(state, -1));
                    break;
                }
            }
            lua_pop(state, 1);
        }
    }
    Log::print("%s", StackLine);
}

void ScriptEnv::report_levels(lua_State* state, int first_level, bool with_locals) {
    lua_Debug ar;
    if (!state || !lua_getstack(state, first_level, &ar))
        return;
    Log::print("%s", StackLine);
    const int count = level_count(state, first_level);
    const bool cut = count > ReportedFirstLevels + ReportedLastLevels;
    for (int i = 0; i < count; ++i) {
        if (cut && i == ReportedFirstLevels) {
            Log::print("  ... %i levels left out ...\n", count - ReportedFirstLevels - ReportedLastLevels);
            Log::print("%s", StackLine);
            i = count - ReportedLastLevels;
        }
        if (lua_getstack(state, first_level + i, &ar))
            report_level(state, ar, with_locals);
    }
}

// ---- module files ----

f64 ScriptEnv::load_module(const char* path, bool record) {
    if (!is_ready() || !_context) {
        Log::error(Channel, "not initialized, ignoring %s\n", "ScriptEnv::load_module");
        return 0.0;
    }
    path = path ? path : "";
    StopWatch watch;
    watch.start();
    FileSystem* fs = FileSystem::Instance(ArchiveFileSystem);
    InStream* in = fs ? fs->open_input(path) : nullptr;
    if (!in) {
        Log::error(Channel, "can't open \"%s\", aborting script execution\n", path);
        return 0.0;
    }
    const u32 size = in->size();
    if (size > ModuleSizeLimit) {
        Log::error(Channel, "module \"%s\" is too large (>%iKb)\n", path, i32(ModuleSizeLimit / 1024));
        fs->close(in);
        return 0.0;
    }
    // The text lives on the heap rather than the stack: modules load modules, and each level keeps its text.
    Array<char> text(MemoryManager::tmp_allocator());
    if (!text.resize(ModuleSizeLimit + 1)) {
        Log::error(Channel, "no memory to read \"%s\"\n", path);
        fs->close(in);
        return 0.0;
    }
    const u32 got = in->read(size, text.data());
    text.data()[got] = 0;
    fs->close(in);
    Array<char> file(MemoryManager::tmp_allocator());
    StringUtil::split_path(path, nullptr, &file);
    const char* chunk_name = file.count() ? file.data() : "";
    const bool ran = run_text(text.data(), chunk_name, 0);
    watch.stop();
    if (record)
        record_module(path, chunk_name, text.data(), got);
    // A module that does not compile or fails as it runs has been reported; it is no loaded module.
    if (!ran)
        return 0.0;
    const f64 ms = watch.elapsed_ms();
    return ms > 0.0 ? ms : 1e-6;
}

void ScriptEnv::record_module(const char* path, const char* file_name, const char* text, u32 size) {
    ScriptModule m;
    char lowered[FixedString<128>::Capacity + 1];
    StringUtil::to_lower_copy(lowered, path, sizeof(lowered));
    m.path = lowered;
    m.file_path = path;
    m.name = file_name;
    m.file_time = FileSystem::Instance(ArchiveFileSystem)->file_time(path, LastWriteTime);
    if (s_debug_enabled && m.text.resize(size + 1)) {
        std::memcpy(m.text.data(), text, size);
        m.text.data()[size] = 0;
        split_lines(m.text.data(), size, m.lines);
    }
    _modules.push_back(std::move(m));
}

const ScriptModule* ScriptEnv::module(u32 index) const {
    return index < _modules.count() ? &_modules.data()[index] : nullptr;
}

i32 ScriptEnv::find_module(const char* source_name) const {
    char name[FixedString<64>::Capacity + 1];
    StringUtil::to_lower_copy(name, source_name ? source_name : "", sizeof(name));
    for (u32 i = 0; i < _modules.count(); ++i)
        if (std::strstr(_modules.data()[i].path.text(), name))
            return i32(i);
    return -1;
}

void ScriptEnv::reload_changed_modules() {
    FileSystem* fs = FileSystem::Instance(ArchiveFileSystem);
    // A re-loaded module may record further modules: the array can move, so entries are taken by index.
    for (u32 i = 0; i < _modules.count(); ++i) {
        char path[FixedString<128>::Capacity + 1];
        StringUtil::format(path, sizeof(path), "%s", _modules.data()[i].file_path.text());
        const Date time = fs->file_time(path, LastWriteTime);
        if (time.value() > _modules.data()[i].file_time.value()) {
            load_module(path, false);
            Log::note(Channel, "re-loaded \"%s\"\n", path);
        }
        _modules.data()[i].file_time = time;
    }
}

// ---- the global table ----

void ScriptEnv::dump_globals() {
    run_protected(&ScriptEnv::on__dump_globals, this);
}

int ScriptEnv::on__dump_globals(lua_State* state) {
    ScriptEnv* env = static_cast<ScriptEnv*>(lua_touserdata(state, 1));
    Log::write("\n********************\n");
    lua_getglobal(state, "_G");
    env->_visited.clear();
    env->dump_table(0);
    lua_pop(state, 1);
    return 0;
}

void ScriptEnv::dump_table(int depth) {
    lua_State* L = _context;
    if (!lua_checkstack(L, 3))
        return;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        char indent[2 * DumpDepthLimit + 1];
        std::memset(indent, ' ', 2 * depth);
        indent[2 * depth] = 0;
        const int key_type = lua_type(L, -2);
        switch (key_type) {
        case LUA_TNIL:
            Log::write("%s[nil] = ", indent);
            break;
        case LUA_TBOOLEAN:
            Log::write("%s[bool] = ", indent);
            break;
        case LUA_TLIGHTUSERDATA:
            Log::write("%s[lud] = ", indent);
            break;
        case LUA_TNUMBER:
            Log::write("%s[%f] = ", indent, lua_tonumber(L, -2));
            break;
        case LUA_TSTRING:
            Log::write("%s[%s] = ", indent, lua_tostring(L, -2));
            break;
        case LUA_TTABLE:
            Log::write("%s[tab] = ", indent);
            break;
        case LUA_TFUNCTION:
            Log::write("%s[func] = ", indent);
            break;
        case LUA_TUSERDATA:
            Log::write("%s[ud] = ", indent);
            break;
        default:
            Log::write("%s[thread] = ", indent);
            break;
        }
        bool line_ended = false;
        switch (lua_type(L, -1)) {
        case LUA_TNIL:
            Log::write("nil");
            break;
        case LUA_TBOOLEAN:
            Log::write("bool");
            break;
        case LUA_TLIGHTUSERDATA:
            Log::write("light-userdata");
            break;
        case LUA_TNUMBER:
            Log::write("%f", lua_tonumber(L, -1));
            break;
        case LUA_TSTRING:
            Log::write("\"%s\"", lua_tostring(L, -1));
            break;
        case LUA_TTABLE: {
            Log::write("{...}");
            const bool named = key_type == LUA_TSTRING || key_type == LUA_TNUMBER;
            const char* key = key_type == LUA_TSTRING ? lua_tostring(L, -2) : "";
            if (named && depth < DumpDepthLimit && std::strcmp(key, "_G") != 0 && std::strcmp(key, "package") != 0) {
                const void* table = lua_topointer(L, -1);
                bool seen = false;
                for (const void* v : _visited)
                    seen = seen || v == table;
                if (seen) {
                    Log::write(" <cycle-ref>\n");
                } else if (_visited.push_back(table) != Array<const void*>::npos) {
                    Log::write("\n");
                    dump_table(depth + 1);
                    _visited.pop_back();
                }
                line_ended = true;
            }
            break;
        }
        case LUA_TFUNCTION:
            Log::write("func");
            break;
        case LUA_TUSERDATA:
            Log::write("userdata");
            break;
        default:
            Log::write("thread");
            break;
        }
        if (!line_ended)
            Log::write("\n");
        lua_pop(L, 1);
    }
}
