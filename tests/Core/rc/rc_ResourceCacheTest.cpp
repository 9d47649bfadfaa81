#include "Core/app/Core.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "tools/package_builder.h"

#include "ResourceTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace {

using test::Blob;
using test::BlobPool;

std::vector<u8> bytes_of(const std::string& text) {
    return std::vector<u8>(text.begin(), text.end());
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_text(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

int count_text(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

std::string utf8(const ResourceCache::PackagePath& path) {
    char text[4096];
    StringUtil::utf16_to_utf8(path.text(), sizeof(text), text);
    return text;
}

// A fresh cache with the Blob pool registered and a temporary folder on its search paths.
class ResourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "rcache_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        cache.initialize();
        cache.search_paths().add(dir.c_str());
        cache.register_class(&blobs);
        log.clear();
    }
    void TearDown() override {
        cache.uninitialize();
        EXPECT_EQ(Blob::live(), 0);
        std::filesystem::remove_all(dir);
    }

    std::string path_of(const std::string& file) const { return dir + "/" + file; }

    std::string write(const std::string& file, const tp25::Package& package) {
        std::string error;
        EXPECT_TRUE(tp25::write_file(package, path_of(file), error)) << error;
        return path_of(file);
    }
    void write_bytes(const std::string& file, const std::vector<u8>& bytes) {
        std::ofstream(path_of(file), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static tp25::Package package(std::vector<std::pair<std::string, std::string>> resources,
                                 std::vector<std::string> references = {}, u8 method = tp25::methodStored) {
        tp25::Package p;
        p.references = std::move(references);
        for (auto& [name, payload] : resources)
            p.add("Blob", name, Blob::Version, bytes_of(payload), method);
        return p;
    }

    // Through find_by_id, which marks the resource used.
    Blob* blob(const char* name) { return static_cast<Blob*>(blobs.find_by_id(StringUtil::hash(name))); }

    test::LogSession log;
    test::AssertRecorder asserts;
    std::string dir;
    BlobPool blobs{"Blob"};
    BlobPool others{"Other"};
    ResourceCache cache;
};

TEST_F(ResourceCacheTest, LoadsPackagesIntoThePoolsOnce) {
    tp25::Package p = package({{"a", "alpha"}});
    p.compiler_version = (1 << 12) | 5;
    p.year = 2026, p.month = 2, p.day = 3, p.hour = 4, p.minute = 5;
    const std::string big(300, 'x');
    p.add("Blob", "lzf", Blob::Version, bytes_of(big + "lzf"), tp25::methodLZF);
    p.add("Blob", "lz4", Blob::Version, bytes_of(big + "lz4"), tp25::methodLZ4);
    write("alpha.tp25", p);

    EXPECT_TRUE(cache.load_package("alpha"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "note|ResourceCache|loading \"alpha\" (compiled 2026-02-03 at 04:05 with TRC 1.005)\n");
    EXPECT_EQ(log.lines()[1].rfind("note|ResourceCache|\"alpha\" package loaded in ", 0), 0u);
    EXPECT_EQ(blob("a")->text, "alpha");
    EXPECT_EQ(blob("lzf")->text, big + "lzf");
    EXPECT_EQ(blob("lz4")->text, big + "lz4");
    // Compressed records reach the pool decompressed, as one stored record.
    EXPECT_EQ(blob("lz4")->header.method, 0u);
    EXPECT_EQ(blob("lz4")->header.record_size, 16u + 303u);
    EXPECT_STREQ(blobs.package_of(StringUtil::hash("a")), "alpha");
    ResourceCache::PackagePath path;
    ASSERT_TRUE(cache.package_path("alpha", path));
    EXPECT_EQ(utf8(path), path_of("alpha.tp25"));
    EXPECT_EQ(cache.package_state("alpha"), 2u);

    log.clear();
    EXPECT_TRUE(cache.load_package("alpha.tp25"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(blob("a")->loads, 1u);
    EXPECT_EQ(cache.package_count(), 1u);
}

TEST_F(ResourceCacheTest, MissingPackageAndOnlyConfigurationFilesAreNotFound) {
    EXPECT_FALSE(cache.load_package("missing"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|ResourceCache|can't find package \"missing\"\n"});
    write_bytes("only.xml", bytes_of("<x/>"));
    write_bytes("only.tc", bytes_of("x = 1"));
    EXPECT_FALSE(cache.load_package("only"));
    EXPECT_TRUE(has_line(log.lines(), "error|ResourceCache|can't find package \"only\"\n"));
}

TEST_F(ResourceCacheTest, AmongFilesOfOneNameThePackageIsChosen) {
    write("multi.tp25", package({{"m", "in package"}}));
    write_bytes("multi.xml", bytes_of("<x/>"));
    write_bytes("multi.tcfg", bytes_of("x"));
    EXPECT_TRUE(cache.load_package("multi"));
    EXPECT_TRUE(has_line(log.lines(), "warning|ResourceCache|multiple packages named \"multi\" found, using \"" +
                                          path_of("multi.tp25") + "\"\n"));
    EXPECT_EQ(blob("m")->text, "in package");
}

// The disk, counting its listings.
class CountingDisk : public FileSystemHDD {
public:
    bool list_files(const char* wildcard, Array<Name>* list) override {
        ++listings;
        return FileSystemHDD::list_files(wildcard, list);
    }
    int listings = 0;
};

TEST_F(ResourceCacheTest, TheCurrentFolderIsListedOnceForItsTwoSearchPaths) {
    // The search paths ".", "" and the test's folder, which is also the current folder: the first two are
    // listed alike. Every search path still reports its choice among files of one name.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    CountingDisk disk;
    FileSystem* previous = FileSystem::set_slot(3, &disk);
    write("twice.tp25", package({{"t", "found"}}));
    EXPECT_TRUE(cache.load_package("twice"));
    EXPECT_EQ(disk.listings, 2);
    EXPECT_EQ(blob("t")->text, "found");
    write_bytes("twice.xml", bytes_of("<x/>"));
    ResourceCache::PackagePath found;
    cache.find_package_file("twice", found);
    EXPECT_EQ(utf8(found), path_of("twice.tp25"));
    EXPECT_EQ(disk.listings, 4);
    EXPECT_EQ(count_text(log.lines(), "warning|ResourceCache|multiple packages named \"twice\" found"), 3);
    FileSystem::set_slot(3, previous);
    std::filesystem::current_path(here);
}

TEST_F(ResourceCacheTest, DuplicatesAcrossPackagesBelongToTheLaterOne) {
    write("first.tp25", package({{"shared", "one"}, {"own1", "x"}}));
    write("second.tp25", package({{"shared", "two"}, {"own2", "y"}}));
    ASSERT_TRUE(cache.load_package("first"));
    ASSERT_TRUE(cache.load_package("second"));
    EXPECT_TRUE(has_line(log.lines(), "error|Blob|duplicate resource detected:\nexisting : \"shared\" (package "
                                      "\"first\")\nnew      : \"shared\" (package \"second\")\n"));
    EXPECT_EQ(blob("shared")->text, "two");
    EXPECT_EQ(Blob::live(), 3);

    // The first package's unload leaves the resource the second one owns now.
    log.clear();
    EXPECT_TRUE(cache.unload_package("first"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"note|ResourceCache|\"first\" package unloaded\n"});
    ASSERT_NE(blob("shared"), nullptr);
    EXPECT_EQ(blob("shared")->text, "two");
    EXPECT_EQ(blob("own1"), nullptr);
    EXPECT_TRUE(cache.unload_package("second"));
    EXPECT_EQ(Blob::live(), 0);
}

TEST_F(ResourceCacheTest, ReferencesLoadFirstAndCyclesLoadEachPackageOnce) {
    write("A.tp25", package({{"a", "from A"}}, {"B", "A"}));
    write("B.tp25", package({{"b", "from B"}}, {"A"}));
    // A reference back to itself under another spelling still lets the package read its resources.
    write("selfie.tp25", package({{"s", "self"}}, {"selfie.tp25"}));

    ASSERT_TRUE(cache.load_package("A"));
    EXPECT_EQ(count_text(log.lines(), "loading \""), 2);
    ASSERT_GE(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].rfind("note|ResourceCache|loading \"B\"", 0), 0u);
    EXPECT_EQ(log.lines()[2].rfind("note|ResourceCache|loading \"A\"", 0), 0u);
    EXPECT_EQ(blob("a")->text, "from A");
    EXPECT_EQ(blob("b")->text, "from B");
    EXPECT_EQ(cache.package_count(), 2u);

    ASSERT_TRUE(cache.load_package("selfie"));
    ASSERT_NE(blob("s"), nullptr);
    EXPECT_EQ(blob("s")->text, "self");
    EXPECT_EQ(cache.package_state("selfie"), 2u);
}

TEST_F(ResourceCacheTest, ReferencesStayUnderTheSearchPaths) {
    std::filesystem::create_directory(path_of("inner"));
    write("outside.tp25", package({{"o", "outside"}}));
    cache.search_paths().add(path_of("inner").c_str());
    const std::string path = write("inner/refs.tp25", package({{"r", "x"}}, {"../outside", path_of("outside")}));
    ASSERT_TRUE(cache.load_package("inner/refs"));
    EXPECT_TRUE(has_line(log.lines(), "error|ResourceCache|reference \"../outside\" of \"" + path +
                                          "\" leaves the package folders, ignoring it\n"));
    EXPECT_TRUE(has_line(log.lines(), "error|ResourceCache|reference \"" + path_of("outside") + "\" of \"" + path +
                                          "\" leaves the package folders, ignoring it\n"));
    EXPECT_FALSE(cache.is_package_loaded("outside"));
    EXPECT_NE(blob("r"), nullptr);
}

TEST_F(ResourceCacheTest, PrematureEndKeepsWhatWasRead) {
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(package({{"kept", "first record"}, {"lost", "second record"}}), bytes, error));
    for (size_t cut : {size_t(6), size_t(13 + 20)}) {
        SCOPED_TRACE(cut);
        std::vector<u8> shorter(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        write_bytes("trunc.tp25", shorter);
        log.clear();
        EXPECT_TRUE(cache.load_package("trunc"));
        EXPECT_TRUE(has_line(log.lines(), "error|ResourceCache|premature end-of-file in res-table of \"" +
                                              path_of("trunc.tp25") + "\"\n"));
        ASSERT_NE(blob("kept"), nullptr);
        EXPECT_EQ(blob("lost"), nullptr);
        EXPECT_TRUE(cache.is_package_loaded("trunc"));
        EXPECT_TRUE(cache.unload_package("trunc"));
    }
}

TEST_F(ResourceCacheTest, StreamableRecordsGetTheirHeaderUnlessForced) {
    tp25::Package p;
    const std::string payload(200, 's');
    p.add("Blob", "deferred", Blob::Version, bytes_of(payload), tp25::methodLZ4, tp25::flagStreamable);
    p.add("Blob", "forced", Blob::Version, bytes_of(payload), tp25::methodLZ4,
          tp25::flagStreamable | tp25::flagForceStreamIn);
    const std::string path = write("stream.tp25", p);
    ASSERT_TRUE(cache.load_package("stream"));

    Blob* deferred = blob("deferred");
    EXPECT_EQ(deferred->stream_size, 20u);
    EXPECT_TRUE(deferred->text.empty());
    EXPECT_TRUE(deferred->header.is_streamable());
    EXPECT_EQ(deferred->header.method, tp25::methodLZ4); // the header as stored
    EXPECT_EQ(deferred->header.payload_size, 200u);
    EXPECT_EQ(blob("forced")->stream_size, 220u);
    EXPECT_EQ(blob("forced")->text, payload);

    // A reload reads every record.
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(p, bytes, error));
    InMemStream stream(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(cache.reload_package(stream, path.c_str()));
    EXPECT_EQ(blob("deferred"), deferred);
    EXPECT_EQ(deferred->stream_size, 220u);
    EXPECT_EQ(deferred->text, payload);
}

// Package bytes of which the stream hands out at most `held` in place: a stream that keeps nothing (or only
// small pieces) in memory makes the cache read each record through it.
class PartlyHeldStream : public InMemStream {
public:
    PartlyHeldStream(const std::vector<u8>& bytes, u32 held)
        : InMemStream(bytes.data(), u32(bytes.size())), _held(held) {}
    const u8* peek(u32 n) override { return n < _held ? InMemStream::peek(n) : nullptr; }

private:
    u32 _held;
};

TEST_F(ResourceCacheTest, RecordsReadThroughTheStreamMatchRecordsReadInPlace) {
    tp25::Package p;
    const std::string text = "a payload that repeats, a payload that repeats, a payload that repeats";
    p.add("Blob", "stored", Blob::Version, bytes_of(text), tp25::methodStored);
    p.add("Blob", "lz4", Blob::Version, bytes_of(text + "4"), tp25::methodLZ4);
    p.add("Blob", "lzf", Blob::Version, bytes_of(text + "f"), tp25::methodLZF);
    p.add("Other", "unregistered", Blob::Version, bytes_of("x"), tp25::methodStored);
    p.add("Blob", "deferred", Blob::Version, bytes_of(text), tp25::methodLZ4, tp25::flagStreamable);
    p.add("Blob", "forced", Blob::Version, bytes_of(text), tp25::methodLZ4,
          tp25::flagStreamable | tp25::flagForceStreamIn);
    p.add("Blob", "last", Blob::Version, bytes_of(text + "!"), tp25::methodStored);
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(p, bytes, error)) << error;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"stored", text}, {"lz4", text + "4"}, {"lzf", text + "f"}, {"deferred", ""}, {"forced", text},
        {"last", text + "!"}};
    // Whole, and cut inside the last record (its header whole, then within it), which ends the reading there.
    for (size_t cut : {size_t(0), size_t(3), size_t(text.size())}) {
        const std::vector<u8> file(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        std::vector<std::string> first_log;
        for (u32 held : {~0u, 0u, 24u, 64u}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + ", held " + std::to_string(held));
            PartlyHeldStream stream(file, held);
            log.clear();
            ASSERT_TRUE(cache.load_builtin_package(stream, "held"));
            for (const auto& [name, payload] : expected) {
                SCOPED_TRACE(name);
                Blob* b = blob(name.c_str());
                if (cut && name == "last") {
                    EXPECT_EQ(b, nullptr);
                    continue;
                }
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->text, payload);
                EXPECT_EQ(b->stream_size, name == "deferred" ? 20u : 20u + payload.size());
            }
            // The same messages, but for the load time.
            std::vector<std::string> lines;
            for (const std::string& line : log.lines())
                if (line.find("package loaded in") == std::string::npos)
                    lines.push_back(line);
            EXPECT_TRUE(has_text(lines, "unknown resource-class"));
            if (held == ~0u)
                first_log = lines;
            else
                EXPECT_EQ(lines, first_log);
            EXPECT_EQ(has_text(log.lines(), "premature end-of-file"), cut != 0);
            EXPECT_TRUE(cache.unload_package("held"));
        }
    }
}

TEST_F(ResourceCacheTest, ReloadRebuildsInPlaceAndKeepsNamesValid) {
    const std::string path = write("pk.tp25", package({{"a", "one"}, {"b", "bee"}}));
    ASSERT_TRUE(cache.load_package("pk"));
    Blob* a = blob("a");

    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(package({{"a", "two"}, {"c", "sea"}}), bytes, error));
    InMemStream stream(bytes.data(), u32(bytes.size()));
    log.clear();
    EXPECT_TRUE(cache.reload_package(stream, path.c_str()));
    EXPECT_EQ(log.lines()[0].rfind("note|ResourceCache|re-loading \"pk\" (compiled ", 0), 0u);
    EXPECT_TRUE(has_line(log.lines(), "warning|Blob|\"c\" not constructed, adding new\n"));
    EXPECT_EQ(log.lines().back().rfind("note|ResourceCache|\"pk\" package re-loaded in ", 0), 0u);
    EXPECT_EQ(blob("a"), a);
    EXPECT_EQ(a->text, "two");
    EXPECT_EQ(blob("c")->text, "sea");
    EXPECT_EQ(blob("b")->text, "bee");

    // The unload takes what the new contents name; "b" stays, and its package name stays readable.
    EXPECT_TRUE(cache.unload_package("pk"));
    EXPECT_EQ(blob("a"), nullptr);
    EXPECT_EQ(blob("c"), nullptr);
    ASSERT_NE(blob("b"), nullptr);
    EXPECT_STREQ(blobs.package_of(StringUtil::hash("b")), "pk");

    asserts.clear();
    InMemStream again(bytes.data(), u32(bytes.size()));
    EXPECT_FALSE(cache.reload_package(again, path.c_str()));
    EXPECT_TRUE(asserts.fired("_package[pk_id]"));
}

TEST_F(ResourceCacheTest, ReloadCheckFollowsChangedFiles) {
    const std::string path = write("live.tp25", package({{"v", "before"}}));
    ASSERT_TRUE(cache.load_package("live"));
    write("live.tp25", package({{"v", "after"}}));
    struct utimbuf later = {time(nullptr) + 60, time(nullptr) + 60};
    ASSERT_EQ(utime(path.c_str(), &later), 0);

    Core* core = Core::Instance();
    cache.update(16.0f); // auto-reload is off
    EXPECT_EQ(blob("v")->text, "before");
    core->set_auto_reload(true);
    cache.set_package_reload(false);
    cache.update(16.0f);
    EXPECT_EQ(blob("v")->text, "before");
    cache.set_package_reload(true);
    cache.update(16.0f);
    core->set_auto_reload(false);
    EXPECT_EQ(blob("v")->text, "after");
    EXPECT_EQ(blob("v")->loads, 2u);
}

TEST_F(ResourceCacheTest, UnloadTakesTheBarePackageName) {
    std::filesystem::create_directory(path_of("sub"));
    write("sub/gamma.tp25", package({{"g", "x"}}));
    ASSERT_TRUE(cache.load_package("sub/gamma"));
    ASSERT_NE(blob("g"), nullptr);
    // Found through a directory, the package has no file under its bare name.
    ResourceCache::PackagePath path;
    ASSERT_TRUE(cache.package_path("gamma", path));
    EXPECT_EQ(path.length(), 0u);

    log.clear();
    EXPECT_FALSE(cache.unload_package("sub/gamma"));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|ResourceCache|package \"sub/gamma\" not loaded, ignoring unload\n"});
    EXPECT_TRUE(cache.unload_package("gamma.tp25"));
    EXPECT_EQ(blob("g"), nullptr);
    EXPECT_FALSE(cache.is_package_loaded("gamma"));
}

