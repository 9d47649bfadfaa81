// The table of run-time registered types behind the Enum and TagSet registries: at most MaxTypes
// records keyed by the hash of their names, reporting on the registry's own channel.
#pragma once

#include "Core/base/Log.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/str/StringUtil.h"

#include <cstring>

template <class Record, u32 MaxTypes> struct TypeTable {
    FixedHashTab<Record, MaxTypes> types;
    u32 count = 0;

    // Adds a record named type_name (cut to the record's name length). A known name keeps its first
    // record (a warning); a full table refuses the name (an error).
    void add(const char* type_name, const char* channel) {
        const u32 hash = StringUtil::hash(type_name);
        if (types.find(hash)) {
            Log::warning(channel, "\"%s\" already registered, ignoring registration\n", type_name);
            return;
        }
        if (count >= MaxTypes) {
            Log::error(channel, "failed to register \"%s\": all %u types are used\n", type_name, MaxTypes);
            return;
        }
        Record record{};
        record.hash = hash;
        const size_t length = strnlen(type_name, Record::MaxNameLength);
        std::memcpy(record.name, type_name, length);
        record.name[length] = 0;
        if (types.insert(hash, record) < 0)
            return;
        ++count;
        Log::debug(channel, "\"%s\" registered (%08X)\n", type_name, hash);
    }

    // The record of a type hash: the nameless record for 0, the fallback for an unknown hash (with the
    // error "unknown type [%08X], using Default\n").
    const Record* find_or(u32 type_hash, const Record* nameless, const Record* fallback, const char* channel) const {
        if (type_hash == 0)
            return nameless;
        if (const Record* type = types.find(type_hash))
            return type;
        Log::error(channel, "unknown type [%08X], using Default\n", type_hash);
        return fallback;
    }
};
