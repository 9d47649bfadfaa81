// Fuzz target of the package-archive reader and the string-table reader: the first byte picks the
// reader ('s' a string table, anything else an archive), the rest is the file. Binding or loading may
// fail; listing, opening and reading every entry, and expanding every text, must not crash, hang or touch
// memory they do not own.
#include "Core/app/Localization.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string names[2];

void remove_scratch() {
    for (const std::string& name : names)
        if (!name.empty())
            std::remove(name.c_str());
}

// One scratch file of each kind per process in the temporary folder, removed at exit.
const std::string& scratch(const char* ext) {
    std::string& name = names[ext[0] == 'i' ? 1 : 0];
    if (name.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        name = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/tarvos-fuzz-" + std::to_string(getpid()) + "." + ext;
        static const bool registered = std::atexit(remove_scratch) == 0;
        (void)registered;
    }
    return name;
}

bool write_scratch(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void archive(const uint8_t* data, size_t size) {
    const std::string& path = scratch("arc");
    if (!write_scratch(path, data, size))
        return;
    ArchiveFS fs;
    fs.bind(path.c_str(), "", 4096);
    Array<FileSystem::Name> names;
    fs.list_files("*", &names);
    for (const FileSystem::Name& name : names) {
        InStream* stream = fs.open_input(name.data());
        if (!stream)
            continue;
        u8 sink[256];
        while (stream->read(sizeof(sink), sink) == sizeof(sink)) {
        }
        fs.close(stream);
    }
}

void string_table(const uint8_t* data, size_t size) {
    const std::string& path = scratch("inf");
    if (!write_scratch(path, data, size))
        return;
    Localization loc;
    if (!loc.load_strings("EN", path.c_str()))
        return;
    loc.select_locale("EN", nullptr);
    char16_t out[64];
    loc.expand(u"$A $B.$C! $", out, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] == 's')
        string_table(data + 1, size - 1);
    else
        archive(data + 1, size - 1);
    return 0;
}
