// The memory manager's diagnostics: the tracking switch, the two statistics tables and memory snapshots.
#include "Core/mem/MemoryManager.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/diag/DebugManager.h"
#include "Core/io/NameTable.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/CrtAllocator.h"
#include "Core/mem/mem_Tracking.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

const char* s_categories[MemoryManager::CategoryCount] = {};

const char EqualsLine[] = "================================================================================"
                          "================\n";
const char HyphenLine[] = "--------------------------------------------------------------------------------"
                          "----------------\n";
static_assert(sizeof(EqualsLine) == 98 && sizeof(HyphenLine) == 98, "96 characters and a line break");

struct Thousands {
    char text[StringUtil::NumberTextSize];
    explicit Thousands(i64 v) { StringUtil::format_thousands(text, v, '\''); }
};

// The snapshot's names: one table, and the bytes its stored form takes, which must stay within the block.
class SnapshotNames {
public:
    explicit SnapshotNames(Allocator* alloc) : _names(alloc) {}
    ~SnapshotNames() { _names.clear(); }

    // The index of the name; fallback when it would not fit the block; -1 when the table refuses it.
    i32 add(const char* text, i32 fallback) {
        const i32 known = _names.find(text);
        if (known >= 0)
            return known;
        const u32 bytes = (u32(std::strlen(text)) + 4) & ~3u;
        if (_size + bytes > MemoryManager::SnapshotNameBlock - 4)
            return fallback;
        const i32 index = _names.add(text);
        if (index >= 0)
            _size += bytes;
        return index;
    }
    u32 size() const { return _size; }
    const NameTable& table() const { return _names; }

private:
    NameTable _names;
    u32 _size = 8;
};

u32 write_u16(OutStream& out, u16 v) {
    const u8 bytes[2] = {u8(v & 0xFF), u8(v >> 8)};
    return out.write(bytes, 2);
}

void put_u16(u8* at, u16 v) {
    at[0] = u8(v & 0xFF);
    at[1] = u8(v >> 8);
}

void put_u32(u8* at, u32 v) {
    for (int i = 0; i < 4; ++i)
        at[i] = u8(v >> (8 * i));
}

} // namespace

void MemoryManager::set_tracking(bool on) {
    memtrack::set_enabled(on);
    for (u32 i = 0; i < CategoryCount; ++i)
        s_categories[i] = nullptr;
}

bool MemoryManager::tracking() {
    return memtrack::enabled();
}

const char* MemoryManager::category_name(u32 index) {
    return index < CategoryCount ? s_categories[index] : nullptr;
}

void MemoryManager::dump_usage() {
    AllocatorStats stats[MaxAllocators];
    const u32 n = get_stats(MaxAllocators, stats);
    const char* format = "%-15s %-15s %-15s  %-10s %-10s %-10s\n";
    Log::print("%s", EqualsLine);
    Log::print(format, "name", "peak", "current", "alloc()", "free()", "realloc()");
    Log::print("%s", EqualsLine);
    i64 current = 0, alloc = 0, free = 0, realloc = 0;
    for (u32 i = 0; i < n; ++i) {
        const AllocatorStats& s = stats[i];
        Log::print(format, s.name, Thousands(s.peak).text, Thousands(s.current).text, Thousands(s.alloc).text,
                   Thousands(s.free).text, Thousands(s.realloc).text);
        current += s.current;
        alloc += s.alloc;
        free += s.free;
        realloc += s.realloc;
    }
    Log::print("%s", HyphenLine);
    Log::print(format, "TOTAL", "<no-use>", Thousands(current).text, Thousands(alloc).text, Thousands(free).text,
               Thousands(realloc).text);
    Log::print("%s", EqualsLine);
}

