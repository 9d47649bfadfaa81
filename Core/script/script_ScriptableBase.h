// ScriptableBase: the base of every native class whose functions scripts call, and the process-wide
// registry of the classes' type-info records.
//
// A class describes its script functions in one static TypeInfo: its name and a list of entries
// (methods, functions, integer constants) ended by an entry of kind 0. For each record the script
// environment makes a global Lua table named after the class with its functions and constants, a method
// table and "shadows": one Lua table per native object, found by the object's cpp_this value (a light
// userdata of the object's address), that carries the class's methods. The native function of an entry
// becomes the global "<class>__<entry>", and the generated Lua functions forward to it:
//
//     Weapon.Fire(a0)              -> Weapon__Fire(a0)
//     Weapon.Shadow(p):Reload(a0)  -> Weapon__Reload(p, a0)
//
// create_shadow runs the text, then puts a native forwarder in place of each generated Lua function: it does
// what the Lua function does (the arguments cut or filled with nil to the entry's count, a method's
// self._cpp_this in place of self, the native's results returned) without a Lua call frame, and calls the
// entry's native function itself rather than looking the global up on each call. Where its fast path does
// not apply (a method's self that is not a table holding _cpp_this) it runs the Lua function, so results
// and errors stay those of the text.
//
// Bindings follow the convention of script_ShadowImpl.h. Records are never freed; the registry only grows.
// Main thread only.
#pragma once

#include "Core/base/Types.h"

#include <lua.hpp>

class ScriptableBase {
public:
    enum : u32 { kindEnd = 0, kindMethod = 1, kindFunction = 2, kindFunctionAlt = 3, kindConstant = 4 };
    static constexpr u32 MaxTypeInfos = 128;
    static constexpr u32 ClassTextSize = 32768;
    static constexpr u32 NativeNameSize = 128; // 127 characters
    static constexpr u32 ProgressSize = 124;   // 123 dots
    static constexpr u32 ResetTextSize = 1024;

    struct Entry {
        u32 kind;
        const char* name;
        // Methods and functions: the number of script-side parameters; constants: the value.
        f64 value;
        lua_CFunction function;
    };
    struct TypeInfo {
        const char* class_name;
        const Entry* entries;
    };

    // The records in registration order; a fixed table that refuses the 129th record.
    class Registry {
    public:
        // False, with an error under "ScriptableBase", when the table is full.
        bool add(const TypeInfo* info);
        u32 count() const { return _count; }
        const TypeInfo* at(u32 index) const { return index < _count ? _infos[index] : nullptr; }

    private:
        const TypeInfo* _infos[MaxTypeInfos] = {};
        u32 _count = 0;
    };

    ScriptableBase() = default;
    virtual ~ScriptableBase() = default;

    // The process-wide registry.
    static Registry& registry();
    static bool register_type_info(const TypeInfo* info);
    // For a constructor: registers the record on the first call with that flag (one flag per class).
    static void register_once(const TypeInfo* info, bool& registered) {
        if (!registered)
            registered = register_type_info(info);
    }

    // The Lua text of the class into buffer (ClassTextSize characters): the class table and its shadow
    // functions, then each entry. False, with an error naming the class, when the text would not fit; an
    // entry whose native name would not fit is left out with an error naming it.
    static bool format_class_text(const TypeInfo& info, char* buffer, u32 size);
    // Registers the native functions, runs the class text on the script environment and puts the native
    // forwarders in place; running it again replaces the class table and drops its shadows.
    static void create_shadow(const TypeInfo& info);
    static void create_all_shadows();
    // Resets every registered class table to the empty form (before the state closes).
    static void destroy_all_shadows();
};
