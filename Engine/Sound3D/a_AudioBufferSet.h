// AudioBufferSet: a compiled resource (class "AudioBufferSet", payload version 1) that groups AudioBuffer
// names: entries, each with a name, a 32-bit identifier and the names of the buffers that belong to it.
// Every set takes a handle of type 1 in the global handle table while it exists. After loading a set is
// read-only.
//
// Payload after the 20-byte record header: the names as a stored NameTable; u32 entry count N; N entries,
// each u32 name index, u32 id, u32 buffer count K and K u32 buffer-name indexes. The words after the name
// table are read in the stream's byte order (little-endian in mode 1, big-endian in mode 2, 0 in any
// other mode). An index outside the name table gives a null name.
//
// A version other than 1 logs "version mismatch ..." and fails before the name table is read. A damaged
// name table, a count larger than the bytes left or a truncated entry fails the load with an error on
// "AudioBufferSet", and the set keeps what it held. Main thread only.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_VersionedResource.h"

class AudioBufferSet : public VersionedResource {
public:
    static constexpr const char* ClassName = "AudioBufferSet";
    static constexpr const char* LogChannel = "AudioBufferSet";
    static constexpr u8 Version = 1;
    static constexpr u32 HandleType = 1;
    // The least bytes of an entry: its name index, id and buffer count.
    static constexpr u32 EntryHeaderBytes = 12;

    struct Entry {
        const char* name = nullptr;
        u32 id = 0;
        FixedArray<const char*> buffers;
    };

    explicit AudioBufferSet(const char* name);
    ~AudioBufferSet() override;

    // "name:", "  audio (N) :", and per entry its index, name and id, then its buffer names.
    void dump(u32 detail) override;

    u32 entry_count() const { return _entries.count(); }
    const Entry& entry(u32 i) const { return _entries[i]; }
    Handle handle() const { return _handle; }

    // Creates the "AudioBufferSet" pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (which unloads and destroys its sets) and deletes it; nothing without one.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Frees the entries and their buffer lists; the set, its handle and its name table stay.
    bool do_unload() override;

private:
    Handle _handle;
    NameTable _names{MemoryManager::string_allocator()};
    FixedArray<Entry> _entries;
};
