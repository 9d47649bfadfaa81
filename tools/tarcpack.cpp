// tarcpack: packs every regular file under a directory into a package archive, named by its path
// relative to the directory with '/' separators, in name order.
// Usage: tarcpack [-m stored|lzf|lz4] [-b buffer_size] archive source_dir   (default lz4, 65536)
//
// Compressed entries are unpacked into the archive file system's region "ArchMem" of buffer_size bytes
// (the archive's "buffer_size" setting) when they are opened: the packer warns, naming the entry, for
// each compressed entry that region cannot hold, since the program will not be able to open it.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "tools/tarc_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::vector<u8>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Whether a region of buffer_size bytes, made as the archive file system makes "ArchMem", can hold a
// block of size bytes.
bool region_holds(u32 buffer_size, u32 size) {
    std::vector<u64> block((u64(buffer_size) + 7) / 8 + 16);
    void* start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 127) & ~uintptr_t(127));
    SpaceAlloc region("ArchMem", start, buffer_size, 8);
    void* p = region.alloc(size);
    if (p)
        region.free(p);
    return p != nullptr;
}

bool parse_size(const char* text, u32& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || v > 0xFFFFFFFFull)
        return false;
    out = u32(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    u32 method = tarc::MethodLZ4;
    u32 buffer_size = ArchiveFS::DefaultBufferSize;
    int arg = 1;
    while (arg + 1 < argc && argv[arg][0] == '-') {
        if (std::strcmp(argv[arg], "-m") == 0) {
            const std::string m = argv[arg + 1];
            if (m == "stored")
                method = tarc::MethodStored;
            else if (m == "lzf")
                method = tarc::MethodLZF;
            else if (m == "lz4")
                method = tarc::MethodLZ4;
            else {
                std::fprintf(stderr, "tarcpack: unknown method \"%s\" (stored, lzf, lz4)\n", m.c_str());
                return 2;
            }
        } else if (std::strcmp(argv[arg], "-b") == 0) {
            if (!parse_size(argv[arg + 1], buffer_size)) {
                std::fprintf(stderr, "tarcpack: buffer size \"%s\" is not a number of bytes\n", argv[arg + 1]);
                return 2;
            }
        } else {
            break;
        }
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: tarcpack [-m stored|lzf|lz4] [-b buffer_size] archive source_dir\n");
        return 2;
    }
    const std::string out = argv[arg];
    const fs::path root = argv[arg + 1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "tarcpack: %s is not a directory\n", root.c_str());
        return 1;
    }

    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            names.push_back(fs::relative(it->path(), root, ec).generic_string());
    if (ec) {
        std::fprintf(stderr, "tarcpack: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());

    std::vector<tarc::Record> records;
    std::string error;
    for (const std::string& name : names) {
        std::vector<u8> data;
        if (!read_file(root / name, data)) {
            std::fprintf(stderr, "tarcpack: cannot read %s\n", (root / name).c_str());
            return 1;
        }
        tarc::Record record;
        if (!tarc::pack(name, data, method, record, error)) {
            std::fprintf(stderr, "tarcpack: %s\n", error.c_str());
            return 1;
        }
        if (record.method != tarc::MethodStored && !region_holds(buffer_size, record.size))
            std::fprintf(stderr,
                         "tarcpack: warning: \"%s\" unpacks to %u bytes, more than the buffer of %u bytes holds; "
                         "the archive cannot open it (raise buffer_size or store it)\n",
                         name.c_str(), record.size, buffer_size);
        records.push_back(std::move(record));
    }
    std::vector<u8> bytes;
    if (!tarc::assemble(records, bytes, error)) {
        std::fprintf(stderr, "tarcpack: %s\n", error.c_str());
        return 1;
    }

    const std::string tmp = out + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "tarcpack: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