// A resource whose load hands its class to another pool, the way a subsystem shutting down and
// another starting would.
class Handover : public Resource {
public:
    explicit Handover(const char* name) : Resource(name) {}
    static ResourceCache* cache;
    static ResourcePool* from;
    static ResourcePool* to;

protected:
    bool do_load(InStream&) override {
        cache->unregister_class(from);
        cache->register_class(to);
        return true;
    }
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};
ResourceCache* Handover::cache = nullptr;
ResourcePool* Handover::from = nullptr;
ResourcePool* Handover::to = nullptr;

TEST_F(ResourceCacheTest, ARecordGoesToThePoolItsClassHasWhenItIsRead) {
    ResourcePoolT<Handover> handing{"Blob"};
    cache.register_class(&handing);
    Handover::cache = &cache;
    Handover::from = &handing;
    Handover::to = &blobs;
    write("handover.tp25", package({{"first", "handed"}, {"second", "kept"}}));
    EXPECT_TRUE(cache.load_package("handover"));
    EXPECT_NE(handing.find_by_id(StringUtil::hash("first")), nullptr);
    EXPECT_EQ(handing.find_by_id(StringUtil::hash("second")), nullptr);
    ASSERT_NE(blob("second"), nullptr);
    EXPECT_EQ(blob("second")->text, "kept");
    handing.destroy_all();
}

