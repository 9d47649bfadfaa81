// The type-info registry and the Lua class tables generated from its records.
#include "Core/script/script_ScriptableBase.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"

#include <array>
#include <utility>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* Channel = "ScriptableBase";

constexpr const char* ClassTemplate = "%s =\n{\n_Method = {},\n_Shadow = {},\n}\n"
                                      "%s._CreateShadow = function( cpp_this )\n"
                                      "    local shadow = { _cpp_this = cpp_this }\n"
                                      "    for k,method in pairs(%s._Method) do\n"
                                      "        shadow[k] = method\n"
                                      "    end\n"
                                      "    %s._Shadow[cpp_this] = shadow\n"
                                      "    return shadow\n"
                                      "end\n"
                                      "%s.Shadow = function( cpp_this )\n"
                                      "    local shadow = %s._Shadow[cpp_this]\n"
                                      "    if( not shadow) then shadow = %s._CreateShadow( cpp_this ) end\n"
                                      "    return shadow\n"
                                      "end\n"
                                      "%s.DestroyShadow = function( cpp_this )\n"
                                      "    if %s._Shadow[cpp_this] then\n"
                                      "        %s._Shadow[cpp_this] = nil\n"
                                      "    end\n"
                                      "end\n";

constexpr const char* ResetTemplate = "%s =\n{\n_Method = {},\n_Shadow = {},\n}\n";

// Appends formatted text to a fixed buffer; once something does not fit, the text is marked as cut and
// nothing more is appended.
class TextBuilder {
public:
    TextBuilder(char* buffer, u32 size) : _buffer(buffer), _size(size) {
        if (_size)
            _buffer[0] = 0;
        _fits = _size > 0;
    }
    void append(const char* format, ...) TV_PRINTF_FORMAT(2, 3) {
        if (!_fits)
            return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(_buffer + _used, _size - _used, format, args);
        va_end(args);
        if (n < 0 || u32(n) >= _size - _used) {
            _fits = false;
            _buffer[_used] = 0;
            return;
        }
        _used += u32(n);
    }
    bool fits() const { return _fits; }

private:
    char* _buffer;
    u32 _size;
    u32 _used = 0;
    bool _fits;
};

bool is_callable(u32 kind) {
    return kind == ScriptableBase::kindMethod || kind == ScriptableBase::kindFunction ||
           kind == ScriptableBase::kindFunctionAlt;
}

// The number of script-side parameters; a count that is not a number gives none.
i32 parameter_count(const ScriptableBase::Entry& entry) {
    return script::saturate_to_int(entry.value);
}

// "<class>__<entry>"; false, with an error naming the entry, when it would not fit.
bool native_name(const char* class_name, const ScriptableBase::Entry& entry,
                 char (&name)[ScriptableBase::NativeNameSize], bool report) {
    const int n = std::snprintf(name, sizeof(name), "%s__%s", class_name, entry.name);
    if (n >= 0 && u32(n) < sizeof(name))
        return true;
    if (report)
        Log::error(Channel, "native name of %s.%s is longer than %u characters, entry refused\n", class_name,
                   entry.name, ScriptableBase::NativeNameSize - 1);
    return false;
}

bool usable(const ScriptableBase::Entry& entry) {
    return entry.name && entry.name[0] && (!is_callable(entry.kind) || entry.function);
}

bool usable(const ScriptableBase::TypeInfo& info) {
    if (info.class_name && info.class_name[0] && info.entries)
        return true;
    Log::error(Channel, "type-info without a class name or entries, ignoring\n");
    return false;
}

void append_entry(TextBuilder& text, const char* class_name, const ScriptableBase::Entry& entry, const char* native) {
    const i32 n = parameter_count(entry);
    switch (entry.kind) {
    case ScriptableBase::kindMethod:
        text.append("%s._Method.%s = function( self ", class_name, entry.name);
        for (i32 i = 0; i < n; ++i)
            text.append(",a%i ", i);
        text.append(")\n    return %s( self._cpp_this ", native);
        for (i32 i = 0; i < n; ++i)
            text.append(",a%i ", i);
        text.append(")\nend\n");
        break;
    case ScriptableBase::kindFunction:
    case ScriptableBase::kindFunctionAlt:
        text.append("%s.%s = function(", class_name, entry.name);
        for (i32 i = 0; i < n; ++i)
            text.append("%sa%i ", i == 0 ? " " : " ,", i);
        text.append(")\n    return %s(", native);
        for (i32 i = 0; i < n; ++i)
            text.append("%sa%i ", i == 0 ? " " : " ,", i);
        text.append(")\nend\n");
        break;
    case ScriptableBase::kindConstant:
        text.append("%s.%s = %i\n", class_name, entry.name, script::saturate_to_int(entry.value));
        break;
    default:
        break;
    }
}

