#include "Engine/Sound3D/a_AudioBufferSet.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"

namespace {

OwnedPool<AudioBufferSet> s_pool;

const char* name_at(const NameTable& names, u32 index) {
    return index < names.count() ? names.name(index) : nullptr;
}

const char* text_or_null(const char* text) {
    return text ? text : "(null)";
}

} // namespace

AudioBufferSet::AudioBufferSet(const char* name) : VersionedResource(name, LogChannel, Version) {
    Handle::create(_handle, this, HandleType);
}

AudioBufferSet::~AudioBufferSet() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

bool AudioBufferSet::load_payload(InStream& stream, const ResourceHeader&) {
    const char* set = name().text();
    // Read aside, so that a damaged record leaves the set as it was.
    NameTable names(MemoryManager::string_allocator());
    if (!names.read(stream)) {
        Log::error(LogChannel, "\"%s\": the name table is damaged\n", set);
        return false;
    }
    u32 count = 0;
    if (!stream.read_record_count(LogChannel, set, "entries", EntryHeaderBytes, count))
        return false;
    FixedArray<Entry> entries;
    if (count && !entries.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u entries of \"%s\"\n", count, set);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Entry& e = entries[i];
        if (stream.remaining() < EntryHeaderBytes) {
            Log::error(LogChannel, "\"%s\" is truncated in entry [%u]\n", set, i);
            return false;
        }
        e.name = name_at(names, stream.read_uint32_ordered());
        e.id = stream.read_uint32_ordered();
        u32 buffers = 0;
        if (!stream.read_record_count(LogChannel, set, "buffer names", 4, buffers))
            return false;
        if (buffers && !e.buffers.allocate(buffers)) {
            Log::error(LogChannel, "no memory for the %u buffer names of \"%s\"\n", buffers, set);
            return false;
        }
        for (const char*& buffer : e.buffers)
            buffer = name_at(names, stream.read_uint32_ordered());
    }
    // The entries point into names, whose texts keep their addresses through the swap.
    _names.swap(names);
    _entries = static_cast<FixedArray<Entry>&&>(entries);
    return true;
}

bool AudioBufferSet::do_unload() {
    _entries.release();
    return true;
}

void AudioBufferSet::dump(u32) {
    Log::write("%s:\n", name().text());
    Log::write("  audio (%u) :\n", entry_count());
    for (u32 i = 0; i < entry_count(); ++i) {
        const Entry& e = _entries[i];
        Log::write("  [%u] \"%s\" (0x%08X) \n", i, text_or_null(e.name), e.id);
        for (const char* buffer : e.buffers)
            Log::write("    \"%s\"\n", text_or_null(buffer));
    }
}

const ShortName& AudioBufferSet::class_key() {
    static const ShortName key(ClassName);
    return key;
}

void AudioBufferSet::register_pool() {
    s_pool.register_pool(ClassName);
}

void AudioBufferSet::unregister_pool() {
    s_pool.unregister_pool();
}

bool AudioBufferSet::is_pool_registered() {
    return s_pool.registered();
}
