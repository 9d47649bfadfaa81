#include "Core/io/io_DiskFile.h"
#include "Core/io/io_MemStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

void write_file(const char* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DiskFile, EmptyAndMissingFilesDoNotOpen) {
    test::LogSession log;
    write_file("empty.bin", "");
    InputDiskFile empty;
    EXPECT_FALSE(empty.open("empty.bin"));
    EXPECT_FALSE(empty.is_open());
    InputDiskFile missing;
    EXPECT_FALSE(missing.open(u"no such file.bin"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].rfind("error|InputDiskFile|failed to create file mapping for \"empty.bin\" :\n", 0), 0u);
    EXPECT_EQ(log.lines()[1].rfind("error|InputDiskFile|can't open \"no such file.bin\" :\n", 0), 0u);

    OutputDiskFile out;
    EXPECT_FALSE(out.open("no/such/dir/x.bin"));
    EXPECT_EQ(log.lines().back(), "error|OutputDiskFile|FAILED to open \"no/such/dir/x.bin\" for writing\n");
}

// Closed files hand their buffers to the next ones: a short file read after a long one sees only
// its own bytes, files open at once keep their own, and a file over the read limit is mapped.
TEST(DiskFile, ReusedBuffersHoldOnlyTheirOwnFile) {
    const std::string big(30000, 'b'), huge(200000, 'h');
    write_file("long.bin", big);
    write_file("short.bin", "short");
    write_file("other.bin", "other file");
    write_file("huge.bin", huge);
    const auto contents = [](InputDiskFile& file) {
        std::string bytes(file.size(), '\0');
        EXPECT_EQ(file.read(file.size(), bytes.data()), file.size());
        return bytes;
    };
    for (int round = 0; round < 2; ++round) {
        {
            InputDiskFile in;
            ASSERT_TRUE(in.open("long.bin"));
            EXPECT_EQ(contents(in), big);
        }
        InputDiskFile first, second, third;
        ASSERT_TRUE(first.open("short.bin"));
        ASSERT_TRUE(second.open("other.bin"));
        ASSERT_TRUE(third.open("huge.bin"));
        EXPECT_EQ(contents(first), "short");
        EXPECT_EQ(contents(second), "other file");
        EXPECT_EQ(contents(third), huge);
        EXPECT_TRUE(first.eof());
        first.seek(0);
        EXPECT_EQ(first.peek(5), nullptr);
    }
}

// A file opened for reading in parts gives the same bytes, whether it is read into a buffer or mapped.
TEST(DiskFile, PartialReadsGiveTheWholeFile) {
    std::string large(300000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char('a' + i * 7 % 26);
    write_file("small.bin", "small file");
    write_file("large.bin", large);
    for (const auto& [name, expected] : {std::pair<const char*, std::string>{"small.bin", "small file"},
                                         std::pair<const char*, std::string>{"large.bin", large}}) {
        InputDiskFile in;
        in.set_partial(true);
        ASSERT_TRUE(in.open(name));
        ASSERT_EQ(in.size(), expected.size());
        in.seek(u32(expected.size() - 5));
        std::string tail(5, '\0');
        EXPECT_EQ(in.read(5, tail.data()), 5u);
        EXPECT_EQ(tail, expected.substr(expected.size() - 5));
        in.seek(0);
        std::string bytes(expected.size(), '\0');
        EXPECT_EQ(in.read(in.size(), bytes.data()), in.size());
        EXPECT_EQ(bytes, expected) << name;
    }
}

TEST(DiskFile, SeeksClampToTheFileAndSkipsAreUnchecked) {
    test::LogSession log;
    write_file("ten.bin", "0123456789");
    InputDiskFile in;
    ASSERT_TRUE(in.open("ten.bin"));
    EXPECT_EQ(in.size(), 10u);
    in.seek(10);
    EXPECT_TRUE(in.eof());
    in.seek(11);
    EXPECT_EQ(in.position(), 9u);
    EXPECT_EQ(in.read_uint8(), '9');
    EXPECT_TRUE(in.eof());
    in.back(20);
    EXPECT_EQ(in.position(), 0u);
    EXPECT_EQ(in.peek(9), reinterpret_cast<const u8*>(in.peek(0)));
    EXPECT_EQ(in.peek(10), nullptr);
    EXPECT_EQ(in.skip(25), 25u);
    char dst[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(in.read(4, dst), 0u);
    EXPECT_EQ(dst[0], 'x');
    EXPECT_EQ(in.peek(0), nullptr);
    in.seek(7);
    EXPECT_EQ(in.read_uint32(), 0u);
    EXPECT_EQ(in.read(8, dst), 3u);
    EXPECT_EQ(in.read(1, nullptr), 0u);
    EXPECT_EQ(log.lines(), (Lines{"warning|InputDiskFile|attempt to set position beyond file, forcing to file end\n",
                                  "warning|InputDiskFile|skipping set pos before file, forcing to begin\n",
                                  "error|InputDiskFile|attempt to read udword beyond of file, returning 0\n",
                                  "error|InputDiskFile|bad target buffer, aborting\n"}));
}

TEST(DiskFile, ReadLineFollowsTheMemoryStreamRules) {
    write_file("lines.txt", "ab\r\ncd\n\nef\rg");
    InputDiskFile in;
    ASSERT_TRUE(in.open("lines.txt"));
    Lines lines;
    char line[8];
    while (!in.eof())
        in.read_line(sizeof(line), line), lines.push_back(line);
    EXPECT_EQ(lines, (Lines{"ab", "cd", "ef", "g"}));
}

TEST(DiskFile, OutputFileWritesItemsTextAndSwappedWideValuesThatReadBack) {
    const std::string long_text(2000, 'w');
    {
        OutputDiskFile out;
        ASSERT_TRUE(out.open("out.bin"));
        EXPECT_EQ(out.write_uint64_swapped(0x1122334455667788ull), 1u);
        EXPECT_EQ(out.write("abc", 3), 3u);
        EXPECT_EQ(out.fill(2, '-'), 2u);
        EXPECT_EQ(out.position(), 13u);
        EXPECT_EQ(out.size(), 13u);
        EXPECT_EQ(out.printf("%s", long_text.c_str()), 1024);
        out.seek(8);
        EXPECT_EQ(out.write_int8('A'), 1u);
        out.skip(1);
        out.back(2);
        EXPECT_EQ(out.position(), 8u);
    }
    const std::string bytes = test::read_file("out.bin");
    ASSERT_EQ(bytes.size(), 13u + 1024u);
    EXPECT_EQ(bytes.substr(8, 5), "Abc--");
    InputDiskFile disk;
    ASSERT_TRUE(disk.open("out.bin"));
    EXPECT_EQ(disk.read_uint64_swapped(), 0x1122334455667788ull);
    InMemStream mem(bytes.data(), u32(bytes.size()));
    EXPECT_EQ(mem.read_uint64_swapped(), 0x1122334455667788ull);
}

} // namespace
