// Every typed read and write in both byte orders, checked against bytes packed by Python's struct.
#include "Core/io/io_BasicStream.h"
#include "Core/io/io_DiskFile.h"
#include "Core/io/io_MemStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

struct TypedCase {
    const char* label;
    const char* packed; // a Python expression over struct
    std::function<u32(OutStream&)> write;
    std::function<bool(InStream&)> read_matches;
};

const u64 Wide = 0x0123456789ABCDEFull;

std::vector<TypedCase> typed_cases() {
    return {
        {"int8", "struct.pack('<b', -5)", [](OutStream& s) { return s.write_int8(-5); },
         [](InStream& s) { return s.read_int8() == -5; }},
        {"uint8", "struct.pack('<B', 250)", [](OutStream& s) { return s.write_int8(i8(250)); },
         [](InStream& s) { return s.read_uint8() == 250; }},
        {"int16", "struct.pack('<h', -12345)", [](OutStream& s) { return s.write_uint16(u16(-12345)); },
         [](InStream& s) { return s.read_int16() == -12345; }},
        {"uint16", "struct.pack('<H', 0xBEEF)", [](OutStream& s) { return s.write_uint16(0xBEEF); },
         [](InStream& s) { return s.read_uint16() == 0xBEEF; }},
        {"int32", "struct.pack('<i', -123456789)", [](OutStream& s) { return s.write_uint32(u32(-123456789)); },
         [](InStream& s) { return s.read_int32() == -123456789; }},
        {"uint32", "struct.pack('<I', 0xDEADBEEF)", [](OutStream& s) { return s.write_uint32(0xDEADBEEF); },
         [](InStream& s) { return s.read_uint32() == 0xDEADBEEF; }},
        {"uint64", "struct.pack('<Q', 0x0123456789ABCDEF)", [](OutStream& s) { return s.write_uint64(Wide); },
         [](InStream& s) { return s.read_uint64() == Wide; }},
        {"float", "struct.pack('<f', -1.25e-3)", [](OutStream& s) { return s.write_float(-1.25e-3f); },
         [](InStream& s) { return s.read_float() == -1.25e-3f; }},
        {"uint16 swapped", "struct.pack('>H', 0xBEEF)", [](OutStream& s) { return s.write_uint16_swapped(0xBEEF); },
         [](InStream& s) { return s.read_uint16_swapped() == 0xBEEF; }},
        {"uint32 swapped", "struct.pack('>I', 0xDEADBEEF)",
         [](OutStream& s) { return s.write_uint32_swapped(0xDEADBEEF); },
         [](InStream& s) { return s.read_uint32_swapped() == 0xDEADBEEF; }},
        // Two big-endian halves, the low half first.
        {"uint64 swapped", "struct.pack('>II', 0x89ABCDEF, 0x01234567)",
         [](OutStream& s) { return s.write_uint64_swapped(Wide); },
         [](InStream& s) { return s.read_uint64_swapped() == Wide; }},
        {"float swapped", "struct.pack('>f', 3.5)", [](OutStream& s) { return s.write_float_swapped(3.5f); },
         [](InStream& s) { return s.read_float_swapped() == 3.5f; }},
    };
}

// Runs Python once for the whole table; empty when python3 is not available.
std::map<std::string, Bytes> packed_by_python(const std::vector<TypedCase>& cases) {
    std::string script = "import struct\n";
    for (const TypedCase& c : cases)
        script += std::string("print(") + c.packed + ".hex())\n";
    { std::ofstream("pack_cases.py") << script; }
    std::map<std::string, Bytes> result;
    FILE* pipe = popen("python3 pack_cases.py", "r");
    if (!pipe)
        return result;
    char line[256];
    for (const TypedCase& c : cases) {
        if (!fgets(line, sizeof(line), pipe))
            break;
        Bytes bytes;
        for (const char* p = line; p[0] && p[1] && p[0] != '\n'; p += 2)
            bytes.push_back(u8(std::stoul(std::string(p, 2), nullptr, 16)));
        result[c.label] = bytes;
    }
    pclose(pipe);
    return result;
}

Bytes file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A stream buffer that keeps everything it is given.
struct KeepingBuffer : StreamBuffer {
    Bytes kept;
    int overflow(int byte) override {
        kept.push_back(u8(byte));
        return byte;
    }
    u32 write(const void* data, u32 count) override {
        kept.insert(kept.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + count);
        return count;
    }
    int write_text(const char* text) override {
        kept.insert(kept.end(), text, text + std::strlen(text));
        return 0;
    }
    u32 fill(u8 byte, u32 count) override {
        kept.insert(kept.end(), count, byte);
        return count;
    }
};

struct KeepingStream : BasicStream {
    explicit KeepingStream(KeepingBuffer* b) : StreamAdaptor(b) {}
};

TEST(StreamTyped, WritesAndReadsMatchPythonStructInBothByteOrders) {
    test::LogSession log;
    const std::vector<TypedCase> cases = typed_cases();
    const std::map<std::string, Bytes> expected = packed_by_python(cases);
    if (expected.size() != cases.size())
        GTEST_SKIP() << "python3 is not available";

    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes& want = expected.at(c.label);
        const u32 width = u32(want.size());

        u8 fixed[16] = {};
        OutMemStream out(fixed, width);
        EXPECT_EQ(c.write(out), width);
        EXPECT_EQ(Bytes(fixed, fixed + width), want);
        EXPECT_EQ(c.write(out), 0u); // full

        GrowOutMemStream grow;
        EXPECT_EQ(c.write(grow), width);
        ASSERT_NE(grow.data(), nullptr);
        EXPECT_EQ(Bytes(grow.data(), grow.data() + grow.size()), want);

        KeepingBuffer buffer;
        KeepingStream adaptor(&buffer);
        EXPECT_NE(c.write(adaptor), 0u);
        EXPECT_EQ(buffer.kept, want);

        {
            OutputDiskFile disk;
            ASSERT_TRUE(disk.open("typed.bin"));
            EXPECT_EQ(c.write(disk), 1u); // one item
        }
        EXPECT_EQ(file_bytes("typed.bin"), want);

        InMemStream in(want.data(), width);
        EXPECT_TRUE(c.read_matches(in));
        EXPECT_TRUE(in.eof());
        InputDiskFile file;
        ASSERT_TRUE(file.open("typed.bin"));
        EXPECT_TRUE(c.read_matches(file));
        EXPECT_TRUE(file.eof());

        // One byte short: 0, position unchanged.
        InMemStream short_in(want.data(), width - 1);
        EXPECT_EQ(c.read_matches(short_in), false);
        EXPECT_EQ(short_in.position(), 0u);
    }
}

