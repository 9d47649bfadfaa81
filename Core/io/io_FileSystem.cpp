#include "Core/io/io_FileSystem.h"

#include "Core/base/Log.h"
#include "Core/io/io_FileSystemHDD.h"

namespace {

FileSystem* slots[FileSystem::SlotCount] = {};

} // namespace

FileSystem::~FileSystem() = default;

FileSystem* FileSystem::Instance(u32 index) {
    if (index < SlotCount && slots[index])
        return slots[index];
    if (!slots[0])
        slots[0] = new FileSystemHDD();
    return slots[0];
}

FileSystem* FileSystem::slot(u32 index) { return index < SlotCount ? slots[index] : nullptr; }

FileSystem* FileSystem::set_slot(u32 index, FileSystem* fs) {
    if (index >= SlotCount)
        return fs;
    FileSystem* previous = slots[index];
    slots[index] = fs;
    return previous;
}
