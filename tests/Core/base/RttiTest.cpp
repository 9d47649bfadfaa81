#include "Core/base/Rtti.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>

namespace {

// The statistics entry of a category, or null.
const Rtti::Stats* find_stats(u32 category, Rtti::Stats& out) {
    for (u32 i = 0; i < Rtti::stats_count(); ++i) {
        out = Rtti::stats(i);
        if (out.category == category)
            return &out;
    }
    return nullptr;
}

TEST(Rtti, SocketRecordsBuildTheirCategoryEntry) {
    // A category of its own: the real socket records share the "Socket" one with other sizes.
    const u32 socket = StringUtil::hash("RttiTestSocket");
    static const Rtti base("SocketImpl", StringUtil::hash("SocketImpl"), nullptr, 28, socket);
    Rtti::Stats s;
    ASSERT_NE(find_stats(socket, s), nullptr);
    EXPECT_EQ(s.largest_size, 28u);
    EXPECT_GE(s.deepest_chain, 1u);

    static const Rtti stream("StreamSocketImpl", StringUtil::hash("StreamSocketImpl"), &base, 28, socket);
    ASSERT_NE(find_stats(socket, s), nullptr);
    EXPECT_EQ(s.largest_size, 28u);
    EXPECT_EQ(s.deepest_chain, 2u);
    EXPECT_EQ(stream.parent(), &base);
    EXPECT_STREQ(stream.name(), "StreamSocketImpl");
    EXPECT_EQ(stream.id(), StringUtil::hash("StreamSocketImpl"));
    EXPECT_EQ(stream.size(), 28u);
    EXPECT_EQ(stream.category(), socket);
}

TEST(Rtti, DepthCountsOnlyAncestorsOfTheSameCategory) {
    const u32 shape = StringUtil::hash("RttiTestShape"), other = StringUtil::hash("RttiTestOther");
    static const Rtti root("Root", 1, nullptr, 8, shape);
    static const Rtti foreign("Foreign", 2, &root, 4, other); // another category in the chain
    static const Rtti leaf("Leaf", 3, &foreign, 64, shape);
    static const Rtti small("Small", 4, &leaf, 16, shape);
    Rtti::Stats s;
    ASSERT_NE(find_stats(shape, s), nullptr);
    EXPECT_EQ(s.largest_size, 64u); // raised only by larger sizes
    EXPECT_EQ(s.deepest_chain, 3u); // Small, Leaf and Root; Foreign does not count
    ASSERT_NE(find_stats(other, s), nullptr);
    EXPECT_EQ(s.deepest_chain, 1u);
}

TEST(Rtti, ContractChecks) {
    test::AssertRecorder recorder;
    const u32 category = StringUtil::hash("RttiTestChecks");
    const Rtti nameless(nullptr, 5, nullptr, 1, category);
    EXPECT_TRUE(recorder.fired("name != 0"));
    EXPECT_STREQ(nameless.name(), "");
    const Rtti invalid("Invalid", Rtti::InvalidHash, nullptr, 1, category);
    EXPECT_TRUE(recorder.fired("id != InvalidHash"));
    // A record that names itself as parent becomes a root.
    alignas(Rtti) unsigned char storage[sizeof(Rtti)];
    const Rtti* self = reinterpret_cast<const Rtti*>(storage);
    const Rtti* built = new (storage) Rtti("Self", 6, self, 1, category);
    EXPECT_TRUE(recorder.fired("parent != this"));
    EXPECT_EQ(built->parent(), nullptr);
    built->~Rtti();
    EXPECT_EQ(recorder.count(), 3u);
}

TEST(Rtti, SeventeenthCategoryIsNotRecorded) {
    test::AssertRecorder recorder;
    static char names[Rtti::StatsCount + 1][32];
    // Records live for the process, as static records do.
    alignas(Rtti) static unsigned char records[Rtti::StatsCount + 1][sizeof(Rtti)];
    u32 n = 0;
    while (Rtti::stats_count() < Rtti::StatsCount) {
        std::snprintf(names[n], sizeof(names[n]), "RttiTestCategory%u", n);
        new (records[n]) Rtti(names[n], n + 100, nullptr, 4, StringUtil::hash(names[n]));
        ++n;
    }
    EXPECT_EQ(recorder.count(), 0u);
    const u32 extra = StringUtil::hash("RttiTestOneTooMany");
    const Rtti one_too_many("OneTooMany", 7, nullptr, 4, extra);
    EXPECT_TRUE(recorder.fired("idx < Rtti::StatsCount"));
    EXPECT_EQ(Rtti::stats_count(), Rtti::StatsCount);
    Rtti::Stats s;
    EXPECT_EQ(find_stats(extra, s), nullptr);
}

} // namespace