TEST_F(ResourceCacheTest, BuiltinPackagesLoadFromMemoryOnce) {
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(package({{"mem", "in memory"}}), bytes, error));
    InMemStream stream(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(cache.load_builtin_package(stream, "Builtin"));
    EXPECT_EQ(blob("mem")->text, "in memory");
    EXPECT_STREQ(blobs.package_of(StringUtil::hash("mem")), "Builtin");
    log.clear();
    InMemStream again(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(cache.load_builtin_package(again, "Builtin"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(blob("mem")->loads, 1u);
}

TEST_F(ResourceCacheTest, APackageInTheFolderOfAnArchiveWithoutItsFileIsReadFromThatFolder) {
    // The program's file system: an archive that reads the working folder's files as they are (no archive file,
    // the source folder "."), whose root is that folder; the package lies there and is found through the search
    // paths "." and "".
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ArchiveFS content;
    content.bind("", ".", ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, &content);
    ResourceCache rooted;
    rooted.initialize();
    rooted.register_class(&others);
    tp25::Package p;
    p.add("Other", "beside", Blob::Version, bytes_of("here"), tp25::methodStored);
    write("rooted.tp25", p);
    log.clear();
    EXPECT_TRUE(rooted.load_package("rooted"));
    EXPECT_TRUE(rooted.is_package_loaded("rooted"));
    EXPECT_NE(others.find_by_id(StringUtil::hash("beside")), nullptr);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
    rooted.uninitialize();
    FileSystem::set_slot(3, previous);
    std::filesystem::current_path(here);
}

TEST_F(ResourceCacheTest, LookUpsAndRegistrationReport) {
    write("look.tp25", package({{"here", "x"}}));
    ASSERT_TRUE(cache.load_package("look"));
    log.clear();
    EXPECT_NE(cache.find(ShortName("Blob"), HString("here")), nullptr);
    EXPECT_EQ(cache.find_by_id(ShortName("Blob"), StringUtil::hash("here")), blob("here"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(cache.find(ShortName("Blob"), HString("gone")), nullptr);
    EXPECT_EQ(cache.find(ShortName("Nope"), HString("n")), nullptr);
    EXPECT_EQ(cache.find_by_id(ShortName("Nope"), 0xABCDu), nullptr);
    EXPECT_EQ(cache.memory_usage(ShortName("Nope"), 2), 0u);
    EXPECT_EQ(cache.memory_usage(ShortName("Blob"), 1), 1000u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning|ResourceCache|\"Blob\" resource \"gone\" not found\n",
                               "error|ResourceCache|unknown resource-class \"Nope\" (resource \"n\")\n",
                               "warning|ResourceCache|\"Nope\" resource \"n\" not found\n",
                               "error|ResourceCache|unknown resource-class \"Nope\" (resource 0000ABCD)",
                               "warning|ResourceCache|\"Nope\" resource [0000ABCD] not found\n",
                           }));
    // A name missed again is not reported again, however often it is asked for, until a package comes or goes.
    log.clear();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(cache.find(ShortName("Blob"), HString("gone")), nullptr);
    EXPECT_TRUE(log.lines().empty());
    write("more.tp25", package({{"more", "y"}}));
    ASSERT_TRUE(cache.load_package("more"));
    log.clear();
    EXPECT_EQ(cache.find(ShortName("Blob"), HString("gone")), nullptr);
    EXPECT_EQ(cache.find(ShortName("Blob"), HString("gone")), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|ResourceCache|\"Blob\" resource \"gone\" not found\n"});
    ASSERT_TRUE(cache.unload_package("more"));
    log.clear();
    EXPECT_EQ(cache.find(ShortName("Blob"), HString("more")), nullptr);
    EXPECT_EQ(cache.find(ShortName("Blob"), HString("gone")), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|ResourceCache|\"Blob\" resource \"more\" not found\n",
                                                     "warning|ResourceCache|\"Blob\" resource \"gone\" not found\n"}));

    // Unregistering destroys the pool's resources; the package's unload then skips them.
    log.clear();
    cache.unregister_class(&blobs);
    EXPECT_EQ(Blob::live(), 0);
    cache.unregister_class(&blobs);
    EXPECT_TRUE(cache.unload_package("look"));
    char key[16];
    std::snprintf(key, sizeof(key), "%08X", StringUtil::hash("Blob"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "note|ResourceCache|\"Blob\" class un-registered\n",
                               "warning|ResourceCache|\"Blob\" class is not registered, ignoring unregister\n",
                               "note|ResourceCache|\"look\" package unloaded\n",
                           }));
    log.clear();
    cache.register_class(&blobs);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"note|ResourceCache|\"Blob\" class registered (" + std::string(key) + ")\n"});
}

