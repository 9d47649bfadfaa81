// The disk source of the configuration readers: POSIX files read whole into memory.
#include "Core/Log.h"
#include "Core/MemoryManager.h"
#include "Core/StringUtil.h"
#include "Core/da_FileSource.h"
#include "Core/io_Stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A memory stream that owns the file's bytes.
class DiskFileStream : public InMemStream {
public:
    DiskFileStream(u8* data, u32 size) : InMemStream(data, size), _bytes(data) {}
    ~DiskFileStream() override {
        if (_bytes)
            MemoryManager::string_allocator()->free(_bytes);
    }
    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

private:
    u8* _bytes;
};

class DiskFiles : public DataFileSource {
public:
    bool exists(const char* path) override {
        struct stat info;
        return path && path[0] && ::stat(path, &info) == 0;
    }

    InStream* open(const char* path) override {
        const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0x7FFFFFFF) {
            if (fd >= 0 && errno == 0)
                errno = EINVAL;
            Log::error("InputDiskFile", "can't open \"%s\" :\n%s\n", path ? path : "", StringUtil::system_error_text());
            if (fd >= 0)
                ::close(fd);
            return nullptr;
        }
        const u32 size = u32(info.st_size);
        u8* data = static_cast<u8*>(MemoryManager::string_allocator()->alloc(size ? size : 1));
        u32 got = 0;
        while (data && got < size) {
            const ssize_t n = ::read(fd, data + got, size - got);
            if (n <= 0)
                break;
            got += u32(n);
        }
        ::close(fd);
        if (!data || got != size) {
            Log::error("InputDiskFile", "can't open \"%s\" :\n%s\n", path, StringUtil::system_error_text());
            if (data)
                MemoryManager::string_allocator()->free(data);
            return nullptr;
        }
        return new DiskFileStream(data, size);
    }

    void close(InStream* stream) override { delete static_cast<DiskFileStream*>(stream); }
};

DataFileSource* s_slots[DataFileSource::SlotCount] = {};

} // namespace

DataFileSource* DataFileSource::Instance(u32 index) {
    DataFileSource* source = index < SlotCount ? s_slots[index] : nullptr;
    if (source)
        return source;
    if (!s_slots[DiskSlot]) {
        static DiskFiles disk;
        s_slots[DiskSlot] = &disk;
    }
    return s_slots[DiskSlot];
}

void DataFileSource::set_instance(u32 index, DataFileSource* source) {
    if (index < SlotCount)
        s_slots[index] = source;
}
