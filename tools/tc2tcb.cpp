// tc2tcb: converts a text configuration file into a compiled one.
// Usage: tc2tcb [-m stored|lzf|lz4] input.tc output.tcb   (default lz4)
#include "tools/tcb_writer.h"

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    u32 method = 4;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-m") == 0) {
        const std::string m = argv[arg + 1];
        method = m == "stored" ? 0 : m == "lzf" ? 1 : m == "lz4" ? 4 : 99;
        if (method == 99) {
            std::fprintf(stderr, "tc2tcb: unknown method \"%s\" (stored, lzf, lz4)\n", m.c_str());
            return 2;
        }
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: tc2tcb [-m stored|lzf|lz4] input.tc output.tcb\n");
        return 2;
    }
    DataParser parser;
    DataTree tree;
    if (!parser.parse_file(argv[arg], &tree, DataParser::formatText)) {
        std::fprintf(stderr, "tc2tcb: %s: %s", argv[arg], parser.error_text());
        return 1;
    }
    std::vector<u8> bytes;
    std::string error;
    if (!tcb::write(tree, method, bytes, error)) {
        std::fprintf(stderr, "tc2tcb: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    const std::string out = argv[arg + 1];
    const std::string tmp = out + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "tc2tcb: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "tc2tcb: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
