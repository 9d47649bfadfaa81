// Helpers of the text reader's tests and fuzz target: a stream that makes the reader take its input in
// chunks, and the switch that turns the statement reader off.
#pragma once

#include "Core/da_Parser.h"
#include "Core/io_MemStream.h"

// Named as a friend by DataParser: reading with the character reader alone, to compare the two.
struct DataParserTestAccess {
    static void set_statement_reader(bool on) { DataParser::_statement_reader = on; }
};

namespace test {

// A memory stream that lends none of its bytes in place, so the reader takes them in chunks.
class ChunkedStream : public InMemStream {
public:
    using InMemStream::InMemStream;
    const u8* peek(u32) override { return nullptr; }
};

} // namespace test