// The entries that make text and, for the callable kinds, a global: each usable entry of kinds 1 to 4
// whose native name fits (reported once, when the text is made).
template <class Visit> void for_each_entry(const ScriptableBase::TypeInfo& info, bool report, Visit visit) {
    for (const ScriptableBase::Entry* e = info.entries; e->kind != ScriptableBase::kindEnd; ++e) {
        if (e->kind > ScriptableBase::kindConstant)
            continue;
        if (!usable(*e)) {
            if (report)
                Log::error(Channel, "entry of %s without a name or function, entry refused\n", info.class_name);
            continue;
        }
        char native[ScriptableBase::NativeNameSize];
        if (e->kind == ScriptableBase::kindConstant)
            native[0] = 0;
        else if (!native_name(info.class_name, *e, native, report))
            continue;
        visit(*e, native);
    }
}

// ---- native forwarders ----
//
// The class text's forwarders, made native: each does what its Lua function does, without a Lua call frame
// and without looking the native's global up. Upvalues: the entry's native function, the Lua forwarder, the
// number of script-side parameters and, for methods, the key "_cpp_this" (the forwarders of a slot, below,
// take the native and the count from their slot instead). The arguments are cut or filled
// with nil to the entry's count and the native runs in the forwarder's frame; a method's self must be a
// table holding _cpp_this, and anything else (or a stack that cannot grow) runs the Lua forwarder, which
// gives the same result and the same errors.
enum ForwarderUpvalue { upNative = 1, upLua, upCount, upCppThis };

// The counts with a forwarder of their own; larger ones read the count from the upvalue.
constexpr int FixedCounts = 8;

int results_on_top(lua_State* state) {
    return lua_gettop(state);
}

// Runs the Lua forwarder on every argument as the script passed them.
[[gnu::noinline]] int run_lua_forwarder(lua_State* state, int top) {
    lua_settop(state, top);
    lua_pushvalue(state, lua_upvalueindex(upLua));
    lua_insert(state, 1);
    lua_callk(state, top, LUA_MULTRET, 0, &results_on_top);
    return lua_gettop(state);
}

// True when the stack can hold count values with the native's own LUA_MINSTACK above them.
bool has_room(lua_State* state, int top, int count) {
    return count <= top || lua_checkstack(state, count - top + LUA_MINSTACK);
}

int upvalue_count(lua_State* state) {
    return int(lua_tointeger(state, lua_upvalueindex(upCount)));
}

lua_CFunction upvalue_native(lua_State* state) {
    return lua_tocfunction(state, lua_upvalueindex(upNative));
}

// The arguments cut or filled with nil to count; false, with nothing changed, when the stack cannot grow.
[[gnu::noinline]] bool fit_arguments(lua_State* state, int top, int count) {
    if (!has_room(state, top, count))
        return false;
    lua_settop(state, count);
    return true;
}

// The arguments fitted to count and the native run, or the Lua forwarder where they cannot be fitted.
[[gnu::noinline]] int forward_fitted(lua_State* state, int top, int count, lua_CFunction native) {
    if (!fit_arguments(state, top, count))
        return run_lua_forwarder(state, top);
    return native(state);
}

// The forwarders' work: count() gives the entry's script-side parameters and native() its native function, both
// asked after the look at the stack, so that the fast path keeps nothing but the state across that call.
template <class Count, class Native> int forward_function_to(lua_State* state, Count count, Native native) {
    const int top = lua_gettop(state);
    const int parameters = count();
    if (top != parameters) [[unlikely]]
        return forward_fitted(state, top, parameters, native());
    return native()(state);
}

// Methods are few: one body serves them all.
[[gnu::noinline]] int forward_method_to(lua_State* state, int parameters, lua_CFunction native) {
    const int top = lua_gettop(state);
    const int count = 1 + parameters;
    if (top < 1 || lua_type(state, 1) != LUA_TTABLE || !has_room(state, top, count))
        return run_lua_forwarder(state, top);
    lua_pushvalue(state, lua_upvalueindex(upCppThis));
    lua_rawget(state, 1);
    if (lua_isnil(state, -1))
        return run_lua_forwarder(state, top);
    // self._cpp_this in place of self.
    lua_replace(state, 1);
    if (top != count)
        lua_settop(state, count);
    return native(state);
}

