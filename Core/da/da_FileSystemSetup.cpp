// The file-system table filled from the application configuration's "/config/file_system" node.
#include "Core/io/io_FileSystem.h"

#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"

void FileSystem::setup(const DataTree::Node* config) {
    if (!slot(0))
        set_slot(0, new FileSystemHDD());
    if (slot(3)) {
        Log::warning("FileSystem", "slot 3 already holds a file system, keeping it\n");
    } else if (ArchiveFS* archive = new ArchiveFS()) {
        set_slot(3, archive);
        if (const DataTree::Node* node = config ? config->find_child("archive") : nullptr) {
            // A value of another type is the getter's assertion and keeps the default.
            const ConfigValues values = ConfigValues::asserting();
            const char* archive_file = "";
            const char* source_dir = "";
            u32 buffer_size = ArchiveFS::DefaultBufferSize;
            values.read_string(node, "archive_file", archive_file);
            values.read_string(node, "source_dir", source_dir);
            values.read_u32(node, "buffer_size", buffer_size);
            archive->bind(archive_file, source_dir, buffer_size);
        }
    }
    for (u32 i = 0; i < SlotCount; ++i)
        if (FileSystem* fs = slot(i))
            fs->initialize();
}
