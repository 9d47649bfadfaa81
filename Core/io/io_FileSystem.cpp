#include "Core/io/io_FileSystem.h"

#include "Core/base/Log.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"

namespace {

FileSystem* slots[FileSystem::SlotCount] = {};

const char* string_attribute(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a ? a->get_string() : "";
}

// A number attribute as an unsigned size: a value of another type keeps the default (after the
// getter's assertion), anything below 1 gives 0 and anything beyond the range the largest size.
u32 size_attribute(const DataTree::Node* node, const char* name, u32 default_size) {
    const DataTree::Attribute* a = node->find_attribute(name);
    if (!a)
        return default_size;
    const f32 value = a->get_number();
    if (a->type() != DataTree::typeNumber && a->type() != DataTree::typeBinaryFloat)
        return default_size;
    if (!(value >= 1.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return u32(value);
}

} // namespace

void FileSystem::setup(const DataTree::Node* config) {
    if (!slots[0])
        slots[0] = new FileSystemHDD();
    if (slots[3]) {
        Log::warning("FileSystem", "slot 3 already holds a file system, keeping it\n");
    } else if (ArchiveFS* archive = new ArchiveFS()) {
        slots[3] = archive;
        if (const DataTree::Node* node = config ? config->find_child("archive") : nullptr)
            archive->bind(string_attribute(node, "archive_file"), string_attribute(node, "source_dir"),
                          size_attribute(node, "buffer_size", ArchiveFS::DefaultBufferSize));
    }
    for (FileSystem* fs : slots)
        if (fs)
            fs->initialize();
}

FileSystem::~FileSystem() = default;

FileSystem* FileSystem::Instance(u32 index) {
    if (index < SlotCount && slots[index])
        return slots[index];
    if (!slots[0])
        slots[0] = new FileSystemHDD();
    return slots[0];
}

FileSystem* FileSystem::set_slot(u32 index, FileSystem* fs) {
    if (index >= SlotCount)
        return fs;
    FileSystem* previous = slots[index];
    slots[index] = fs;
    return previous;
}
