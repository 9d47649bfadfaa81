// Helpers of the text reader's tests and fuzz target: a stream that makes the reader take its input in
// chunks, the switch that turns the statement reader off, and a reading one of the four ways.
#pragma once

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

// Named as a friend by DataParser: reading with the character reader alone, to compare the two.
struct DataParserTestAccess {
    static void set_statement_reader(bool on) { DataParser::_statement_reader = on; }
    // 0 restores the reader's own size.
    static void set_xml_chunk_size(u32 size) { DataParser::_xml_chunk_size = size ? size : 64 * 1024; }
};

namespace test {

// The chunk the reader takes from a stream without in-place bytes.
constexpr size_t Chunk = 64 * 1024;

// A memory stream that lends none of its bytes in place, so the reader takes them in chunks.
class ChunkedStream : public InMemStream {
public:
    using InMemStream::InMemStream;
    const u8* peek(u32) override { return nullptr; }
};

// Parses size bytes as text into the tree, with or without the statement reader, in place or in
// chunks; the statement reader is on again afterwards.
inline bool parse_text(DataParser& parser, DataTree& tree, const void* data, u32 size, bool statements, bool chunked) {
    DataParserTestAccess::set_statement_reader(statements);
    bool ok;
    if (chunked) {
        ChunkedStream in(data, size);
        ok = parser.parse(&in, &tree, DataParser::formatText);
    } else {
        InMemStream in(data, size);
        ok = parser.parse(&in, &tree, DataParser::formatText);
    }
    DataParserTestAccess::set_statement_reader(true);
    return ok;
}

} // namespace test
