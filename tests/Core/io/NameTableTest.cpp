#include "Core/io/NameTable.h"
#include "Core/io/io_Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<u8> stored(const NameTable& table) {
    std::vector<u8> bytes(table.serialized_size());
    OutMemStream out(bytes.data(), u32(bytes.size()));
    EXPECT_EQ(table.write(out), bytes.size());
    return bytes;
}

std::vector<u8> le(std::initializer_list<u32> words) {
    std::vector<u8> bytes;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(w >> (8 * i)));
    return bytes;
}

std::vector<u8> operator+(std::vector<u8> a, const std::string& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(NameTable, AddFindAndIndices) {
    NameTable t;
    EXPECT_EQ(t.find("a"), -1);
    EXPECT_EQ(t.add("alpha"), 0);
    EXPECT_EQ(t.add("beta"), 1);
    EXPECT_EQ(t.add("alpha"), 0);
    EXPECT_EQ(t.add("Alpha"), 2); // case-sensitive
    EXPECT_EQ(t.add(nullptr), 3);
    EXPECT_EQ(t.add(""), 3);
    EXPECT_EQ(t.find("beta"), 1);
    EXPECT_EQ(t.find(nullptr), -1);
    EXPECT_EQ(t.count(), 4u);
    EXPECT_STREQ(t.name(2), "Alpha");
    t.clear();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.find("alpha"), -1);
    EXPECT_EQ(t.add("again"), 0);
}

TEST(NameTable, StoredFormByteForByte) {
    NameTable t;
    t.add("ab");
    t.add("abcd");
    t.add("abc");
    t.add("abcdefg");
    t.add("");
    // Lengths 2, 4, 3, 7 and 0 take 4, 8, 4, 8 and 4 bytes.
    const std::vector<u8> expected = le({28, 5}) + std::string("ab\0\0abcd\0\0\0\0abc\0abcdefg\0\0\0\0\0", 28);
    EXPECT_EQ(t.serialized_size(), 36u);
    EXPECT_EQ(stored(t), expected);

    NameTable back;
    InMemStream in(expected.data(), u32(expected.size()));
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(back.is_loaded());
    EXPECT_EQ(in.position(), expected.size());
    ASSERT_EQ(back.count(), 5u);
    const char* names[] = {"ab", "abcd", "abc", "abcdefg", ""};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_STREQ(back.name(i), names[i]);
    EXPECT_EQ(back.find("abc"), 2);
    EXPECT_EQ(stored(back), expected);
}

TEST(NameTable, EmptyTableTakesEightBytes) {
    NameTable t;
    EXPECT_EQ(stored(t), le({0, 0}));
    const std::vector<u8> bytes = le({0, 0});
    InMemStream in(bytes.data(), u32(bytes.size()));
    NameTable back;
    back.add("dropped");
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.count(), 0u);
    EXPECT_TRUE(back.is_loaded());
}

TEST(NameTable, AddingToALoadedTableStartsANewOne) {
    const std::vector<u8> bytes = le({8, 2}) + std::string("x\0\0\0y\0\0\0", 8);
    InMemStream in(bytes.data(), u32(bytes.size()));
    NameTable t;
    ASSERT_TRUE(t.read(in));
    EXPECT_EQ(t.add("y"), 0);
    EXPECT_FALSE(t.is_loaded());
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(t.find("x"), -1);
}

TEST(NameTable, DamagedTablesAreRefused) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    const Case cases[] = {
        {"no header", le({0})},
        {"area past the end", le({12, 1}) + std::string("ab\0\0", 4)},
        {"count without area", le({0, 3})},
        {"area without count", le({4, 0}) + std::string("ab\0\0", 4)},
        {"count above 65535", le({4, 65536}) + std::string("ab\0\0", 4)},
        {"huge count", le({8, 0xFFFFFFFFu}) + std::string("ab\0\0ab\0\0", 8)},
        {"more names than the area holds", le({8, 3}) + std::string("ab\0\0ab\0\0", 8)},
        {"name without terminator", le({4, 1}) + std::string("abcd", 4)},
        {"padding past the area", le({6, 1}) + std::string("abcd\0\0", 6)},
        {"last name cut", le({8, 2}) + std::string("ab\0\0abcd", 8)},
        {"area larger than its names", le({8, 1}) + std::string("ab\0\0cd\0\0", 8)},
    };
    for (const Case& c : cases) {
        test::LogSession log;
        NameTable t;
        t.add("kept?");
        InMemStream in(c.bytes.data(), u32(c.bytes.size()));
        EXPECT_FALSE(t.read(in)) << c.name;
        EXPECT_EQ(t.count(), 0u) << c.name;
        EXPECT_EQ(t.find("ab"), -1) << c.name;
        ASSERT_FALSE(log.lines().empty()) << c.name;
        EXPECT_EQ(log.lines().back().rfind("error|NameTable|", 0), 0u) << c.name << ": " << log.lines().back();
        EXPECT_EQ(t.add("next"), 0) << c.name;
    }
}

