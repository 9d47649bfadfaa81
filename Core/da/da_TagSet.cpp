#include "Core/da/da_TagSet.h"

#include "Core/da/da_TypeTable.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

const char* const Channel = "TagSet";

using Registry = TypeTable<TagSetType, TagSet::MaxTypes>;

bool g_created = false;

// Static storage, created zeroed on first use and never destroyed before the process ends.
Registry& registry() {
    static Registry instance;
    g_created = true;
    return instance;
}

const TagSetType* g_default = nullptr;
bool g_registering_default = false;
// What a type hash of 0 finds: a record without name or tags.
const TagSetType g_nameless{};

void ensure_default() {
    if (g_default || g_registering_default)
        return;
    g_registering_default = true;
    TagSet::register_type("Default");
    g_registering_default = false;
    g_default = registry().types.find(StringUtil::hash("Default"));
    if (!g_default)
        g_default = &g_nameless;
}

const TagSetType* type_by_hash(u32 type_hash) {
    ensure_default();
    return registry().find_or(type_hash, &g_nameless, g_default, Channel);
}

TagSetType* find_type(const char* type_name) {
    return registry().types.find(StringUtil::hash(type_name));
}

u32 mask_of(const TagSetType& type, const char* list) {
    if (std::strcmp(list, "*") == 0)
        return 0xFFFFFFFFu;
    char buffer[TagSet::MaxTextLength + 1];
    char* names[TagSet::MaxNamesInText];
    u32 count = 0;
    StringUtil::tokenize(list, ",;|", sizeof(buffer), buffer, TagSet::MaxNamesInText, names, &count);
    u32 mask = 0;
    for (u32 i = 0; i < count; ++i)
        if (const TagSetTag* tag = type.tags.find(StringUtil::hash(names[i])))
            mask |= tag->mask;
    return mask;
}

} // namespace

TagSet::TagSet() : _mask(0) {
    ensure_default();
    _type = g_default;
}

TagSet::TagSet(u32 type_hash) : _mask(0), _type(type_by_hash(type_hash)) {}

void TagSet::set_type(u32 type_hash) {
    _type = type_by_hash(type_hash);
}

void TagSet::assign(const char* tag_name_list) {
    ensure_default();
    if (!ASSERT(tag_name_list))
        return;
    _mask = mask_of(*_type, tag_name_list);
}

u32 TagSet::to_text(u32 size, char* buffer) const {
    ensure_default();
    if (!ASSERT(buffer && size > 0))
        return 0;
    u32 length = 0;
    buffer[0] = 0;
    for (const auto& slot : _type->tags) {
        if (!(slot.value.mask & _mask))
            continue;
        for (const char* p = slot.value.name; *p && length + 1 < size; ++p)
            buffer[length++] = *p;
        if (length + 1 < size)
            buffer[length++] = ',';
    }
    if (length > 0 && buffer[length - 1] == ',')
        --length;
    buffer[length] = 0;
    return length;
}

TagSet::Text TagSet::to_text() const {
    Text text;
    to_text(TextSize, text.text);
    return text;
}

void TagSet::register_type(const char* type_name) {
    if (!g_registering_default)
        ensure_default();
    if (!ASSERT(type_name))
        return;
    registry().add(type_name, Channel);
}

void TagSet::register_tag(const char* type_name, const char* tag_name) {
    ensure_default();
    const bool have_type = ASSERT(type_name);
    const bool have_tag = ASSERT(tag_name);
    if (!have_type || !have_tag)
        return;
    TagSetType* type = find_type(type_name);
    if (!type) {
        Log::error(Channel, "unknown tag-set \"%s\", ignoring tag \"%s\" registration\n", type_name, tag_name);
        return;
    }
    const u32 key = StringUtil::hash(tag_name);
    u32 mask = 0;
    if (const TagSetTag* existing = type->tags.find(key)) {
        Log::warning(Channel, "re-definition of \"%s\" in \"%s\"\n", tag_name, type_name);
        mask = existing->mask;
    } else {
        // A 33rd tag would have no bit of its own; it is refused rather than sharing bit 0.
        if (type->tag_count >= TagSetType::MaxTags) {
            Log::error(Channel, "failed to register tag \"%s\" in \"%s\": all %u bits are used\n", tag_name, type_name,
                       TagSetType::MaxTags);
            return;
        }
        mask = 1u << type->tag_count;
        if (type->tags.insert(key, TagSetTag{mask, tag_name}) < 0)
            return;
        ++type->tag_count;
    }
    Log::debug(Channel, "registered tag \"%s\" (%08X) in \"%s\"\n", tag_name, mask, type_name);
}

void TagSet::unregister_tags(const char* type_name) {
    ensure_default();
    if (!ASSERT(type_name))
        return;
    TagSetType* type = find_type(type_name);
    if (!type) {
        Log::error(Channel, "unknown tag-set \"%s\", ignoring tags un-registration\n", type_name);
        return;
    }
    type->tags = FixedHashTab<TagSetTag, TagSetType::Slots>();
    type->tag_count = 0;
    Log::debug(Channel, "un-registered tags in \"%s\"\n", type_name);
}

bool TagSet::is_registered(const char* type_name) {
    if (!g_registering_default)
        ensure_default();
    if (!ASSERT(type_name))
        return false;
    return find_type(type_name) != nullptr;
}

bool TagSet::is_tag_registered(const char* type_name, const char* tag_name) {
    ensure_default();
    if (!ASSERT(type_name))
        return false;
    const TagSetType* type = find_type(type_name);
    if (!type || !tag_name)
        return false;
    return std::strcmp(tag_name, "*") == 0 || type->tags.find(StringUtil::hash(tag_name)) != nullptr;
}

u32 TagSet::mask_from_names(const char* type_name, const char* tag_name_list) {
    const bool have_type = ASSERT(type_name);
    const bool have_list = ASSERT(tag_name_list);
    if (!have_type || !have_list || !g_created)
        return 0;
    const TagSetType* type = find_type(type_name);
    return type ? mask_of(*type, tag_name_list) : 0;
}
