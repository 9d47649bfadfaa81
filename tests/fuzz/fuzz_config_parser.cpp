// Fuzz target of the configuration parser: every input is parsed as a document whose includes resolve
// to a small in-memory file set, one of which is the input itself (so include cycles are exercised).
// The parse may fail; it must not crash, hang or touch memory it does not own.
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include <cstdint>
#include <cstring>

namespace {

class FuzzFiles : public DataFileSource {
public:
    const uint8_t* input = nullptr;
    size_t size = 0;

    bool exists(const char* path) override { return pick(path) != nullptr || std::strcmp(path, "self.tc") == 0; }
    InStream* open(const char* path) override {
        if (std::strcmp(path, "self.tc") == 0 || std::strcmp(path, "./self.tc") == 0)
            return new InMemStream(input, u32(size));
        const char* text = pick(path);
        return text ? new InMemStream(text, u32(std::strlen(text))) : nullptr;
    }
    void close(InStream* stream) override { delete stream; }

private:
    static const char* pick(const char* path) {
        if (std::strcmp(path, "a.tc") == 0 || std::strcmp(path, "./a.tc") == 0)
            return "#define A 2\nx = $(eval $(A) * 3)\nblock { y:b = on }\n";
        if (std::strcmp(path, "b.tc") == 0 || std::strcmp(path, "./b.tc") == 0)
            return "#include <a.tc>\nz = \"b\"\n";
        return nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFiles files;
    DataFileSource::set_instance(DataFileSource::DiskSlot, &files);
    files.input = data;
    files.size = size;
    DataParser parser;
    DataTree tree;
    InMemStream in(data, u32(size));
    parser.parse(&in, &tree, DataParser::formatText);
    // Walk what was built.
    for (u32 i = 0; i < tree.node_count(); ++i)
        tree.node(i)->find_attribute("x");
    tree.find_attribute("/block.y");
    return 0;
}