TEST(NameTable, FullTableRefusesTheNextName) {
    test::LogSession log;
    NameTable t;
    char name[16];
    for (u32 i = 0; i < NameTable::MaxNames; ++i) {
        std::snprintf(name, sizeof(name), "n%u", i);
        ASSERT_EQ(t.add(name), i32(i));
    }
    EXPECT_EQ(t.add("n17"), 17);
    log.clear();
    EXPECT_EQ(t.add("one too many"), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|NameTable|attempt to add more than 64Kb strings\n"});
    EXPECT_EQ(t.count(), NameTable::MaxNames);
    EXPECT_EQ(t.find("n65534"), 65534);
}

TEST(NameTable, WriteIntoAShortStreamReportsWhatWasWritten) {
    test::LogSession log;
    NameTable t;
    t.add("abcd");
    std::vector<u8> bytes(10);
    OutMemStream out(bytes.data(), u32(bytes.size()));
    EXPECT_EQ(t.write(out), 8u);
}

TEST(NameTable, MissingAllocatorIsReported) {
    test::AssertRecorder asserts;
    NameTable t(nullptr);
    EXPECT_EQ(t.add("x"), -1);
    const std::vector<u8> bytes = le({0, 0});
    InMemStream in(bytes.data(), u32(bytes.size()));
    EXPECT_FALSE(t.read(in));
    EXPECT_EQ(t.count(), 0u);
    EXPECT_TRUE(asserts.fired("_alloc"));
}

} // namespace

// Areas of every size up to a few blocks of 64 words, names of 0 to 20 characters with padding of any
// bytes: scan finds each name where it was put (stride entries apart), and an area whose name lost
// its terminator holds one name fewer than stated and is refused, as read refuses it.
TEST(NameTable, ScanFindsEveryNameOfAreasOfEverySize) {
    test::LogSession log;
    u32 seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (u32 round = 0; round < 400; ++round) {
        std::vector<u8> area;
        std::vector<u32> starts;
        const u32 target_words = round % 300;
        while (area.size() / 4 < target_words) {
            starts.push_back(u32(area.size()));
            const u32 length = next() % 21;
            for (u32 k = 0; k < length; ++k)
                area.push_back(u8('a' + next() % 26));
            area.push_back(0);
            while (area.size() % 4)
                area.push_back(u8(next() % 2 ? 0 : 'p'));
        }
        const u32 count = u32(starts.size()), bytes = u32(area.size());
        std::vector<u32> offsets(2 * count + 1, 0xFFFFFFFFu);
        ASSERT_TRUE(NameTable::scan(area.data(), bytes, count, offsets.data(), 2)) << round;
        for (u32 i = 0; i < count; ++i) {
            EXPECT_EQ(offsets[2 * i], starts[i]) << round << " " << i;
            EXPECT_EQ(offsets[2 * i + 1], 0xFFFFFFFFu) << round << " " << i;
        }
        if (count < 2)
            continue;
        // The terminator of one name (and every zero of its last word) becomes a letter.
        const u32 victim = next() % (count - 1);
        for (u32 b = starts[victim + 1] - 4; b < starts[victim + 1]; ++b)
            area[b] = area[b] ? area[b] : 'z';
        EXPECT_FALSE(NameTable::scan(area.data(), bytes, count, offsets.data())) << round;
        std::vector<u8> file = le({bytes, count});
        file.insert(file.end(), area.begin(), area.end());
        NameTable t;
        InMemStream in(file.data(), u32(file.size()));
        EXPECT_FALSE(t.read(in)) << round;
    }
}