TEST_F(ResourceCacheTest, DumpTexts) {
    cache.register_class(&others);
    tp25::Package p = package({{"a", "alpha"}, {"b", "b"}});
    p.add("Other", "solo", Blob::Version, bytes_of("12"));
    write("dump.tp25", p);
    ASSERT_TRUE(cache.load_package("dump"));
    blobs.find(HString("a"));

    // The classes appear in the order of their table slots.
    const bool blob_first = (StringUtil::hash("Blob") & 127) < (StringUtil::hash("Other") & 127);
    auto ordered = [&](const std::string& blob, const std::string& other) {
        return blob_first ? blob + other : other + blob;
    };
    log.clear();
    cache.dump_unused();
    EXPECT_EQ(log.raw_text(), "\n-- begin unused resource dump\n" +
                                  ordered("Blob (1) :\n  b\n", "Other (1) :\n  solo\n") +
                                  "-- end unused resource dump\n");

    log.clear();
    cache.dump_resources(7);
    const std::string raw = log.raw_text();
    EXPECT_NE(raw.find("\"Blob\" (2) :\n"), std::string::npos);
    EXPECT_NE(raw.find("  blob \"a\" (7) alpha\n"), std::string::npos);
    EXPECT_NE(raw.find("  blob \"b\" (7) b\n"), std::string::npos);
    EXPECT_NE(raw.find("\"Other\" (1) :\n  blob \"solo\" (7) 12\n"), std::string::npos);

    log.clear();
    cache.dump_memory_usage();
    const std::string text = log.raw_text();
    const std::string a_line = "    \"a\" : 5'005 = 5 + 5'000\n", b_line = "    \"b\" : 1'001 = 1 + 1'000\n";
    const std::string blobs_text = "  Blobs :\n" +
                                   (text.find(a_line) < text.find(b_line) ? a_line + b_line : b_line + a_line) +
                                   "    total: 6'006 = 6 + 6'000\n";
    const std::string other_text = "  Other :\n    \"solo\" : 2'002 = 2 + 2'000\n    total: 2'002 = 2 + 2'000\n";
    EXPECT_EQ(text, "Resource memory usage:\n" + ordered(blobs_text, other_text) + "  total : 8'008 = 8 + 8'000\n");
}

