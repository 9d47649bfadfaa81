#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"

#include "ResourceTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test::Blob;
using test::BlobPool;

bool create(ResourcePool& pool, const char* name, const char* package, const std::string& payload,
            u8 version = Blob::Version, u8 flags = 0) {
    const std::vector<u8> bytes = test::record(payload, version, flags);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return pool.create(name, package, stream);
}

bool recreate(ResourcePool& pool, const char* name, const char* package, const std::string& payload) {
    const std::vector<u8> bytes = test::record(payload);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return pool.recreate(name, package, stream);
}

Blob* find(ResourcePool& pool, const char* name) {
    return static_cast<Blob*>(pool.find(HString(name)));
}

std::vector<std::string> names(const Array<Resource*>& list) {
    std::vector<std::string> result;
    for (Resource* r : list)
        result.push_back(r->name().text());
    std::sort(result.begin(), result.end());
    return result;
}

class ResourcePoolTest : public ::testing::Test {
protected:
    void TearDown() override {
        pool.destroy_all();
        EXPECT_EQ(Blob::live(), 0);
    }
    test::LogSession log;
    BlobPool pool{"Blob"};
};

TEST_F(ResourcePoolTest, CreatesFindsAndCountsMemory) {
    EXPECT_EQ(pool.class_name().hash(), StringUtil::hash("Blob"));
    EXPECT_STREQ(pool.class_name().text(), "Blob");
    ASSERT_TRUE(create(pool, "a", "pk", "alpha"));
    ASSERT_TRUE(create(pool, "b", "pk", "beta"));
    Blob* a = find(pool, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "alpha");
    EXPECT_EQ(a->stream_size, 25u);
    EXPECT_STREQ(pool.package_of(StringUtil::hash("a")), "pk");
    EXPECT_EQ(pool.find_by_id(StringUtil::hash("b")), find(pool, "b"));
    EXPECT_EQ(pool.find_by_id(StringUtil::hash("zz")), nullptr);
    EXPECT_EQ(find(pool, "zz"), nullptr);

    a->set_memory(100, 20);
    find(pool, "b")->set_memory(1, 2);
    EXPECT_EQ(pool.memory_usage(0), 101u);
    EXPECT_EQ(pool.memory_usage(1), 22u);
    EXPECT_EQ(pool.memory_usage(2), 123u);
    EXPECT_EQ(pool.memory_usage(3), 0u);

    Array<Resource*> out;
    out.push_back(nullptr);
    EXPECT_EQ(pool.collect_all(out), 2u);
    EXPECT_EQ(names(out), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourcePoolTest, UnusedAreThoseNoLookUpReturned) {
    for (const char* n : {"a", "b", "c"})
        ASSERT_TRUE(create(pool, n, "pk", n));
    Array<Resource*> out;
    EXPECT_EQ(pool.collect_unused(out), 3u);
    find(pool, "a");
    pool.find_by_id(StringUtil::hash("c"));
    EXPECT_EQ(pool.collect_unused(out), 1u);
    EXPECT_EQ(names(out), std::vector<std::string>{"b"});
}

TEST_F(ResourcePoolTest, DuplicateIsReportedAndTheNewerWinsWithoutLeakingTheOlder) {
    ASSERT_TRUE(create(pool, "dup", "first", "one"));
    ASSERT_TRUE(create(pool, "dup", "second", "two"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "error|Blob|duplicate resource detected:\nexisting : \"dup\" (package \"first\")\n"
                               "new      : \"dup\" (package \"second\")\n"});
    EXPECT_EQ(find(pool, "dup")->text, "two");
    EXPECT_STREQ(pool.package_of(StringUtil::hash("dup")), "second");
    EXPECT_EQ(pool.count(), 1u);
    EXPECT_EQ(Blob::live(), 1);
}

TEST_F(ResourcePoolTest, FailedLoadLeavesNothingBehind) {
    EXPECT_FALSE(create(pool, "bad", "pk", "fail"));
    EXPECT_FALSE(create(pool, "old", "pk", "x", 2));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "error|Blob|version mismatch in \"old\": need 3, got 2; package must be rebuilt\n"});
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(Blob::live(), 0);
}

TEST_F(ResourcePoolTest, RecreateLoadsInPlaceOrAddsNew) {
    ASSERT_TRUE(create(pool, "r", "pk", "old"));
    Blob* before = find(pool, "r");
    ASSERT_TRUE(recreate(pool, "r", "other", "new"));
    EXPECT_EQ(find(pool, "r"), before);
    EXPECT_EQ(before->text, "new");
    EXPECT_EQ(before->loads, 2u);
    EXPECT_STREQ(pool.package_of(StringUtil::hash("r")), "pk");
    EXPECT_TRUE(log.lines().empty());

    ASSERT_TRUE(recreate(pool, "fresh", "pk", "f"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|Blob|\"fresh\" not constructed, adding new\n"});
    EXPECT_EQ(find(pool, "fresh")->text, "f");
}

