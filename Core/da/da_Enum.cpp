#include "Core/da/da_Enum.h"

#include "Core/da/da_TypeTable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

const char* const Channel = "Enum";

using Registry = TypeTable<EnumType, Enum::MaxTypes>;

// Static storage, created zeroed on first use and never destroyed before the process ends.
Registry& registry() {
    static Registry instance;
    return instance;
}

const EnumType* g_default = nullptr;
bool g_registering_default = false;
// What a type hash of 0 finds: a record without name or items.
const EnumType g_nameless{};

void ensure_default() {
    if (g_default || g_registering_default)
        return;
    g_registering_default = true;
    Enum::register_type("Default");
    Enum::register_item("Default", 0, "defaultDefault");
    g_registering_default = false;
    g_default = registry().types.find(StringUtil::hash("Default"));
    if (!g_default)
        g_default = &g_nameless;
}

u32 item_key(const char* item_name) {
    char lowered[Enum::MaxItemKeyLength + 1];
    StringUtil::to_lower_copy(lowered, item_name, sizeof(lowered));
    return StringUtil::hash(lowered);
}

const EnumType* type_by_hash(u32 type_hash) {
    ensure_default();
    return registry().find_or(type_hash, &g_nameless, g_default, Channel);
}

} // namespace

Enum::Enum() : _value(0) {
    ensure_default();
    _type = g_default;
}

Enum::Enum(u32 type_hash) : _value(0), _type(type_by_hash(type_hash)) {}

Enum Enum::of_value(u32 value) {
    Enum e;
    e._value = value;
    return e;
}

void Enum::set_type(u32 type_hash) {
    _type = type_by_hash(type_hash);
}

void Enum::assign(const char* item_name) {
    ensure_default();
    if (!ASSERT(item_name))
        return;
    if (const EnumItem* item = _type->items.find(item_key(item_name))) {
        _value = item->value;
        return;
    }
    Log::error(Channel, "unknown item \"%s\" of \"%s\", ignoring assignment\n", item_name, _type->name);
}

const char* Enum::name() const {
    ensure_default();
    for (const auto& slot : _type->items)
        if (slot.value.value == _value)
            return slot.value.name;
    return "<unknown>";
}

void Enum::register_type(const char* type_name) {
    if (!g_registering_default)
        ensure_default();
    if (!ASSERT(type_name))
        return;
    registry().add(type_name, Channel);
}

void Enum::register_item(const char* type_name, u32 value, const char* item_name) {
    if (!g_registering_default)
        ensure_default();
    const bool have_type = ASSERT(type_name);
    const bool have_item = ASSERT(item_name);
    if (!have_type || !have_item)
        return;
    EnumType* type = registry().types.find(StringUtil::hash(type_name));
    if (!type) {
        Log::error(Channel, "unknown enum \"%s\", ignoring item \"%s\" registration\n", type_name, item_name);
        return;
    }
    const u32 key = item_key(item_name);
    if (const EnumItem* existing = type->items.find(key)) {
        Log::warning(Channel, "ignoring re-definition of \"%s\" in \"%s\" (from %u to %u)\n", item_name, type_name,
                     existing->value, value);
    } else {
        if (type->item_count >= EnumType::MaxItems || type->items.insert(key, EnumItem{value, item_name}) < 0) {
            Log::error(Channel, "failed to register %u as \"%s\" in \"%s\"\n", value, item_name, type_name);
            return;
        }
        ++type->item_count;
    }
    Log::debug(Channel, "registered %u as \"%s\" in \"%s\"\n", value, item_name, type_name);
}

bool Enum::is_registered(const char* type_name) {
    if (!g_registering_default)
        ensure_default();
    if (!ASSERT(type_name))
        return false;
    return registry().types.find(StringUtil::hash(type_name)) != nullptr;
}