TEST_F(ResourceCacheTest, LargeRecordsGrowTheSharedBuffer) {
    tp25::Package p;
    p.add("Blob", "huge", Blob::Version, std::vector<u8>(3 << 20, 'h'), tp25::methodLZ4);
    write("huge.tp25", p);
    EXPECT_EQ(cache.buffer_capacity(), 1u << 20);
    ASSERT_TRUE(cache.load_package("huge"));
    EXPECT_EQ(blob("huge")->text.size(), size_t(3) << 20);
    EXPECT_EQ(cache.buffer_capacity(), 4u << 20);
}

TEST_F(ResourceCacheTest, UninitializeEmptiesEverything) {
    write("u.tp25", package({{"u", "x"}}));
    ASSERT_TRUE(cache.load_package("u"));
    log.clear();
    EXPECT_TRUE(cache.uninitialize());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|ResourceCache|\"u\" package unloaded\n",
                                                     "note|ResourceCache|\"Blob\" class un-registered\n",
                                                     "note|ResourceCache|un-initialized\n"}));
    EXPECT_EQ(Blob::live(), 0);
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_TRUE(cache.search_paths().empty());
    EXPECT_EQ(cache.pool(StringUtil::hash("Blob")), nullptr);
    log.clear();
    EXPECT_TRUE(cache.unload_package("u"));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|ResourceCache|not-initialized, ignoring \"u\" unloading\n"});

    // Initialised again, the cache searches the current folder and bare names as a new one does.
    log.clear();
    EXPECT_TRUE(cache.initialize());
    ASSERT_EQ(cache.search_paths().count(), 2u);
    EXPECT_STREQ(cache.search_paths()[0].text(), ".");
    EXPECT_STREQ(cache.search_paths()[1].text(), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"note|ResourceCache|initialized\n"});
    cache.register_class(&blobs);
}

