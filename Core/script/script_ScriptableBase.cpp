// The type-info registry and the Lua class tables generated from its records.
#include "Core/script/script_ScriptableBase.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"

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
