// The item database's store, its start-up load and its look-ups.
#include "Game/Config/kt_CharItemDB.h"

#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr u32 PatternBuffer = 256;

Array<kt_ItemPackConfig>& store() {
    static Array<kt_ItemPackConfig> packs;
    return packs;
}

void fill(const kt_ItemPackConfig::Item& item, ItemInfo& out) {
    out.guid = item.guid;
    out.item_type.assign(item.item_type.text());
    out.display_name.assign(item.display_name.text());
    out.decor_subclass.assign(item.decor_subclass.text());
    out.skin_name.assign(item.skin_name.text()); // cut to its 27 characters
    out.unlock_cost = u32(item.unlock_cost);
    out.cost = u32(item.cost);
}

bool serves(const kt_ItemPackConfig& pack, u32 subclass_hash) {
    for (const kt_ItemPackConfig::TargetCharacter& target : pack.target_character)
        if (target.subclass_name.hash() == subclass_hash)
            return true;
    return false;
}

// The file's pack into the store; false (logged) when it holds none.
bool load_pack_file(FileSystem* disk, const char* path) {
    InStream* stream = disk->open_input(path);
    if (!stream) {
        Log::error(Channel, "the item pack \"%s\" does not open, skipped\n", path);
        return false;
    }
    kt_ItemPackConfig* pack = static_cast<kt_ItemPackConfig*>(MemoryManager::alloc(sizeof(kt_ItemPackConfig)));
    bool added = false;
    if (pack) {
        new (pack) kt_ItemPackConfig();
        set_defaults_in_every_slot(kt_ItemPackConfig::attribute_table(), pack);
        // A view filed nowhere, over the pack's table.
        Serializable view(pack, &kt_ItemPackConfig::attribute_table());
        if (view.load_stream_named(stream, path))
            added = CharItemDB::add_pack(*pack);
        else
            Log::error(Channel, "the file \"%s\" holds no item pack, skipped\n", path);
        pack->~kt_ItemPackConfig();
        MemoryManager::free(pack);
    } else {
        Log::error(Channel, "no memory to read the item pack \"%s\"\n", path);
    }
    disk->close(stream);
    return added;
}

} // namespace

bool CharItemDB::add_pack(const kt_ItemPackConfig& pack) {
    if (store().push_back(pack) == Array<kt_ItemPackConfig>::npos) {
        Log::error(Channel, "no room for the item pack \"%s\"\n", pack.name.text());
        return false;
    }
    return true;
}

u32 CharItemDB::load_packs(const char* pattern) {
    FileSystem* disk = FileSystem::Instance(0);
    Array<FileSystem::Name> files(MemoryManager::tmp_allocator());
    if (!disk || !disk->list_files(pattern ? pattern : PackPattern, &files))
        return 0;
    // In the order of the names.
    Array<const char*> names(MemoryManager::tmp_allocator());
    for (const FileSystem::Name& file : files) {
        if (names.push_back(file.data()) == Array<const char*>::npos) {
            Log::error(Channel, "no room to list the item packs\n");
            return 0;
        }
    }
    containers::sort(names.data(), names.count(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    u32 added = 0;
    for (const char* name : names)
        added += load_pack_file(disk, name) ? 1 : 0;
    return added;
}

u32 CharItemDB::pack_count() {
    return store().count();
}

const kt_ItemPackConfig* CharItemDB::pack_at(u32 index) {
    return index < store().count() ? &store()[index] : nullptr;
}

u32 CharItemDB::list(const char* subclass_name, const char* patterns, Array<ItemInfo>& out) {
    out.clear();
    if (!subclass_name || !patterns)
        return 0;
    char buffer[PatternBuffer];
    char* tokens[MaxPatterns] = {};
    u32 token_count = 0;
    StringUtil::tokenize(patterns, ",; \t", sizeof(buffer), buffer, MaxPatterns, tokens, &token_count);
    if (token_count == 0)
        return 0;
    // Each token as "*token*", cut to 58 characters.
    char wildcards[MaxPatterns][60];
    for (u32 t = 0; t < token_count; ++t)
        StringUtil::format(wildcards[t], 59, "*%s*", tokens[t]);
    const u32 subclass_hash = StringUtil::hash(subclass_name);
    for (const kt_ItemPackConfig& pack : store()) {
        if (!serves(pack, subclass_hash))
            continue;
        for (const kt_ItemPackConfig::Item& item : pack.item) {
            for (u32 t = 0; t < token_count; ++t) {
                if (!StringUtil::wildcard_match(wildcards[t], item.item_type.text()))
                    continue;
                ItemInfo info;
                fill(item, info);
                if (out.push_back(info) == Array<ItemInfo>::npos)
                    Log::error(Channel, "no room to list the item %i\n", item.guid);
                break;
            }
        }
    }
    return out.count();
}

bool CharItemDB::find(i32 guid, ItemInfo& out) {
    bool found = false;
    for (const kt_ItemPackConfig& pack : store()) {
        for (const kt_ItemPackConfig::Item& item : pack.item) {
            if (item.guid == guid) {
                fill(item, out);
                found = true;
            }
        }
    }
    return found;
}

i32 CharItemDB::find_guid(const char* item_type, const char* decor_subclass, const char* skin_name) {
    if (!item_type || !decor_subclass || !skin_name)
        return -1;
    i32 guid = -1;
    for (const kt_ItemPackConfig& pack : store()) {
        for (const kt_ItemPackConfig::Item& item : pack.item) {
            if (strcasecmp(item.item_type.text(), item_type) == 0 &&
                strcasecmp(item.decor_subclass.text(), decor_subclass) == 0 &&
                strcasecmp(item.skin_name.text(), skin_name) == 0) {
                guid = item.guid;
                break;
            }
        }
    }
    return guid;
}

void CharItemDB::clear() {
    store() = Array<kt_ItemPackConfig>();
}

} // namespace ktw1