// ---- damaged packages ----

void put32(std::vector<u8>& bytes, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = u8(v >> (8 * i));
}

struct Damage {
    const char* what;
    std::function<void(std::vector<u8>&)> apply;
    bool loads;            // the package counts as loaded
    const char* message;   // part of the error logged
    bool x_loads, y_loads; // which of the two resources arrive
};

// The package "bad": no references, names "x" and "y" (8 bytes of name text), two entries, so the
// offsets are: R 12, T 16, K 20, names 24, N 32, entries 36, D 68, record x 72 (header 72..91), y after it.
constexpr size_t RecordX = 72;

TEST_F(ResourceCacheTest, DamagedPackagesAreRefusedCleanly) {
    write("keep.tp25", package({{"keep", "safe"}}));
    ASSERT_TRUE(cache.load_package("keep"));
    std::vector<u8> good;
    std::string error;
    ASSERT_TRUE(tp25::write(package({{"x", "xxxx"}, {"y", "yyyy"}}), good, error));
    ASSERT_EQ(good.size(), RecordX + 2 * 24);

    const std::vector<Damage> cases = {
        {"signature", [](auto& b) { b[0] = 'X'; }, false, "(signature is XP25 instead of TP25)", false, false},
        {"header cut", [](auto& b) { b.resize(7); }, false, "header cut short", false, false},
        {"reference list too long", [](auto& b) { put32(b, 12, 2000); }, false, "reference list of 2000", false, false},
        {"reference list past the end", [](auto& b) { put32(b, 12, 500); }, false, "reference list of 500", false,
         false},
        {"unterminated reference",
         [](auto& b) {
             put32(b, 12, 4);
             b.insert(b.begin() + 16, {'a', 'b', 'c', 'd'});
         },
         false, "unterminated reference", false, false},
        {"name count", [](auto& b) { put32(b, 20, 0x7FFFFFFF); }, false, "damaged name table", false, false},
        {"resource count", [](auto& b) { put32(b, 32, 0x10000000); }, false, "do not fit the file", false, false},
        {"no data section", [](auto& b) { b.resize(68); }, false, "no data section", false, false},
        {"record below the header size", [](auto& b) { put32(b, RecordX, 8); }, true, "corrupted record 0", false,
         false},
        {"record size wraps", [](auto& b) { put32(b, RecordX, 0xFFFFFFF0u); }, true, "corrupted record 0", false,
         false},
        {"record past the data section", [](auto& b) { put32(b, RecordX, 45); }, true, "corrupted record 0", false,
         false},
        {"stored payload larger than the record", [](auto& b) { put32(b, RecordX + 16, 100); }, true,
         "payload of 100 bytes cannot come from 4 stored bytes", false, true},
        {"compressed payload beyond any decoder", [](auto& b) { b[RecordX + 13] = 4, put32(b, RecordX + 16, ~0u); },
         true, "cannot come from 4 stored bytes", false, true},
        {"undecodable payload", [](auto& b) { b[RecordX + 13] = 4, put32(b, RecordX + 16, 64); }, true,
         "failed to construct x \"Blob\"", false, true},
        {"unknown method", [](auto& b) { b[RecordX + 13] = 9; }, true, "failed to construct x \"Blob\"", false, true},
        {"unknown class", [](auto& b) { put32(b, RecordX + 4, 0x0BADC0DEu); }, true,
         "unknown resource-class [0BADC0DE] ignoring resource \"x\"", false, true},
        {"name index out of range", [](auto& b) { put32(b, 36 + 8, 77); }, true, "resource 0 of", false, true},
        {"more records than entries",
         [](auto& b) {
             put32(b, 68, 48 + 24);
             const std::vector<u8> extra(b.end() - 24, b.end());
             b.insert(b.end(), extra.begin(), extra.end());
         },
         true, "more records than resources", true, true},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = good;
        c.apply(bytes);
        write_bytes("bad.tp25", bytes);
        log.clear();
        EXPECT_EQ(cache.load_package("bad"), c.loads);
        EXPECT_TRUE(has_text(log.lines(), c.message)) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_EQ(cache.is_package_loaded("bad"), c.loads);
        EXPECT_EQ(blob("x") != nullptr, c.x_loads);
        EXPECT_EQ(blob("y") != nullptr, c.y_loads);
        if (c.loads) {
            EXPECT_TRUE(cache.unload_package("bad"));
        }
        ASSERT_NE(blob("keep"), nullptr);
        EXPECT_EQ(blob("keep")->text, "safe");
    }
    EXPECT_TRUE(asserts.fired("reftab_sz < sizeof(ref_name)"));
    EXPECT_TRUE(asserts.fired("index < count()"));
    EXPECT_EQ(cache.package_count(), 1u);
}

