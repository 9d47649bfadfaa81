// tarcpack: packs every regular file under a directory into a package archive, named by its path
// relative to the directory with '/' separators, in name order.
// Usage: tarcpack [-m stored|lzf|lz4] archive source_dir   (default lz4)
#include "tools/tarc_writer.h"

#include <algorithm>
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

} // namespace

int main(int argc, char** argv) {
    u32 method = tarc::MethodLZ4;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-m") == 0) {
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
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: tarcpack [-m stored|lzf|lz4] archive source_dir\n");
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

    std::vector<tarc::File> files;
    for (const std::string& name : names) {
        tarc::File file{name, {}};
        if (!read_file(root / name, file.data)) {
            std::fprintf(stderr, "tarcpack: cannot read %s\n", (root / name).c_str());
            return 1;
        }
        files.push_back(std::move(file));
    }
    std::vector<u8> bytes;
    std::string error;
    if (!tarc::write(files, method, bytes, error)) {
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
