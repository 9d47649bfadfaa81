#include "Engine/Game3D/World/g_SharedData.h"

#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

namespace game3d {

namespace {

constexpr const char* NonRegistered = "<non-registered var>";

// indent spaces, at most 63.
struct Prefix {
    explicit Prefix(u32 indent) {
        const u32 n = indent < sizeof(text) - 1 ? indent : u32(sizeof(text) - 1);
        for (u32 i = 0; i < n; ++i)
            text[i] = ' ';
        text[n] = 0;
    }
    char text[64];
};

u32 owner_of(u64 key) {
    return u32(key >> 32);
}
u32 hash_of(u64 key) {
    return u32(key);
}

} // namespace

SharedData& SharedData::world() {
    static SharedData* store = new SharedData("game3d::World");
    return *store;
}

u32 SharedData::name_hash(const char* name) {
    return StringUtil::hash(name ? name : "");
}

u32 SharedData::register_name(const char* name, const char* kind) {
    const u32 hash = name_hash(name);
    if (_names.find(hash))
        return hash;
    const char* copy = _pool.add(name ? name : "");
    if (copy && _names.insert_absent(hash, copy) != HashTab<const char*>::npos)
        Log::debug(_channel, "\"%s\" %s-var registered\n", name ? name : "", kind);
    return hash;
}

u32 SharedData::register_number_var(const char* name) {
    return register_name(name, "number");
}
u32 SharedData::register_boolean_var(const char* name) {
    return register_name(name, "boolean");
}
u32 SharedData::register_string_var(const char* name) {
    return register_name(name, "string");
}

const char* SharedData::registered_name(u32 hash) const {
    const auto* e = _names.find(hash);
    return e ? e->value : nullptr;
}

const char* SharedData::name_for(u32 hash) const {
    const char* name = registered_name(hash);
    return name ? name : NonRegistered;
}

f32 SharedData::number_var(u32 uid, u32 hash) const {
    if (const auto* e = _numbers.find(key(uid, hash)))
        return e->value;
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning zero (uid= %u)\n", hash, name_for(hash), uid);
    return 0.0f;
}

f32 SharedData::number_var(u32 uid, const char* name) const {
    const u32 hash = name_hash(name);
    if (const auto* e = _numbers.find(key(uid, hash)))
        return e->value;
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning zero (uid= %u)\n", hash, name ? name : "", uid);
    return 0.0f;
}

bool SharedData::boolean_var(u32 uid, u32 hash) const {
    if (const auto* e = _booleans.find(key(uid, hash)))
        return e->value != 0;
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning false (uid= %u)\n", hash, name_for(hash), uid);
    return false;
}

bool SharedData::boolean_var(u32 uid, const char* name) const {
    const u32 hash = name_hash(name);
    if (const auto* e = _booleans.find(key(uid, hash)))
        return e->value != 0;
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning false (uid= %u)\n", hash, name ? name : "", uid);
    return false;
}

const char* SharedData::string_var(u32 uid, u32 hash) const {
    if (const auto* e = _strings.find(key(uid, hash)))
        return e->value.text();
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning empty string (uid= %u)\n", hash, name_for(hash),
               uid);
    return "";
}

const char* SharedData::string_var(u32 uid, const char* name) const {
    const u32 hash = name_hash(name);
    if (const auto* e = _strings.find(key(uid, hash)))
        return e->value.text();
    Log::error(_channel, "unknown variable [%08X] \"%s\", returning empty string (uid= %u)\n", hash, name ? name : "",
               uid);
    return "";
}

bool SharedData::set_number_var(u32 uid, u32 hash, f32 value) {
    _numbers.insert(key(uid, hash), value);
    return true;
}

bool SharedData::set_boolean_var(u32 uid, u32 hash, bool value) {
    _booleans.insert(key(uid, hash), u8(value ? 1 : 0));
    return true;
}

bool SharedData::set_string_var(u32 uid, u32 hash, const char* value) {
    _strings.insert(key(uid, hash), Text(value ? value : ""));
    return true;
}

void SharedData::dump_number_vars(u32 uid, u32 indent) const {
    const Prefix prefix(indent);
    u32 count = 0;
    for (const auto& e : _numbers)
        count += owner_of(e.key) == uid;
    Log::write("%snumber vars (%u) :\n", prefix.text, count);
    for (const auto& e : _numbers) {
        if (owner_of(e.key) != uid)
            continue;
        const f64 value = e.value;
        if (const char* name = registered_name(hash_of(e.key)))
            Log::write("%s  %-12s = %3.2f\n", prefix.text, name, value);
        else
            Log::write("%s  [%08X] = %3.2f\n", prefix.text, hash_of(e.key), value);
    }
}

void SharedData::dump_boolean_vars(u32 uid, u32 indent) const {
    const Prefix prefix(indent);
    u32 count = 0;
    for (const auto& e : _booleans)
        count += owner_of(e.key) == uid;
    Log::write("%sboolean vars (%u) :\n", prefix.text, count);
    for (const auto& e : _booleans) {
        if (owner_of(e.key) != uid)
            continue;
        const char* value = e.value ? "true" : "false";
        if (const char* name = registered_name(hash_of(e.key)))
            Log::write("%s  %-12s = %s\n", prefix.text, name, value);
        else
            Log::write("%s  [%08X] = %s\n", prefix.text, hash_of(e.key), value);
    }
}

void SharedData::dump_string_vars(u32 uid, u32 indent) const {
    const Prefix prefix(indent);
    u32 count = 0;
    for (const auto& e : _strings)
        count += owner_of(e.key) == uid;
    Log::write("%sstring vars (%u) :\n", prefix.text, count);
    for (const auto& e : _strings) {
        if (owner_of(e.key) != uid)
            continue;
        if (const char* name = registered_name(hash_of(e.key)))
            Log::write("%s  %-12s = \"%s\"\n", prefix.text, name, e.value.text());
        else
            Log::write("%s  [%08X] = \"%s\"\n", prefix.text, hash_of(e.key), e.value.text());
    }
}

} // namespace game3d