// A decoded record's header is its stored header with the decoded size and method 0, every other field as stored;
// an LZ4 block that decodes to fewer bytes than its header states is refused with the decoder's reason, and the
// record after it still loads.
TEST_F(ResourceCacheTest, DecodedHeadersKeepTheirStoredFieldsAndShortBlocksAreRefused) {
    tp25::Package p;
    const std::string text(300, 'q');
    p.add("Blob", "lz4", Blob::Version, bytes_of(text), tp25::methodLZ4,
          tp25::flagStreamable | tp25::flagForceStreamIn);
    p.add("Blob", "ok", Blob::Version, bytes_of("fine"), tp25::methodStored);
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(p, bytes, error)) << error;
    // No references, 8 bytes of names and two entries put the first record at 72, as in "bad" above.
    const auto at = [&](size_t offset) {
        return u32(bytes[offset]) | u32(bytes[offset + 1]) << 8 | u32(bytes[offset + 2]) << 16 |
               u32(bytes[offset + 3]) << 24;
    };
    ASSERT_EQ(bytes[RecordX + 13], tp25::methodLZ4);
    ASSERT_EQ(at(RecordX + 16), 300u);
    write_bytes("short.tp25", bytes);
    ASSERT_TRUE(cache.load_package("short"));
    const Blob* whole = blob("lz4");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->text, text);
    EXPECT_EQ(whole->header.record_size, 16u + 300u);
    EXPECT_EQ(whole->header.class_key, at(RecordX + 4));
    EXPECT_EQ(whole->header.name_index, at(RecordX + 8));
    EXPECT_EQ(whole->header.version, bytes[RecordX + 12]);
    EXPECT_EQ(whole->header.method, 0u);
    EXPECT_EQ(whole->header.flags, bytes[RecordX + 14]);
    EXPECT_EQ(whole->header.reserved, bytes[RecordX + 15]);
    EXPECT_EQ(whole->header.payload_size, 300u);
    EXPECT_TRUE(cache.unload_package("short"));

    put32(bytes, RecordX + 16, 301);
    write_bytes("short.tp25", bytes);
    log.clear();
    ASSERT_TRUE(cache.load_package("short"));
    EXPECT_TRUE(has_line(log.lines(), "error|Compression|block decoded to 300 bytes, its header states 301\n"));
    EXPECT_TRUE(has_text(log.lines(), "failed to construct lz4 \"Blob\""));
    EXPECT_EQ(blob("lz4"), nullptr);
    ASSERT_NE(blob("ok"), nullptr);
    EXPECT_EQ(blob("ok")->text, "fine");
}

} // namespace
