#include "Core/str/FixedString.h"
#include "Core/str/HString.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

template <u32 N> void check_fixed_string_cuts(u32 capacity) {
    SCOPED_TRACE(N);
    EXPECT_EQ(FixedString<N>::max_length(), capacity);
    for (u32 length : {0u, 1u, capacity - 1, capacity, capacity + 1, capacity + 11}) {
        const std::string text(length, 'x');
        FixedString<N> s(text.c_str());
        const u32 kept = length < capacity ? length : capacity;
        EXPECT_EQ(s.length(), kept) << length;
        EXPECT_EQ(std::string(s.text()), text.substr(0, kept)) << length;
    }
}

TEST(FixedString, CutsAtEachCapacity) {
    check_fixed_string_cuts<32>(27);
    check_fixed_string_cuts<64>(59);
    check_fixed_string_cuts<256>(251);
}

TEST(FixedString, NullAndEmpty) {
    FixedString<64> s("previous");
    s.assign(nullptr);
    EXPECT_STREQ(s.text(), "previous");
    EXPECT_EQ(s.length(), 8u);
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        FixedString<64> e(text);
        EXPECT_EQ(e.length(), 0u);
        EXPECT_STREQ(e.text(), "");
    }
    FixedString<64> d;
    EXPECT_TRUE(d.empty());
}

TEST(ShortName, HashesTheWholeSource) {
    struct Case {
        const char* name;
        const char* text;
        const char* kept;
    };
    const std::string forty(40, 'n');
    const std::string forty_other = std::string(39, 'n') + "m";
    const Case cases[] = {
        {"short", "actor", "actor"},
        {"27 characters", "abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxyz0"},
        {"28 characters", "abcdefghijklmnopqrstuvwxyz01", "abcdefghijklmnopqrstuvwxyz0"},
        {"40 characters", forty.c_str(), "nnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        ShortName n(c.text);
        EXPECT_STREQ(n.text(), c.kept) << c.name;
        EXPECT_EQ(n.hash(), StringUtil::hash(c.text)) << c.name;
    }
    EXPECT_EQ(ShortName("actor").hash(), 0xA88D4ECDu);
    // Names equal in their first 27 characters keep different hashes.
    EXPECT_STREQ(ShortName(forty.c_str()).text(), ShortName(forty_other.c_str()).text());
    EXPECT_NE(ShortName(forty.c_str()).hash(), ShortName(forty_other.c_str()).hash());
}

TEST(ShortName, NullIsNoNameWhenConstructedAndEmptyWhenAssigned) {
    ShortName constructed(nullptr);
    EXPECT_EQ(constructed.hash(), 0u);
    EXPECT_STREQ(constructed.text(), "");
    EXPECT_EQ(ShortName().hash(), 0u);
    ShortName assigned("x");
    assigned.assign(nullptr);
    EXPECT_EQ(assigned.hash(), 0xBD49D10Du);
    EXPECT_STREQ(assigned.text(), "");
}

template <u32 S> void check_wide_cuts(u32 capacity) {
    SCOPED_TRACE(S);
    EXPECT_EQ(FixedWString<S>::Capacity, capacity);
    for (u32 length : {0u, capacity - 2, capacity - 1, capacity, capacity + 5}) {
        const std::u16string text(length, u'\x20AC');
        FixedWString<S> s(text.c_str());
        const u32 kept = length < capacity ? length : capacity;
        EXPECT_EQ(s.length(), kept) << length;
        EXPECT_EQ(s.byte_size(), 2 * kept + 2) << length;
        EXPECT_EQ(std::u16string(s.text()), text.substr(0, kept)) << length;
    }
}

TEST(FixedWString, CutsAtEachCapacity) {
    check_wide_cuts<256>(124);
    check_wide_cuts<2048>(1020);
    check_wide_cuts<4096>(2044);
    FixedWString<256> e(nullptr);
    EXPECT_EQ(e.length(), 0u);
    EXPECT_EQ(e.byte_size(), 2u);
}

TEST(HString, AssignCopiesAndHashes) {
    HString h;
    EXPECT_EQ(h.hash(), 0u);
    EXPECT_STREQ(h.text(), "");
    h.assign("abcdef", 3);
    EXPECT_STREQ(h.text(), "abc");
    EXPECT_EQ(h.hash(), StringUtil::hash("abc"));
    EXPECT_TRUE(h.owns());
    h.assign("a much longer text than before");
    EXPECT_STREQ(h.text(), "a much longer text than before");
    h.assign("ab", 5); // a shorter source is padded
    EXPECT_STREQ(h.text(), "ab");
    EXPECT_EQ(h.hash(), StringUtil::hash("ab"));
}

TEST(HString, NullZeroesOnlyTheHash) {
    HString h("name");
    h.assign(nullptr);
    EXPECT_EQ(h.hash(), 0u);
    EXPECT_STREQ(h.text(), "name");
}

TEST(HString, BorrowedTextIsNeverFreedOrResized) {
    static const char stored[] = "borrowed";
    HString h;
    h.borrow(stored);
    EXPECT_FALSE(h.owns());
    EXPECT_EQ(h.text(), stored);
    EXPECT_EQ(h.hash(), StringUtil::hash("borrowed"));
    h.assign("own");
    EXPECT_TRUE(h.owns());
    EXPECT_STREQ(stored, "borrowed");
    EXPECT_STREQ(h.text(), "own");
}

TEST(HString, AssignFromItsOwnText) {
    HString h("0123456789abcdefghijklmnopqrstuvwxyz");
    h.assign(h.text() + 10, 3);
    EXPECT_STREQ(h.text(), "abc");
    h.assign(h.text());
    EXPECT_STREQ(h.text(), "abc");
    HString copy(h);
    copy = copy;
    EXPECT_STREQ(copy.text(), "abc");
    EXPECT_NE(copy.text(), h.text());
    EXPECT_EQ(copy.hash(), h.hash());
}

} // namespace
