// DataFileSource: the files the configuration readers open, by slot of the file-system table: slot 0 is
// the disk, slot 3 the package archive. The readers reach files only through this interface, so tests
// replace a slot with files of their own and the file-system layer can take the slots over.
//
// An empty slot falls back to an installed slot 0; with nothing installed, each slot reads through the
// same slot of the file-system table.
#pragma once

#include "Core/base/Timespan.h"
#include "Core/base/Types.h"

class InStream;

class DataFileSource {
public:
    static constexpr u32 SlotCount = 4;
    static constexpr u32 DiskSlot = 0;
    static constexpr u32 ArchiveSlot = 3;

    virtual ~DataFileSource() = default;

    // True when a file (or directory) of that name exists.
    virtual bool exists(const char* path) = 0;
    // An input stream over the file, or null after logging why it did not open. The source owns the
    // stream until it is handed back to close().
    virtual InStream* open(const char* path) = 0;
    virtual void close(InStream* stream) = 0;
    // The file's last-write time; the current time when it does not exist or has none.
    virtual Date file_time(const char* path);

    static DataFileSource* Instance(u32 index);
    // Installs a source in a slot (null empties it); the caller keeps ownership and must empty the
    // slot before destroying the source.
    static void set_instance(u32 index, DataFileSource* source);
};