TEST_F(ResourcePoolTest, DestroyUnloadsAndWarnsWhenAbsent) {
    ASSERT_TRUE(create(pool, "a", "pk", "x"));
    ASSERT_TRUE(create(pool, "b", "pk", "y"));
    pool.destroy_resource(HString("a"));
    pool.destroy_resource(StringUtil::hash("b"));
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(Blob::live(), 0);
    pool.destroy_resource(HString("a"));
    pool.destroy_resource(0x1234ABCDu);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning|ResourcePool|resource named \"a\" not found, ignoring destroy_resource\n",
                               "warning|ResourcePool|resource [1234ABCD] not found, ignoring destroy_resource\n"}));
}

TEST_F(ResourcePoolTest, StreamInRisesAndAbsentKeysWarn) {
    ASSERT_TRUE(create(pool, "s", "pk", "x"));
    const u32 key = StringUtil::hash("s");
    Blob* s = find(pool, "s");
    EXPECT_EQ(s->stream_state(), 0u);
    EXPECT_TRUE(pool.request_stream_in(key));
    EXPECT_EQ(s->stream_state(), 1u);
    // The class's answer is passed on; the state is "streamed in" either way.
    EXPECT_FALSE(pool.stream_in(key));
    EXPECT_EQ(s->stream_state(), 2u);
    EXPECT_EQ(s->text, "x+streamed");
    EXPECT_TRUE(pool.request_stream_in(key));
    EXPECT_EQ(s->stream_state(), 2u);

    EXPECT_FALSE(pool.request_stream_in(0x00000042u));
    EXPECT_FALSE(pool.stream_in(0x00000042u));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|Blob|\"Blob\" with id 00000042 not found, ignoring stream-in",
                                        "warning|Blob|\"Blob\" with id 00000042 not found, ignoring stream-in"}));
}

Blob* build_blob(const char* name) {
    if (std::string(name) == "nothing")
        return nullptr;
    Blob* b = new Blob(name);
    b->text = "built";
    return b;
}

TEST_F(ResourcePoolTest, BuilderMakesWhatNoPackageBrought) {
    BlobPool built("Blob", &build_blob);
    Blob* b = static_cast<Blob*>(built.find(HString("made")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, "built");
    EXPECT_STREQ(built.package_of(StringUtil::hash("made")), "<builder>");
    EXPECT_EQ(built.find(HString("made")), b);
    EXPECT_EQ(built.find(HString("nothing")), nullptr);
    Array<Resource*> out;
    EXPECT_EQ(built.collect_unused(out), 0u);
    built.destroy_all();
    EXPECT_EQ(built.count(), 0u);
}

TEST_F(ResourcePoolTest, DestroyAllKeepsTheCapacity) {
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(create(pool, ("n" + std::to_string(i)).c_str(), "pk", "x"));
    pool.destroy_all();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(Blob::live(), 0);
    EXPECT_EQ(find(pool, "n5"), nullptr);
    ASSERT_TRUE(create(pool, "n5", "pk", "again"));
    EXPECT_EQ(find(pool, "n5")->text, "again");
}

// Resources live in the pool's own blocks, their names beside them when short enough: names of every
// length around that room, through destruction, replacement, recreation and the reuse of blocks, keep
// their texts and hashes.
TEST_F(ResourcePoolTest, NamesOfEveryLengthSurviveTheReuseOfBlocks) {
    std::vector<std::string> all;
    for (u32 length = 1; length < 70; ++length)
        all.push_back(std::string(length, char('a' + length % 26)) + std::to_string(length));
    for (const std::string& n : all)
        ASSERT_TRUE(create(pool, n.c_str(), "pk", "first " + n));
    // Every other one goes; its block serves a new resource, a duplicate replaces another.
    for (size_t i = 0; i < all.size(); i += 2)
        pool.destroy_resource(HString(all[i].c_str()));
    for (size_t i = 0; i < all.size(); i += 2)
        ASSERT_TRUE(create(pool, (all[i] + "'").c_str(), "pk", "second"));
    ASSERT_TRUE(create(pool, all[1].c_str(), "other", "replaced"));
    ASSERT_TRUE(recreate(pool, all[3].c_str(), "pk", "reloaded"));
    EXPECT_EQ(pool.count(), all.size());
    EXPECT_EQ(Blob::live(), int(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string n = i % 2 ? all[i] : all[i] + "'";
        Blob* b = find(pool, n.c_str());
        ASSERT_NE(b, nullptr) << n;
        EXPECT_STREQ(b->name().text(), n.c_str());
        EXPECT_EQ(b->name().hash(), StringUtil::hash(n.c_str())) << n;
        const std::string text = i % 2 == 0 ? "second" : i == 1 ? "replaced" : i == 3 ? "reloaded" : "first " + n;
        EXPECT_EQ(b->text, text) << n;
    }
    EXPECT_EQ(log.lines().size(), 1u); // the duplicate
    for (int round = 0; round < 3; ++round) {
        pool.destroy_all();
        EXPECT_EQ(Blob::live(), 0);
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(create(pool, ("r" + std::to_string(i)).c_str(), "pk", "x"));
    }
    EXPECT_EQ(find(pool, "r599")->text, "x");
}

} // namespace