void MemoryManager::dump_stats(bool detail) {
    AllocatorStats stats[MaxAllocators];
    const u32 n = get_stats(MaxAllocators, stats);
    Log::print("%s", EqualsLine);
    Log::print("%-15s %-15s %-10s %-10s %-10s %-10s %-10s %-10s\n", "name", "peak", "alloc()", "free()", "realloc()",
               "resize()", "expand()", "shrink()");
    Log::print("%s", EqualsLine);
    u32 alloc = 0, free = 0, realloc = 0, resize = 0, expand = 0, shrink = 0;
    for (u32 i = 0; i < n; ++i) {
        const AllocatorStats& s = stats[i];
        Log::print("%-15s %-15s %-10s %-10s %-10s %-10s %-10s %-10s\n", s.name, Thousands(s.peak).text,
                   Thousands(s.alloc).text, Thousands(s.free).text, Thousands(s.realloc).text, Thousands(s.resize).text,
                   Thousands(s.expand).text, Thousands(s.shrink).text);
        alloc += u32(s.alloc);
        free += u32(s.free);
        realloc += u32(s.realloc);
        resize += u32(s.resize);
        expand += u32(s.expand);
        shrink += u32(s.shrink);
    }
    Log::print("%s", HyphenLine);
    Log::print("%-15s %-15s %-10u %-10u %-10u %-10u %-10u %-10u\n", "TOTAL", "(no use)", alloc, free, realloc, resize,
               expand, shrink);
    Log::print("%s", HyphenLine);
    if (!detail)
        return;
    Allocator* allocators[MaxAllocators];
    const u32 count = get_allocators(MaxAllocators, allocators);
    for (u32 i = 0; i < count; ++i) {
        char buffer[4096];
        std::memset(buffer, 0, sizeof(buffer));
        allocators[i]->dump(sizeof(buffer), buffer);
        buffer[sizeof(buffer) - 1] = 0;
        Log::print("%s", buffer);
    }
}

u32 MemoryManager::dump_allocations(OutStream& out) {
    const u32 frame = Core::Instance()->frame_count();
    CrtAllocator dbg_mem("DbgMem");
    SnapshotNames names(&dbg_mem);
    MemoryLock lock;

    const i32 empty = names.add("", 0);
    u16 categories[CategoryCount];
    for (u32 i = 0; i < CategoryCount; ++i)
        categories[i] = u16(s_categories[i] ? names.add(s_categories[i], empty) : empty);
    const i32 unknown = names.add("<unknown>", empty);

    Allocator* allocators[MaxAllocators];
    const u32 count = get_allocators(MaxAllocators, allocators);
    u64 capacity = 0;
    for (u32 a = 0; a < count; ++a) {
        const auto* table = static_cast<const memtrack::Table*>(allocators[a]->tracking_table());
        for (u32 i = 0; table && i < memtrack::TableEntries; ++i)
            capacity += table->entries[i].key != 0;
    }
    u8* records = capacity ? static_cast<u8*>(dbg_mem.alloc(u32(capacity * SnapshotRecordSize))) : nullptr;
    if (capacity && !records) {
        Log::error("MemoryManager", "no memory for a snapshot of %u records\n", u32(capacity));
        capacity = 0;
    }

    u32 n = 0;
    for (u32 a = 0; a < count && n < capacity; ++a) {
        const auto* table = static_cast<const memtrack::Table*>(allocators[a]->tracking_table());
        if (!table)
            continue;
        i32 name = names.add(allocators[a]->name(), unknown);
        if (name < 0)
            name = unknown;
        for (u32 i = 0; i < memtrack::TableEntries && n < capacity; ++i) {
            const memtrack::Entry& e = table->entries[i];
            if (e.key == 0)
                continue;
            u8* r = records + u64(n++) * SnapshotRecordSize;
            const u32 flags = e.record.flags;
            const bool live = (flags & AllocationRecord::flagAllocated) && !(flags & AllocationRecord::flagReleased);
            put_u32(r, e.record.size);
            put_u32(r + 4, (u32(name) & 0xFFFF) | (live ? 0x80000000u : 0));
            for (u32 f = 0; f < AllocationRecord::StackDepth; ++f) {
                ResolvedAddress where;
                where.address = e.record.alloc_stack[f];
                DebugManager::resolve_address(where);
                u8* at = r + 8 + 8 * f;
                put_u16(at, u16(names.add(where.name, unknown)));
                put_u16(at + 2, u16(names.add(where.file, unknown)));
                put_u16(at + 4, u16(where.line));
                put_u16(at + 6, 0);
            }
        }
    }

    const u32 padding = SnapshotNameBlock - 4 - names.size();
    u32 written = out.write_uint32(frame);
    written += names.table().write(out);
    written += out.write_uint32(padding);
    written += out.fill(padding, 0xAA);
    for (u32 i = 0; i < CategoryCount; ++i)
        written += write_u16(out, categories[i]);
    written += out.write_uint32(n);
    if (n)
        written += out.write(records, n * SnapshotRecordSize);
    dbg_mem.free(records);
    return written;
}
