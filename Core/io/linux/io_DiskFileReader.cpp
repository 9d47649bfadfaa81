// The default file reader of the command line and the scratch pad: the disk file system.
#include "Core/io/io_FileReader.h"

#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"

namespace {

class DiskFileReader : public FileReader {
public:
    bool exists(const char* path) override { return path && path[0] && disk()->exists(path); }
    InStream* open(const char* path) override { return path ? disk()->open_input(path) : nullptr; }
    void close(InStream* stream) override {
        if (stream)
            disk()->close(stream);
    }
    Date file_time(const char* path, u32 which) override { return disk()->file_time(path ? path : "", which); }

private:
    static FileSystem* disk() { return FileSystem::Instance(0); }
};

FileReader* g_installed = nullptr;

} // namespace

FileReader::~FileReader() = default;

FileReader* FileReader::Instance() {
    static DiskFileReader disk;
    return g_installed ? g_installed : &disk;
}

void FileReader::set_instance(FileReader* reader) {
    g_installed = reader;
}
