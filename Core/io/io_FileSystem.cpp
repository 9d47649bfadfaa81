#include "Core/io/io_FileSystem.h"

#include "Core/base/Log.h"
#include "Core/io/io_FileSystemHDD.h"

#include <atomic>
#include <mutex>

namespace {

// Any thread may ask for a file system; the disk is made once, by whichever asks first.
std::atomic<FileSystem*> slots[FileSystem::SlotCount] = {};
std::mutex first_disk_lock;

} // namespace

FileSystem::~FileSystem() = default;

FileSystem* FileSystem::Instance(u32 index) {
    if (index < SlotCount) {
        if (FileSystem* fs = slots[index].load(std::memory_order_acquire))
            return fs;
    }
    if (FileSystem* fs = slots[0].load(std::memory_order_acquire))
        return fs;
    std::lock_guard<std::mutex> hold(first_disk_lock);
    FileSystem* fs = slots[0].load(std::memory_order_acquire);
    if (!fs) {
        fs = new FileSystemHDD();
        slots[0].store(fs, std::memory_order_release);
    }
    return fs;
}

FileSystem* FileSystem::slot(u32 index) {
    return index < SlotCount ? slots[index].load(std::memory_order_acquire) : nullptr;
}

FileSystem* FileSystem::set_slot(u32 index, FileSystem* fs) {
    if (index >= SlotCount)
        return fs;
    std::lock_guard<std::mutex> hold(first_disk_lock);
    return slots[index].exchange(fs, std::memory_order_acq_rel);
}
