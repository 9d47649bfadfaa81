#include "Core/io_FileReader.h"

#include "Core/Log.h"
#include "Core/MemoryManager.h"
#include "Core/StringUtil.h"
#include "Core/io_Stream.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

// An input stream over a file's bytes, which it owns (StrMem).
class OwnedMemStream : public InMemStream {
public:
    OwnedMemStream(void* data, u32 size) : InMemStream(data, size), _block(data) {}
    ~OwnedMemStream() override { MemoryManager::string_allocator()->free(_block); }

private:
    void* _block;
};

Date date_of(const timespec& t) {
    const i64 us = i64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    return Date(u32(u64(us)), u32(u64(us) >> 32));
}

class DiskFileReader : public FileReader {
public:
    bool exists(const char* path) override {
        struct stat st;
        return path && stat(path, &st) == 0;
    }

    Stream* open(const char* path) override {
        if (!path)
            return nullptr;
        FILE* file = std::fopen(path, "rb");
        struct stat st;
        bool usable = file && fstat(fileno(file), &st) == 0;
        if (usable && !S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            usable = false;
        } else if (usable && u64(st.st_size) >= 0xFFFFFFFFull) {
            errno = EFBIG;
            usable = false;
        }
        if (!usable) {
            Log::error("InputDiskFile", "can't open \"%s\" :\n%s\n", path, StringUtil::system_error_text());
            if (file)
                std::fclose(file);
            return nullptr;
        }
        const u32 size = u32(st.st_size);
        void* data = MemoryManager::string_allocator()->alloc(size ? size : 1);
        if (!data || std::fread(data, 1, size, file) != size) {
            Log::error("InputDiskFile", "can't open \"%s\" :\n%s\n", path, StringUtil::system_error_text());
            MemoryManager::string_allocator()->free(data);
            std::fclose(file);
            return nullptr;
        }
        std::fclose(file);
        return new OwnedMemStream(data, size);
    }

    void close(Stream* stream) override { delete stream; }

    Date file_time(const char* path, u32 which) override {
        struct stat st;
        if (!path || stat(path, &st) != 0)
            return Date();
        return date_of(which == 0 ? st.st_ctim : which == 1 ? st.st_atim : st.st_mtim);
    }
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
