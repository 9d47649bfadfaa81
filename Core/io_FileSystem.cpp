#include "Core/io_FileSystem.h"

#include "Core/io_FileSystemHDD.h"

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