// Count: the script-side parameters, or -1 to read them from the upvalue.
template <int Count> int forward_function(lua_State* state) {
    return forward_function_to(
        state, [state] { return Count >= 0 ? Count : upvalue_count(state); },
        [state] { return upvalue_native(state); });
}

template <int Count> int forward_method(lua_State* state) {
    return forward_method_to(state, Count >= 0 ? Count : upvalue_count(state), upvalue_native(state));
}

template <int... Counts> constexpr std::array<lua_CFunction, FixedCounts + 1> function_forwarders() {
    return {&forward_function<Counts>..., &forward_function<-1>};
}
template <int... Counts> constexpr std::array<lua_CFunction, FixedCounts + 1> method_forwarders() {
    return {&forward_method<Counts>..., &forward_method<-1>};
}

lua_CFunction count_forwarder(bool method, int count) {
    static constexpr auto Functions = function_forwarders<0, 1, 2, 3, 4, 5, 6, 7>();
    static constexpr auto Methods = method_forwarders<0, 1, 2, 3, 4, 5, 6, 7>();
    const int at = count < FixedCounts ? count : FixedCounts;
    return method ? Methods[size_t(at)] : Functions[size_t(at)];
}

// Forwarders of a native and count each: a slot's forwarder finds both in its slot, so its fast path reads
// no upvalue. The slots belong to no Lua state and are shared by every entry with the same native and
// count; once all are taken, the forwarders by count above serve the other entries.
struct ForwardSlot {
    lua_CFunction native;
    int count;
};

template <u32 Size> struct SlotTable {
    ForwardSlot slots[Size] = {};
    u32 used = 0;
    // The slot of the pair, taken on its first use; -1 when every slot is taken.
    i32 find(lua_CFunction native, int count) {
        for (u32 i = 0; i < used; ++i)
            if (slots[i].native == native && slots[i].count == count)
                return i32(i);
        if (used >= Size)
            return -1;
        slots[used] = {native, count};
        return i32(used++);
    }
};

constexpr u32 FunctionSlots = 256;
constexpr u32 MethodSlots = 32;
SlotTable<FunctionSlots> s_function_slots;
SlotTable<MethodSlots> s_method_slots;

template <u32 Slot> int forward_function_slot(lua_State* state) {
    const ForwardSlot& slot = s_function_slots.slots[Slot];
    return forward_function_to(
        state, [&slot] { return slot.count; }, [&slot] { return slot.native; });
}

template <u32 Slot> int forward_method_slot(lua_State* state) {
    const ForwardSlot& slot = s_method_slots.slots[Slot];
    return forward_method_to(state, slot.count, slot.native);
}

template <u32... Slots>
constexpr std::array<lua_CFunction, sizeof...(Slots)> function_slot_forwarders(std::integer_sequence<u32, Slots...>) {
    return {&forward_function_slot<Slots>...};
}
template <u32... Slots>
constexpr std::array<lua_CFunction, sizeof...(Slots)> method_slot_forwarders(std::integer_sequence<u32, Slots...>) {
    return {&forward_method_slot<Slots>...};
}

// The entry's forwarder: its slot's, or the one for its count when no slot is free.
lua_CFunction forwarder(bool method, lua_CFunction native, int count) {
    static constexpr auto Functions = function_slot_forwarders(std::make_integer_sequence<u32, FunctionSlots>());
    static constexpr auto Methods = method_slot_forwarders(std::make_integer_sequence<u32, MethodSlots>());
    const i32 slot = method ? s_method_slots.find(native, count) : s_function_slots.find(native, count);
    if (slot < 0)
        return count_forwarder(method, count);
    return method ? Methods[size_t(slot)] : Functions[size_t(slot)];
}

struct InstallData {
    const ScriptableBase::TypeInfo* info;
};

