#include "Core/io/io_DiskFile.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"

#include <cstdarg>
#include <cstring>

using namespace streambytes;

namespace {
const char* const Channel = "OutputDiskFile";
} // namespace

OutputDiskFile::~OutputDiskFile() {
    if (_file)
        std::fclose(_file);
}

bool OutputDiskFile::open(const char* path) {
    if (!path || _file)
        return false;
    _file = std::fopen(path, "w+b");
    if (!_file) {
        Log::error(Channel, "FAILED to open \"%s\" for writing\n", path);
        return false;
    }
    return true;
}

u32 OutputDiskFile::size() const {
    if (!ASSERT(_file))
        return 0;
    const long here = std::ftell(_file);
    std::fseek(_file, 0, SEEK_END);
    const long end = std::ftell(_file);
    std::fseek(_file, here, SEEK_SET);
    return end < 0 ? 0 : u32(end);
}

u32 OutputDiskFile::position() const {
    if (!ASSERT(_file))
        return 0;
    const long here = std::ftell(_file);
    return here < 0 ? 0 : u32(here);
}

bool OutputDiskFile::eof() const {
    if (!ASSERT(_file))
        return true;
    return std::feof(_file) != 0;
}

void OutputDiskFile::seek(u32 pos) {
    if (ASSERT(_file))
        std::fseek(_file, long(pos), SEEK_SET);
}

u32 OutputDiskFile::skip(u32 n) {
    if (!ASSERT(_file))
        return 0;
    return std::fseek(_file, long(n), SEEK_CUR) == 0 ? n : 0;
}

void OutputDiskFile::back(u32 n) {
    if (ASSERT(_file))
        std::fseek(_file, -long(n), SEEK_CUR);
}

u32 OutputDiskFile::put(const u8* bytes, u32 width, const char*) {
    if (!_file)
        return 0;
    return std::fwrite(bytes, width, 1, _file) == 1 ? 1 : 0;
}

u32 OutputDiskFile::write(const void* data, u32 size) {
    if (!_file || !data)
        return 0;
    if (size == 0)
        return 0;
    return std::fwrite(data, size, 1, _file) == 1 ? size : 0;
}

u32 OutputDiskFile::fill(u32 count, u8 byte) {
    if (!_file)
        return 0;
    u32 written = 0;
    while (written < count && std::fputc(byte, _file) != EOF)
        ++written;
    return written;
}

int OutputDiskFile::printf(const char* fmt, ...) {
    if (!_file || !fmt)
        return 0;
    char text[1025];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (n <= 0)
        return 0;
    const u32 length = u32(n) < 1024 ? u32(n) : 1024; // a longer text keeps the 1024 characters that fit
    return std::fwrite(text, length, 1, _file) == 1 ? int(length) : 0;
}
