// The default sources of the configuration readers: the slots of the file-system table.
#include "Core/da/da_FileSource.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"

namespace {

class FileSystemSource : public DataFileSource {
public:
    explicit FileSystemSource(u32 slot) : _slot(slot) {}

    bool exists(const char* path) override { return path && path[0] && FileSystem::Instance(_slot)->exists(path); }
    InStream* open(const char* path) override { return path ? FileSystem::Instance(_slot)->open_input(path) : nullptr; }
    void close(InStream* stream) override {
        if (stream)
            FileSystem::Instance(_slot)->close(stream);
    }

    Date file_time(const char* path) override {
        return path && path[0] ? FileSystem::Instance(_slot)->file_time(path, 2) : Date();
    }

private:
    u32 _slot;
};

} // namespace

Date DataFileSource::file_time(const char*) {
    return Date();
}

namespace {

DataFileSource* s_slots[DataFileSource::SlotCount] = {};

} // namespace

DataFileSource* DataFileSource::Instance(u32 index) {
    DataFileSource* source = index < SlotCount ? s_slots[index] : nullptr;
    if (source)
        return source;
    if (s_slots[DiskSlot])
        return s_slots[DiskSlot];
    static FileSystemSource sources[SlotCount] = {FileSystemSource(0), FileSystemSource(1), FileSystemSource(2),
                                                  FileSystemSource(3)};
    return &sources[index < SlotCount ? index : DiskSlot];
}

void DataFileSource::set_instance(u32 index, DataFileSource* source) {
    if (index < SlotCount)
        s_slots[index] = source;
}