// Replaces each callable entry's Lua forwarder in the class table by its native forwarder.
int install_forwarders(lua_State* state) {
    const ScriptableBase::TypeInfo& info = *static_cast<InstallData*>(lua_touserdata(state, 1))->info;
    lua_settop(state, 0);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); // 1: the class text's _ENV
    lua_getfield(state, 1, info.class_name);                 // 2: the class table
    if (!lua_istable(state, 2))
        return 0;
    lua_getfield(state, 2, "_Method"); // 3: its methods
    for_each_entry(info, false, [&](const ScriptableBase::Entry& entry, const char*) {
        if (!is_callable(entry.kind))
            return;
        const bool method = entry.kind == ScriptableBase::kindMethod;
        const int table = method ? 3 : 2;
        if (!lua_istable(state, table))
            return;
        lua_getfield(state, table, entry.name);
        if (!lua_isfunction(state, -1)) {
            lua_pop(state, 1);
            return;
        }
        const int count = parameter_count(entry) > 0 ? parameter_count(entry) : 0;
        lua_pushcfunction(state, entry.function);
        lua_pushvalue(state, -2);
        lua_pushinteger(state, count);
        if (method)
            lua_pushstring(state, "_cpp_this");
        lua_pushcclosure(state, forwarder(method, entry.function, count), method ? upCppThis : upCount);
        lua_setfield(state, table, entry.name);
        lua_pop(state, 1);
    });
    return 0;
}

} // namespace

bool ScriptableBase::Registry::add(const TypeInfo* info) {
    if (_count >= MaxTypeInfos) {
        Log::error(Channel, "can't register more than %u type-infos, ignoring\n", MaxTypeInfos);
        return false;
    }
    if (!info)
        return false;
    _infos[_count++] = info;
    return true;
}

ScriptableBase::Registry& ScriptableBase::registry() {
    static Registry registry;
    return registry;
}

bool ScriptableBase::register_type_info(const TypeInfo* info) {
    return registry().add(info);
}

bool ScriptableBase::format_class_text(const TypeInfo& info, char* buffer, u32 size) {
    if (!buffer || size == 0 || !usable(info))
        return false;
    TextBuilder text(buffer, size);
    const char* c = info.class_name;
    text.append(ClassTemplate, c, c, c, c, c, c, c, c, c, c);
    for_each_entry(info, true, [&](const Entry& entry, const char* native) { append_entry(text, c, entry, native); });
    if (text.fits())
        return true;
    Log::error(Channel, "the Lua text of class %s does not fit %u characters, class refused\n", c, size - 1);
    buffer[0] = 0;
    return false;
}

void ScriptableBase::create_shadow(const TypeInfo& info) {
    ScriptEnv* env = ScriptEnv::Instance();
    if (!usable(info) || !env->context()) {
        Log::error(Channel, "no script state, no class table for %s\n", info.class_name ? info.class_name : "?");
        return;
    }
    const char* c = info.class_name;
    Log::debug(c, "creating shadow ");
    static char text[ClassTextSize]; // main thread only; too large for the stack of a binding
    if (!format_class_text(info, text, sizeof(text)))
        return;
    char progress[ProgressSize];
    u32 dots = 0;
    for_each_entry(info, false, [&](const Entry& entry, const char* native) {
        if (entry.kind != kindConstant)
            env->register_global_function(native, entry.function);
        if (dots < ProgressSize - 1)
            progress[dots++] = '.';
    });
    progress[dots] = 0;
    env->exec_expression(text, c, 0);
    InstallData data{&info};
    env->run_protected(&install_forwarders, &data);
    if (Log::level() > 4)
        Log::print("%s done\n", progress);
}

void ScriptableBase::create_all_shadows() {
    const Registry& r = registry();
    for (u32 i = 0; i < r.count(); ++i)
        create_shadow(*r.at(i));
}

void ScriptableBase::destroy_all_shadows() {
    ScriptEnv* env = ScriptEnv::Instance();
    const Registry& r = registry();
    for (u32 i = 0; i < r.count() && env->context(); ++i) {
        const TypeInfo& info = *r.at(i);
        if (!usable(info))
            continue;
        Log::note(info.class_name, "destroy shadow ");
        char text[ResetTextSize];
        TextBuilder builder(text, sizeof(text));
        builder.append(ResetTemplate, info.class_name);
        if (!builder.fits()) {
            Log::error(Channel, "the Lua text of class %s does not fit %u characters, class refused\n", info.class_name,
                       ResetTextSize - 1);
            continue;
        }
        env->exec_expression(text, info.class_name, 0);
        Log::print(" done\n");
    }
}
