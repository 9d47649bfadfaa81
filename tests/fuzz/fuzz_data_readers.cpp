// Fuzz target of the XML, binary and JSON configuration readers: the first byte picks the reader ('x',
// 'b', anything else JSON), the rest is the document. A read may fail; it must not crash, hang or touch
// memory it does not own.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const i32 format = data[0] == 'x'   ? DataParser::formatXML
                       : data[0] == 'b' ? DataParser::formatBinary
                                        : DataParser::formatJSON;
    DataParser parser;
    DataTree tree;
    InMemStream in(data + 1, u32(size - 1));
    parser.parse(&in, &tree, format);
    for (u32 i = 0; i < tree.node_count(); ++i)
        tree.node(i)->find_attribute("a");
    return 0;
}