TEST(StreamTyped, ReadsPastTheEndLogTheirTypeAndReturnZero) {
    test::LogSession log;
    const u8 bytes[1] = {0x7F};
    struct Read {
        std::function<bool(InStream&)> read_zero;
        const char* mem;
        const char* disk;
    };
    const std::vector<Read> reads = {
        {[](InStream& s) { return s.read_int16() == 0; }, "int16_t", "sword"},
        {[](InStream& s) { return s.read_uint16() == 0; }, "uint16_t", "uword"},
        {[](InStream& s) { return s.read_int32() == 0; }, "int32_t", "sdword"},
        {[](InStream& s) { return s.read_uint32() == 0; }, "uint32_t", "udword"},
        {[](InStream& s) { return s.read_uint16_swapped() == 0; }, "uint16_t", "uword"},
        {[](InStream& s) { return s.read_uint32_swapped() == 0; }, "uint32_t", "udword"},
        {[](InStream& s) { return s.read_uint64_swapped() == 0; }, "uint64_t", "int64"},
        {[](InStream& s) { return s.read_uint64() == 0; }, "uint64_t", "udword"},
        {[](InStream& s) { return s.read_float() == 0.0f; }, "float", "float"},
        {[](InStream& s) { return s.read_float_swapped() == 0.0f; }, "float", "float"},
    };
    { std::ofstream("one.bin", std::ios::binary).write("\x7F", 1); }
    for (const Read& r : reads) {
        SCOPED_TRACE(r.mem);
        log.clear();
        InMemStream in(bytes, 1);
        EXPECT_TRUE(r.read_zero(in));
        EXPECT_EQ(in.read_uint8(), 0x7F); // the position did not move
        EXPECT_EQ(in.read_int8(), 0);
        InputDiskFile file;
        ASSERT_TRUE(file.open("one.bin"));
        EXPECT_TRUE(r.read_zero(file));
        EXPECT_EQ(file.read_uint8(), 0x7F);
        EXPECT_EQ(file.read_uint8(), 0);
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      std::string("warning|InMemStream|attempt to read ") + r.mem + " beyond end, returning 0\n",
                      "warning|InMemStream|attempt to read int8_t beyond end, returning 0\n",
                      std::string("error|InputDiskFile|attempt to read ") + r.disk + " beyond of file, returning 0\n",
                      "error|InputDiskFile|attempt to read ubyte beyond of file, returning 0\n"}));
    }
}

TEST(StreamTyped, FixedOutputRefusesEveryWriteThatDoesNotFit) {
    test::LogSession log;
    u8 buffer[1];
    OutMemStream out(buffer, 1);
    EXPECT_EQ(out.write_uint16(1), 0u);
    EXPECT_EQ(out.write_uint32(1), 0u);
    EXPECT_EQ(out.write_uint16_swapped(1), 0u);
    EXPECT_EQ(out.write_uint32_swapped(1), 0u);
    EXPECT_EQ(out.write_uint64(1), 0u);
    EXPECT_EQ(out.write_uint64_swapped(1), 0u);
    EXPECT_EQ(out.write_float(1), 0u);
    EXPECT_EQ(out.write_float_swapped(1), 0u);
    EXPECT_EQ(out.write_int8(1), 1u);
    EXPECT_EQ(out.write_int8(1), 0u);
    const char* types[] = {"uint16_t", "uint32_t", "uint16_t", "uint32_t", "uint64_t",
                           "uint64_t", "float",    "float",    "int8_t"};
    std::vector<std::string> want;
    for (const char* t : types)
        want.push_back(std::string("warning|OutMemStream|attempt to write ") + t + " beyond end, returning 0\n");
    EXPECT_EQ(log.lines(), want);
}

TEST(StreamTyped, OrderedReadsFollowTheStreamByteOrder) {
    const u8 bytes[] = {0x01, 0x02, 0x03, 0x04};
    InMemStream in(bytes, 4);
    EXPECT_EQ(in._byte_order, 1u);
    EXPECT_EQ(in.read_uint32_ordered(), 0x04030201u);
    in.seek(0);
    in._byte_order = 2;
    EXPECT_EQ(in.read_uint32_ordered(), 0x01020304u);
    in.seek(0);
    EXPECT_EQ(in.read_uint16_ordered(), 0x0102u);
    EXPECT_EQ(in.read_uint16_ordered(), 0x0304u);
    in.seek(0);
    in._byte_order = 3;
    EXPECT_EQ(in.read_uint32_ordered(), 0u);
    EXPECT_EQ(in.read_float_ordered(), 0.0f);
    EXPECT_EQ(in.position(), 0u);
    in._byte_order = 2;
    const u8 big_float[] = {0x40, 0x60, 0x00, 0x00};
    in.set_buffer(big_float, 4);
    EXPECT_EQ(in.read_float_ordered(), 3.5f);
}

} // namespace
