#include "Core/mem/MemoryManager.h"
#include "Core/str/StringPool.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringPool, CopiesStayValidAcrossBlocks) {
    StringPool pool;
    EXPECT_EQ(pool.block_size(), 1024u);
    std::vector<std::pair<const char*, std::string>> added;
    for (int i = 0; i < 500; ++i) {
        const std::string text = "text-" + std::to_string(i) + std::string(i % 37, 'x');
        const char* copy = pool.add(text.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text.c_str());
        added.emplace_back(copy, text);
    }
    // A text larger than a block gets a block of its own.
    const std::string big(5000, 'b');
    const char* big_copy = pool.add(big.c_str());
    ASSERT_NE(big_copy, nullptr);
    EXPECT_EQ(big_copy, big);
    for (const auto& [copy, text] : added)
        EXPECT_EQ(copy, text);
}

TEST(StringPool, NoDeduplicationAndEmptyTexts) {
    StringPool pool(64);
    const char* a = pool.add("same");
    const char* b = pool.add("same");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_STREQ(pool.add(""), "");
    EXPECT_STREQ(pool.add(nullptr), "");
}

TEST(StringPool, UnusedPoolAllocatesNothing) {
    const i32 before = MemoryManager::rgn_allocator()->stats().live;
    { StringPool pool; }
    EXPECT_EQ(MemoryManager::rgn_allocator()->stats().live, before);
    {
        StringPool pool;
        pool.add("x");
        EXPECT_EQ(MemoryManager::rgn_allocator()->stats().live, before + 1);
    }
    EXPECT_EQ(MemoryManager::rgn_allocator()->stats().live, before);
}

TEST(StringPool, ClearInvalidatesEveryCopyAtOnceAndThePoolStaysUsable) {
    const i32 before = MemoryManager::rgn_allocator()->stats().live;
    StringPool pool;
    {
        StringPool empty;
        empty.clear(); // nothing to reset yet
    }
    for (int i = 0; i < 300; ++i)
        ASSERT_NE(pool.add("a text of some length"), nullptr);
    EXPECT_GT(MemoryManager::rgn_allocator()->stats().live, before + 1);
    pool.clear();
    EXPECT_EQ(MemoryManager::rgn_allocator()->stats().live, before);
    EXPECT_STREQ(pool.add("again"), "again");
    EXPECT_EQ(MemoryManager::rgn_allocator()->stats().live, before + 1);
}

} // namespace
