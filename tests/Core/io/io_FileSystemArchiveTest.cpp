// The archive file system's tests.
//
// Sections: the archive (packing, reading, damaged archives, the buffer, the bound archive); the file-system
// table set up from configuration; packages out of the archive; the look-up against the documented rule.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "tools/package_builder.h"
#include "tools/tarc_writer.h"

#include "tests/Core/rc/ResourceTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <liblzf/lzf.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Text that every encoder shrinks.
Bytes prose(size_t size, u32 seed) {
    std::string s;
    for (u32 i = 0; s.size() < size; ++i)
        s += "line " + std::to_string((i * 7 + seed) % 23) + " of the packed sample;\n";
    s.resize(size);
    return bytes_of(s);
}

// Bytes that no encoder shrinks.
Bytes noise(size_t size, u32 seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (u8& c : b)
        c = u8(random());
    return b;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes read_all(InStream* stream) {
    Bytes b(stream->size());
    EXPECT_EQ(stream->read(u32(b.size()), b.data()), b.size());
    return b;
}

tarc::Record record(const std::string& name, const Bytes& data, u32 method) {
    tarc::Record r;
    std::string error;
    EXPECT_TRUE(tarc::pack(name, data, method, r, error)) << error;
    return r;
}

// Byte positions inside an archive made by the packer.
u32 load32(const Bytes& a, size_t at) {
    return u32(a[at]) | u32(a[at + 1]) << 8 | u32(a[at + 2]) << 16 | u32(a[at + 3]) << 24;
}
void store32(Bytes& a, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        a[at + i] = u8(v >> (8 * i));
}
size_t entry_at(const Bytes& a, u32 entry) {
    return 16 + load32(a, 4) + size_t(entry) * tarc::EntrySize;
}
size_t blob_size_at(const Bytes& a) {
    return entry_at(a, load32(a, 12 + load32(a, 4)));
}
enum Field { fieldName = 0, fieldOffset = 4, fieldSize = 8, fieldStored = 12, fieldMethod = 16 };
void patch(Bytes& a, u32 entry, Field field, u32 value) {
    store32(a, entry_at(a, entry) + field, value);
}
u32 field(const Bytes& a, u32 entry, Field f) {
    return load32(a, entry_at(a, entry) + f);
}

// ---- The archive ----

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "arctree_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + root).c_str()); }

    std::string at(const std::string& name) const { return root + "/" + name; }

    Bytes assemble(const std::vector<tarc::Record>& records) {
        Bytes out;
        std::string error;
        EXPECT_TRUE(tarc::assemble(records, out, error)) << error;
        return out;
    }
    // Writes the archive and binds a fresh file system to it.
    ArchiveFS& bind(const Bytes& archive, u32 buffer_size = 1 << 20, const std::string& source_dir = "") {
        write_file(at("data.arc"), archive);
        fs = std::make_unique<ArchiveFS>();
        fs->bind(at("data.arc").c_str(), source_dir.c_str(), buffer_size);
        return *fs;
    }
    // The entry's bytes, or nothing with the expectation that it did not open.
    bool read_back(const std::string& name, Bytes* out) {
        InStream* stream = fs->open_input(name.c_str());
        if (!stream)
            return false;
        *out = read_all(stream);
        fs->close(stream);
        return true;
    }
    bool logged(const std::string& line) {
        const std::vector<std::string>& lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool logged_containing(const std::string& part) {
        for (const std::string& line : log.lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    test::LogSession log;
    std::string root;
    std::unique_ptr<ArchiveFS> fs;
};

} // namespace

TEST_F(ArchiveTest, PackedFilesReadBackByteForByte) {
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"config/app.tc", prose(3000, 1)},   {"noise.bin", noise(5000, 2)},        {"empty.txt", {}},
        {"big/level.dat", prose(300000, 3)}, {"with space/x y.txt", prose(40, 4)}, {"one.byte", {'x'}},
    };
    for (u32 method : {tarc::MethodStored, tarc::MethodLZF, tarc::MethodLZ4}) {
        std::vector<tarc::Record> records;
        for (const auto& [name, data] : files)
            records.push_back(record(name, data, method));
        // Compressible files keep the method; the others are stored.
        EXPECT_EQ(records[0].method, method);
        EXPECT_EQ(records[3].method, method);
        EXPECT_EQ(records[1].method, tarc::MethodStored);
        EXPECT_EQ(records[2].method, tarc::MethodStored);

        ArchiveFS& archive = bind(assemble(records));
        ASSERT_TRUE(archive.is_bound()) << method;
        EXPECT_EQ(archive.entry_count(), files.size());
        ASSERT_NE(archive.buffer_allocator(), nullptr);
        const u32 free_before = archive.buffer_allocator()->free_bytes();

        // All open at once, then each compared and closed.
        std::vector<InStream*> streams;
        for (const auto& [name, data] : files)
            streams.push_back(archive.open_input(name.c_str()));
        for (size_t i = 0; i < files.size(); ++i) {
            ASSERT_NE(streams[i], nullptr) << files[i].first;
            EXPECT_EQ(read_all(streams[i]), files[i].second) << files[i].first << " method " << method;
        }
        for (InStream* stream : streams)
            archive.close(stream);
        EXPECT_EQ(archive.buffer_allocator()->free_bytes(), free_before);
    }
}

TEST_F(ArchiveTest, PackerCommandLinePacksADirectoryTree) {
    ASSERT_EQ(std::system(("mkdir -p " + at("src/sub/deeper")).c_str()), 0);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"a.tc", prose(2000, 5)}, {"sub/b.txt", prose(100, 6)}, {"sub/deeper/c.bin", noise(700, 7)}};
    for (const auto& [name, data] : files)
        write_file(at("src/" + name), data);

    for (const char* method : {"stored", "lzf", "lz4"}) {
        const std::string command =
            std::string(TARVOS_TARCPACK) + " -m " + method + " " + at("packed.arc") + " " + at("src");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs = std::make_unique<ArchiveFS>();
        fs->bind(at("packed.arc").c_str(), "", 65536);
        ASSERT_TRUE(fs->is_bound());

        Array<FileSystem::Name> list;
        EXPECT_TRUE(fs->list_files("*", &list));
        std::vector<std::string> names;
        for (const FileSystem::Name& name : list)
            names.push_back(name.data());
        EXPECT_EQ(names, (std::vector<std::string>{"a.tc", "sub/b.txt", "sub/deeper/c.bin"}));
        for (const auto& [name, data] : files) {
            Bytes got;
            EXPECT_TRUE(read_back(name, &got)) << name;
            EXPECT_EQ(got, data) << name << " " << method;
        }
    }
    EXPECT_NE(std::system((std::string(TARVOS_TARCPACK) + " -m zip x.arc " + at("src") + " 2>/dev/null").c_str()), 0);
    EXPECT_NE(
        std::system((std::string(TARVOS_TARCPACK) + " " + at("x.arc") + " " + at("missing") + " 2>/dev/null").c_str()),
        0);
}

TEST_F(ArchiveTest, BlocksOfTheLibrariesOwnEncodersDecode) {
    const Bytes data = prose(100000, 8);
    const auto lz4_block = [&](auto encode) {
        Bytes out(size_t(LZ4_compressBound(int(data.size()))));
        const int n = encode(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                             int(data.size()), int(out.size()));
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    };
    Bytes lzf(data.size());
    lzf.resize(lzf_compress(data.data(), unsigned(data.size()), lzf.data(), unsigned(lzf.size())));

    // The command-line tool's legacy format: magic number, then blocks each led by its size.
    write_file(at("plain.txt"), data);
    ASSERT_EQ(std::system(("lz4 -q -f -l " + at("plain.txt") + " " + at("plain.lz4")).c_str()), 0);
    const Bytes framed = read_file(at("plain.lz4"));
    ASSERT_GT(framed.size(), 8u);
    ASSERT_EQ(load32(framed, 0), 0x184C2102u);
    ASSERT_EQ(load32(framed, 4), framed.size() - 8); // one block
    const Bytes cli(framed.begin() + 8, framed.end());

    struct Block {
        const char* name;
        u32 method;
        Bytes stored;
    };
    const std::vector<Block> blocks = {
        {"lzf_compress", tarc::MethodLZF, lzf},
        {"LZ4_compress_default", tarc::MethodLZ4,
         lz4_block([](const char* s, char* d, int n, int cap) { return LZ4_compress_default(s, d, n, cap); })},
        {"LZ4_compress_fast", tarc::MethodLZ4,
         lz4_block([](const char* s, char* d, int n, int cap) { return LZ4_compress_fast(s, d, n, cap, 9); })},
        {"LZ4_compress_HC", tarc::MethodLZ4,
         lz4_block([](const char* s, char* d, int n, int cap) { return LZ4_compress_HC(s, d, n, cap, 12); })},
        {"lz4 -l", tarc::MethodLZ4, cli},
    };
    std::vector<tarc::Record> records;
    for (const Block& b : blocks) {
        ASSERT_FALSE(b.stored.empty()) << b.name;
        ASSERT_LT(b.stored.size(), data.size()) << b.name;
        records.push_back(tarc::Record{b.name, b.method, u32(data.size()), b.stored});
    }
    ASSERT_TRUE(bind(assemble(records), 1 << 18).is_bound());
    for (const Block& b : blocks) {
        Bytes got;
        EXPECT_TRUE(read_back(b.name, &got)) << b.name;
        EXPECT_EQ(got, data) << b.name;
    }
}

TEST_F(ArchiveTest, NamesCompareAsPathsAndTheFirstUsableEntryWins) {
    Bytes archive = assemble({record("a/b.tc", bytes_of("first"), 0), record("Dir/File.TXT", bytes_of("second"), 0)});
    bind(archive);
    Bytes got;
    for (const char* name : {"a/b.tc", "A\\B.TC", "a/b.tc/", "dir\\file.txt", "/a/b.tc"}) {
        EXPECT_TRUE(fs->exists(name)) << name;
        EXPECT_TRUE(read_back(name, &got)) << name;
    }
    EXPECT_FALSE(fs->exists("a/b"));
    EXPECT_FALSE(fs->exists("b.tc"));
    EXPECT_FALSE(fs->exists("//a/b.tc"));
    EXPECT_FALSE(read_back("a/b.tc.x", &got));
    EXPECT_TRUE(logged("error|ArchiveFS|archive has no file named \"a/b.tc.x\"\n"));

    // A name index beyond the table names nothing; a later entry of the same name takes over.
    patch(archive, 0, fieldName, 99);
    bind(archive);
    EXPECT_FALSE(fs->exists("a/b.tc"));
    patch(archive, 1, fieldName, 0);
    bind(archive);
    ASSERT_TRUE(read_back("A/B.TC", &got));
    EXPECT_EQ(got, bytes_of("second"));
}

TEST_F(ArchiveTest, DamagedArchivesAndEntriesAreRefused) {
    const Bytes a = prose(900, 9), b = prose(1200, 10), c = prose(1500, 11);
    const Bytes good = assemble({record("a.txt", a, 0), record("b.txt", b, 1), record("c.txt", c, 4)});
    ASSERT_EQ(field(good, 1, fieldMethod), 1u);
    ASSERT_EQ(field(good, 2, fieldMethod), 4u);
    const u32 blob = load32(good, blob_size_at(good));

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool bound;
        std::vector<bool> opens; // a.txt, b.txt, c.txt
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, true, {true, true, true}, nullptr},
        {"signature",
         [](Bytes& x) { x[3] = 'X'; },
         false,
         {false, false, false},
         "error|ArchiveFS|invalid signature\n"},
        {"name area beyond the file",
         [](Bytes& x) { store32(x, 4, 0x7FFFFFF0); },
         false,
         {false, false, false},
         "its name table cannot be read"},
        {"entry count beyond the file",
         [](Bytes& x) { store32(x, 12 + load32(x, 4), 0x10000000); },
         false,
         {false, false, false},
         "268435456 entries do not fit"},
        {"blob size beyond the file",
         [](Bytes& x) { store32(x, blob_size_at(x), load32(x, blob_size_at(x)) + 1); },
         false,
         {false, false, false},
         "runs past the end of the file"},
        {"offset beyond the data",
         [&](Bytes& x) { patch(x, 0, fieldOffset, blob); },
         true,
         {false, true, true},
         "entry 0 \"a.txt\" is damaged"},
        {"offset and size wrap around",
         [](Bytes& x) { patch(x, 1, fieldOffset, 0xFFFFFFF0u); },
         true,
         {true, false, true},
         "entry 1 \"b.txt\" is damaged"},
        {"stored size overlaps the end",
         [&](Bytes& x) { patch(x, 2, fieldStored, blob - field(x, 2, fieldOffset) + 1); },
         true,
         {true, true, false},
         "entry 2 \"c.txt\" is damaged"},
        {"stored entry with two sizes",
         [](Bytes& x) { patch(x, 0, fieldSize, field(x, 0, fieldSize) - 1); },
         true,
         {false, true, true},
         "entry 0 \"a.txt\" is damaged"},
        {"unpacked size too large",
         [](Bytes& x) { patch(x, 1, fieldSize, field(x, 1, fieldSize) + 1); },
         true,
         {true, false, true},
         "error|ArchiveFS|failed to decompress data\n"},
        {"unpacked size too small",
         [](Bytes& x) { patch(x, 2, fieldSize, field(x, 2, fieldSize) - 1); },
         true,
         {true, true, false},
         "error|ArchiveFS|failed to decompress data\n"},
        {"compressed bytes cut short",
         [](Bytes& x) { patch(x, 1, fieldStored, field(x, 1, fieldStored) - 9); },
         true,
         {true, false, true},
         "error|ArchiveFS|failed to decompress data\n"},
        {"unknown method",
         [](Bytes& x) { patch(x, 1, fieldMethod, 2); },
         true,
         {true, false, true},
         "error|ArchiveFS|failed to decompress data\n"},
    };
    const std::vector<std::pair<std::string, Bytes>> files = {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}};
    for (const Case& k : cases) {
        log.clear();
        Bytes archive = good;
        k.damage(archive);
        bind(archive);
        EXPECT_EQ(fs->is_bound(), k.bound) << k.what;
        for (size_t i = 0; i < files.size(); ++i) {
            Bytes got;
            const bool opened = read_back(files[i].first, &got);
            EXPECT_EQ(opened, k.opens[i]) << k.what << ": " << files[i].first;
            if (opened) {
                EXPECT_EQ(got, files[i].second) << k.what << ": " << files[i].first;
            } else if (k.bound) {
                EXPECT_TRUE(logged("error|ArchiveFS|archive has no file named \"" + files[i].first + "\"\n")) << k.what;
            }
        }
        if (k.logged) {
            EXPECT_TRUE(logged_containing(k.logged)) << k.what;
        }
    }
}

TEST_F(ArchiveTest, EveryTruncationIsRefusedAndTrailingBytesAreIgnored) {
    const Bytes text = prose(200, 12);
    const Bytes good = assemble({record("x.tc", text, 1), record("y.tc", bytes_of("y"), 0)});
    for (size_t length = 0; length < good.size(); ++length) {
        bind(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)));
        EXPECT_FALSE(fs->is_bound()) << length;
        EXPECT_EQ(fs->open_input("x.tc"), nullptr) << length;
    }
    Bytes longer = good;
    longer.insert(longer.end(), 13, 0xEE);
    bind(longer);
    ASSERT_TRUE(fs->is_bound());
    Bytes got;
    ASSERT_TRUE(read_back("x.tc", &got));
    EXPECT_EQ(got, text);
}

TEST_F(ArchiveTest, ArchMemBoundsTheUnpackedEntriesOpenAtOnce) {
    const Bytes a = prose(9000, 13), b = prose(9000, 14), huge = prose(100000, 15);
    Bytes archive = assemble({record("a", a, 4), record("b", b, 1), record("huge", huge, 4),
                              record("plain", bytes_of("stored text"), 0), record("wide", prose(500, 16), 1)});
    bind(archive, 16384);
    ASSERT_TRUE(fs->is_bound());
    EXPECT_EQ(fs->buffer_allocator()->capacity(), 16384u);

    InStream* first = fs->open_input("a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fs->open_input("b"), nullptr);
    EXPECT_TRUE(logged("error|ArchiveFS|failed to alloc 9'000 bytes for decompressed data\n"));
    EXPECT_TRUE(logged("error|ArchiveFS|archive has no file named \"b\"\n"));
    // Stored entries need no room.
    InStream* plain = fs->open_input("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(read_all(first), a);
    fs->close(first);
    Bytes got;
    ASSERT_TRUE(read_back("b", &got));
    EXPECT_EQ(got, b);
    fs->close(plain);

    EXPECT_EQ(fs->open_input("huge"), nullptr);
    EXPECT_TRUE(logged("error|ArchiveFS|failed to alloc 100'000 bytes for decompressed data\n"));
    // A stated size near 4 GB is refused by the region, never wrapped.
    patch(archive, 4, fieldSize, 0xFFFFFFF0u);
    bind(archive, 16384);
    EXPECT_EQ(fs->open_input("wide"), nullptr);
    EXPECT_TRUE(logged("error|ArchiveFS|failed to alloc 4'294'967'280 bytes for decompressed data\n"));
}

TEST_F(ArchiveTest, WithoutItsBufferTheArchiveServesStoredEntriesOnly) {
    test::AssertRecorder asserts;
    bind(assemble({record("plain", bytes_of("stored"), 0), record("packed", prose(2000, 17), 4)}), 0xFFFFFFFFu);
    ASSERT_TRUE(fs->is_bound());
    EXPECT_TRUE(logged("error|ArchiveFS|failed to alloc 4'294'967'295 bytes for buffer"));
    EXPECT_EQ(fs->buffer_allocator(), nullptr);
    Bytes got;
    EXPECT_TRUE(read_back("plain", &got));
    EXPECT_FALSE(read_back("packed", &got));
    EXPECT_TRUE(asserts.fired("_alloc"));
    EXPECT_TRUE(logged("error|ArchiveFS|archive has no file named \"packed\"\n"));
}

TEST_F(ArchiveTest, UninitializeKeepsTheRegionUntilTheLastUnpackedStreamCloses) {
    const Bytes text = prose(5000, 18);
    bind(assemble({record("t", text, 1), record("s", bytes_of("stored"), 0)}));
    InStream* unpacked = fs->open_input("t");
    InStream* stored = fs->open_input("s");
    ASSERT_TRUE(unpacked && stored);
    fs->uninitialize();
    EXPECT_FALSE(fs->is_bound());
    EXPECT_TRUE(logged_containing("1 unpacked stream(s) still open"));
    EXPECT_NE(fs->buffer_allocator(), nullptr);
    EXPECT_EQ(read_all(unpacked), text);
    EXPECT_EQ(read_all(stored), bytes_of("stored"));
    fs->close(unpacked);
    EXPECT_EQ(fs->buffer_allocator(), nullptr);
    fs->close(stored);
    // Unbound, requests go to the disk.
    write_file(at("t"), bytes_of("disk"));
    Bytes got;
    ASSERT_TRUE(read_back(at("t"), &got));
    EXPECT_EQ(got, bytes_of("disk"));
}

TEST_F(ArchiveTest, AnExistingSourceDirectoryTakesTheArchivesPlace) {
    ASSERT_EQ(std::system(("mkdir -p " + at("src/a")).c_str()), 0);
    write_file(at("src/a/b.tc"), bytes_of("disk"));
    write_file(at("outside.txt"), bytes_of("outside"));
    const Bytes archive = assemble({record("a/b.tc", bytes_of("archive"), 0)});

    // The archive is not read at all: a damaged one goes unnoticed.
    Bytes damaged = archive;
    damaged[0] = 'X';
    bind(damaged, 65536, at("src"));
    EXPECT_FALSE(fs->is_bound());
    EXPECT_FALSE(logged_containing("invalid signature"));
    EXPECT_TRUE(logged("note|ArchiveFS|using source-dir \"" + at("src") + "\",  buffer-size = 65'536\n"));
    EXPECT_EQ(std::string(fs->source_dir()), at("src"));

    Bytes got;
    ASSERT_TRUE(read_back("a/b.tc", &got));
    EXPECT_EQ(got, bytes_of("disk"));
    ASSERT_TRUE(read_back("a/../a/./b.tc", &got));
    EXPECT_TRUE(fs->exists("a\\b.tc"));
    Array<FileSystem::Name> list;
    EXPECT_TRUE(fs->list_files("a/*.tc", &list));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(std::string(list[0].data()), at("src") + "/a/b.tc");

    // Relative names cannot climb out of it; absolute paths reach the disk as they are.
    for (const char* escape : {"../outside.txt", "a/../../outside.txt", "..\\outside.txt", ".."}) {
        log.clear();
        EXPECT_FALSE(read_back(escape, &got)) << escape;
        EXPECT_FALSE(fs->exists(escape)) << escape;
        EXPECT_TRUE(logged("error|ArchiveFS|path \"" + std::string(escape) + "\" leaves the source-dir \"" + at("src") +
                           "\", refused\n"))
            << escape;
    }
    EXPECT_TRUE(fs->list_files("../*.txt", &list));
    EXPECT_EQ(list.count(), 0u);
    ASSERT_TRUE(read_back(test::cwd() + "/" + at("outside.txt"), &got));
    EXPECT_EQ(got, bytes_of("outside"));
    // Too long to form: refused rather than cut.
    EXPECT_FALSE(read_back(std::string(600, 'n'), &got));
    EXPECT_TRUE(logged_containing("characters, refused"));

    // A missing source directory leaves the archive in charge.
    log.clear();
    bind(archive, 65536, at("missing"));
    ASSERT_TRUE(fs->is_bound());
    EXPECT_TRUE(logged("note|ArchiveFS|bound to \"" + at("data.arc") + "\", source dir is \"\"\n"));
    ASSERT_TRUE(read_back("a/b.tc", &got));
    EXPECT_EQ(got, bytes_of("archive"));
}

TEST_F(ArchiveTest, OperationsOfTheBoundArchive) {
    bind(assemble({record("cfg/a.tc", bytes_of("a"), 0), record("cfg/b.tcb", bytes_of("b"), 0),
                   record("cfg/c.tc", bytes_of("c"), 0)}));
    Array<FileSystem::Name> list;
    EXPECT_TRUE(fs->list_files("cfg/*.tc", &list));
    ASSERT_EQ(list.count(), 2u);
    EXPECT_STREQ(list[0].data(), "cfg/a.tc");
    EXPECT_STREQ(list[1].data(), "cfg/c.tc");
    EXPECT_TRUE(fs->list_files("none*", &list));
    EXPECT_EQ(list.count(), 0u);
    Array<FileSystem::WideName> wide;
    EXPECT_TRUE(fs->list_files_w("*.tcb", &wide));
    ASSERT_EQ(wide.count(), 1u);
    EXPECT_EQ(std::u16string(wide[0].text()), u"cfg/b.tcb");

    EXPECT_FALSE(fs->list_dirs("*", &list));
    EXPECT_FALSE(fs->dir_exists("cfg"));
    EXPECT_FALSE(fs->create_dir(at("new").c_str()));
    EXPECT_FALSE(fs->delete_files("cfg/*"));
    EXPECT_EQ(fs->open_output("cfg/a.tc"), nullptr);
    Array<char> dir;
    EXPECT_STREQ(fs->current_dir(&dir), "/");
    FileSystemHDD disk;
    EXPECT_EQ(fs->file_time("cfg/a.tc", 2), disk.file_time(at("data.arc").c_str(), 2));

    InStream* stream = fs->open_input_w(u"CFG/C.TC");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_all(stream), bytes_of("c"));
    // Closing a stream of another file system, or nothing, is ignored without a word.
    InMemStream foreign(nullptr, 0);
    log.clear();
    fs->close(&foreign);
    fs->close(nullptr);
    EXPECT_TRUE(log.lines().empty());
    fs->close(stream);
}

TEST_F(ArchiveTest, UnboundItPassesEveryRequestToTheDisk) {
    write_file(at("plain.txt"), bytes_of("disk file"));
    fs = std::make_unique<ArchiveFS>();
    Bytes got;
    ASSERT_TRUE(read_back(at("plain.txt"), &got));
    EXPECT_EQ(got, bytes_of("disk file"));
    EXPECT_TRUE(fs->exists(at("plain.txt").c_str()));
    // The disk's stream goes back to the disk without a warning.
    EXPECT_FALSE(logged_containing("attempt to close"));

    fs->bind(at("missing.arc").c_str(), "", 65536);
    EXPECT_FALSE(fs->is_bound());
    EXPECT_TRUE(logged("warning|ArchiveFS|archive \"" + at("missing.arc") + "\" not found\n"));
    EXPECT_TRUE(read_back(at("plain.txt"), &got));
}

// ---- The file-system table set up from configuration ----

namespace {

class FileSystemSetupTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        saved = FileSystem::set_slot(3, nullptr);
    }
    void TearDown() override {
        delete FileSystem::set_slot(3, saved);
        ArchiveTest::TearDown();
    }
    // "/file_system/archive" with the attributes that are given.
    DataTree::Node* config(DataTree& tree) {
        tree.create_root();
        const i32 node = tree.add_node(0, "file_system");
        archive_node = u32(tree.add_node(u32(node), "archive"));
        return tree.node(u32(node));
    }
    void set_string(DataTree& tree, const char* name, const std::string& value) {
        tree.add_attribute(archive_node, name)->set_string(&tree, value.c_str());
    }
    ArchiveFS* slot3() const { return dynamic_cast<ArchiveFS*>(FileSystem::Instance(3)); }

    FileSystem* saved = nullptr;
    u32 archive_node = 0;
};

} // namespace

TEST_F(FileSystemSetupTest, WithoutConfigurationTheArchiveSlotPassesToTheDisk) {
    FileSystem::setup(nullptr);
    ASSERT_NE(dynamic_cast<FileSystemHDD*>(FileSystem::Instance(0)), nullptr);
    ASSERT_NE(slot3(), nullptr);
    EXPECT_FALSE(slot3()->is_bound());
    // A second set-up keeps what the table holds.
    ArchiveFS* first = slot3();
    FileSystem::setup(nullptr);
    EXPECT_EQ(slot3(), first);
}

TEST_F(FileSystemSetupTest, TheArchiveNodeBindsSlot3) {
    write_file(at("game.arc"), assemble({record("cfg/main.tc", bytes_of("top = 1\n#include <sub.tc>\n"), 4),
                                         record("cfg/sub.tc", bytes_of("x = 2\n"), 0)}));
    struct Case {
        const char* what;
        std::function<void(DataTree&, u32)> size;
        u32 capacity;
        bool asserts;
    };
    const std::vector<Case> cases = {
        {"absent", [](DataTree&, u32) {}, 65536, false},
        {"number", [](DataTree& t, u32 n) { t.add_attribute(n, "buffer_size")->set_number(100000); }, 100000, false},
        {"binary float", [](DataTree& t, u32 n) { t.add_attribute(n, "buffer_size")->set_number(32768, true); }, 32768,
         false},
        // Below 1 the region holds nothing; the conversion never wraps.
        {"negative", [](DataTree& t, u32 n) { t.add_attribute(n, "buffer_size")->set_number(-5); }, 0, false},
        {"text", [](DataTree& t, u32 n) { t.add_attribute(n, "buffer_size")->set_string(&t, "big"); }, 65536, true},
    };
    for (const Case& k : cases) {
        test::AssertRecorder asserts;
        delete FileSystem::set_slot(3, nullptr);
        DataTree tree;
        DataTree::Node* node = config(tree);
        set_string(tree, "archive_file", at("game.arc"));
        k.size(tree, archive_node);
        FileSystem::setup(node);
        ASSERT_NE(slot3(), nullptr) << k.what;
        ASSERT_TRUE(slot3()->is_bound()) << k.what;
        ASSERT_NE(slot3()->buffer_allocator(), nullptr);
        EXPECT_EQ(slot3()->buffer_allocator()->capacity(), k.capacity) << k.what;
        EXPECT_EQ(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"), k.asserts) << k.what;
    }

    // The configuration readers take their files from slot 3, includes too.
    DataParser parser;
    parser.use_archive(true);
    DataTree parsed;
    ASSERT_TRUE(parser.parse_file("cfg/main.tc", &parsed)) << parser.error_text();
    ASSERT_NE(parsed.node(0)->find_attribute("x"), nullptr);
    EXPECT_EQ(parsed.node(0)->find_attribute("x")->get_number(), 2.0f);
}

TEST_F(FileSystemSetupTest, AnArchiveFileOfAnotherTypeIsAnAssertion) {
    test::AssertRecorder asserts;
    DataTree tree;
    DataTree::Node* node = config(tree);
    tree.add_attribute(archive_node, "archive_file")->set_number(7);
    FileSystem::setup(node);
    EXPECT_TRUE(asserts.fired("_type == typeString"));
    ASSERT_NE(slot3(), nullptr);
    EXPECT_FALSE(slot3()->is_bound());
}

// ---- Packages out of the archive ----

TEST_F(FileSystemSetupTest, TheResourceCacheLoadsPackagesOutOfTheArchive) {
    tp25::Package package;
    const std::string payload = "from the archive";
    package.add("Blob", "rock", test::Blob::Version, Bytes(payload.begin(), payload.end()), tp25::methodLZ4);
    Bytes built;
    std::string error;
    ASSERT_TRUE(tp25::write(package, built, error)) << error;
    write_file(at("game.arc"), assemble({record("text/readme.txt", bytes_of("x"), 0),
                                         record("packages/level.tp25", built, tarc::MethodLZ4)}));
    DataTree tree;
    DataTree::Node* node = config(tree);
    set_string(tree, "archive_file", at("game.arc"));
    FileSystem::setup(node);
    ASSERT_TRUE(slot3()->is_bound());

    test::BlobPool blobs{"Blob"};
    ResourceCache cache;
    cache.initialize();
    cache.search_paths().add("packages");
    cache.register_class(&blobs);
    EXPECT_TRUE(cache.load_package("level"));
    const test::Blob* rock = static_cast<const test::Blob*>(blobs.find_by_id(StringUtil::hash("rock")));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->text, payload);
    cache.uninitialize();
}

// ---- The look-up against the documented rule ----

namespace {

// An archive written field by field (names may repeat as paths, which the packer refuses), with the
// rule it is read by: the first entry in file order whose name equals the path as a path and whose data
// lies inside the blob.
struct HandArchive {
    struct Entry {
        u32 name, offset, size, stored, method;
    };
    std::vector<std::string> names;
    std::vector<Entry> entries;
    Bytes blob;
    // The bytes that fill each name up to its multiple of 4 (the reader takes any).
    u8 padding = 0;

    Bytes bytes() const {
        Bytes out = bytes_of("TARC");
        auto put = [&](u32 v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(u8(v >> (8 * i)));
        };
        Bytes area;
        for (const std::string& n : names) {
            area.insert(area.end(), n.begin(), n.end());
            area.push_back(0);
            area.resize((area.size() + 3) & ~size_t(3), padding);
        }
        put(u32(area.size()));
        put(u32(names.size()));
        out.insert(out.end(), area.begin(), area.end());
        put(u32(entries.size()));
        for (const Entry& e : entries)
            for (u32 v : {e.name, e.offset, e.size, e.stored, e.method})
                put(v);
        put(u32(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
        return out;
    }
    bool fits(const Entry& e) const {
        if (e.method == 0)
            return e.stored == e.size && u64(e.offset) + e.size <= blob.size();
        return u64(e.offset) + e.stored <= blob.size();
    }
    // The entry the rule gives for the path (-1 for none) and the damaged entries met before it.
    int find(std::string path, std::vector<u32>& damaged) const {
        if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
            path.erase(0, 1);
        for (u32 i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.name >= names.size() || !StringUtil::path_equal(names[e.name].c_str(), path.c_str()))
                continue;
            if (fits(e))
                return int(i);
            damaged.push_back(i);
        }
        return -1;
    }
};

std::string random_path(std::mt19937& rng) {
    const char* const parts[] = {"a", "A", "dir", "Dir", "x.tc", "X.TC", "level_01", "b"};
    std::string p;
    const u32 depth = 1 + rng() % 3;
    for (u32 i = 0; i < depth; ++i) {
        if (i)
            p += rng() % 2 ? "/" : "\\";
        p += parts[rng() % 8];
    }
    if (rng() % 6 == 0)
        p += rng() % 2 ? "/" : "\\";
    return p;
}

// Spellings of a path that may or may not name the same entry.
std::vector<std::string> spellings(const std::string& path, std::mt19937& rng) {
    std::string upper = path, swapped = path;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : swapped)
        c = c == '/' ? '\\' : c == '\\' ? '/' : c;
    return {path, upper, swapped, path + "/", path + "//", "/" + path, "\\" + path, path + "x", random_path(rng), ""};
}

} // namespace

TEST_F(ArchiveTest, TheIndexFindsTheEntryTheRuleGives) {
    std::mt19937 rng(2031);
    u32 found = 0, missed = 0, damaged_seen = 0;
    for (int round = 0; round < 40; ++round) {
        HandArchive a;
        const u32 name_count = 1 + rng() % 60;
        for (u32 i = 0; i < name_count; ++i)
            a.names.push_back(random_path(rng));
        const u32 entry_count = rng() % 120;
        for (u32 i = 0; i < entry_count; ++i) {
            // Each entry's bytes tell which entry was opened.
            const std::string data = "entry " + std::to_string(i);
            HandArchive::Entry e{u32(rng() % (name_count + 2)), u32(a.blob.size()), u32(data.size()),
                                 u32(data.size()), 0};
            a.blob.insert(a.blob.end(), data.begin(), data.end());
            switch (rng() % 8) {
            case 0:
                e.offset = 1u << 30; // outside the blob
                break;
            case 1:
                e.stored = e.size + 1; // a stored entry whose sizes differ
                break;
            case 2:
                e.method = 2; // inside the blob, but no method unpacks it
                break;
            default:
                break;
            }
            a.entries.push_back(e);
        }
        bind(a.bytes());
        ASSERT_TRUE(fs->is_bound());
        std::vector<std::string> queries;
        for (const std::string& n : a.names)
            for (const std::string& s : spellings(n, rng))
                queries.push_back(s);
        for (const std::string& q : queries) {
            std::vector<u32> damaged;
            const int expected = a.find(q, damaged);
            ASSERT_EQ(fs->exists(q.c_str()), expected >= 0) << q;
            log.clear();
            Bytes got;
            const bool opened = read_back(q, &got);
            const bool readable = expected >= 0 && a.entries[u32(expected)].method == 0;
            ASSERT_EQ(opened, readable) << q;
            if (opened)
                EXPECT_EQ(got, bytes_of("entry " + std::to_string(expected))) << q;
            else
                EXPECT_TRUE(logged("error|ArchiveFS|archive has no file named \"" + q + "\"\n")) << q;
            // The damaged entries of the name before the one taken are reported, in file order.
            std::vector<u32> reported;
            for (const std::string& line : log.lines()) {
                u32 index = 0;
                if (std::sscanf(line.c_str(), "error|ArchiveFS|entry %u ", &index) == 1)
                    reported.push_back(index);
            }
            EXPECT_EQ(reported, damaged) << q;
            found += opened ? 1 : 0;
            missed += expected < 0 ? 1 : 0;
            damaged_seen += u32(damaged.size());
        }
    }
    EXPECT_GT(found, 500u);
    EXPECT_GT(missed, 500u);
    EXPECT_GT(damaged_seen, 100u);
}

// Names of every length up to several blocks of the hash, of every kind of byte, in every spelling.
TEST_F(ArchiveTest, NamesOfEveryLengthAndSpellingAreFound) {
    std::mt19937 rng(77);
    const std::string alphabet = std::string("aAzZ09/\\._- ") + "\xC3\xA9\x7F\x80\xFF";
    u32 found = 0, missed = 0;
    for (int round = 0; round < 30; ++round) {
        HandArchive a;
        a.padding = round % 3 == 0 ? 0 : u8(rng());
        const u32 name_count = round % 5 == 0 ? 1 + rng() % 3 : 1 + rng() % 80;
        for (u32 i = 0; i < name_count; ++i) {
            std::string n;
            const u32 length = rng() % 75;
            for (u32 k = 0; k < length; ++k)
                n += alphabet[rng() % alphabet.size()];
            a.names.push_back(n);
        }
        // No entries at all in some rounds: the name table ends a few bytes before the file does.
        const u32 entry_count = round % 7 == 0 ? 0 : name_count + rng() % 4;
        for (u32 i = 0; i < entry_count; ++i) {
            const std::string data = "entry " + std::to_string(i);
            a.entries.push_back(
                {u32(rng() % (name_count + 1)), u32(a.blob.size()), u32(data.size()), u32(data.size()), 0});
            a.blob.insert(a.blob.end(), data.begin(), data.end());
        }
        bind(a.bytes());
        ASSERT_TRUE(fs->is_bound());
        std::vector<std::string> queries;
        for (const std::string& n : a.names) {
            std::string swapped = n, flipped = n;
            for (char& c : swapped)
                c = c == '/' ? '\\' : c == '\\' ? '/' : c;
            for (char& c : flipped)
                c = char(std::isalpha(static_cast<unsigned char>(c)) ? c ^ 0x20 : c);
            queries.insert(queries.end(), {n, swapped, flipped, n + "/", n + "\\\\", n + "a"});
            if (!n.empty())
                queries.push_back(n.substr(0, n.size() - 1));
        }
        for (const std::string& q : queries) {
            std::vector<u32> damaged;
            const int expected = a.find(q, damaged);
            ASSERT_EQ(fs->exists(q.c_str()), expected >= 0) << round << " " << q;
            Bytes got;
            if (expected >= 0) {
                ASSERT_TRUE(read_back(q, &got)) << q;
                EXPECT_EQ(got, bytes_of("entry " + std::to_string(expected))) << q;
            }
            found += expected >= 0 ? 1 : 0;
            missed += expected < 0 ? 1 : 0;
        }
        // The listing gives the stored names in entry order.
        Array<FileSystem::Name> listed;
        ASSERT_TRUE(fs->list_files("*", &listed));
        std::vector<std::string> expected_list;
        for (const HandArchive::Entry& e : a.entries)
            if (e.name < a.names.size() && StringUtil::wildcard_match("*", a.names[e.name].c_str()))
                expected_list.push_back(a.names[e.name]);
        std::vector<std::string> got_list;
        for (const FileSystem::Name& name : listed)
            got_list.push_back(name.data());
        EXPECT_EQ(got_list, expected_list) << round;
    }
    EXPECT_GT(found, 1000u);
    EXPECT_GT(missed, 1000u);
}

TEST_F(ArchiveTest, TheBlobIsMappedNotCopied) {
    const Bytes big = noise(4 << 20, 5);
    const i32 before = MemoryManager::std_allocator()->stats().current;
    bind(assemble({record("big.bin", big, 0), record("small.txt", prose(100000, 6), tarc::MethodLZ4)}), 1 << 20);
    ASSERT_TRUE(fs->is_bound());
    // "StdMem" holds the region of unpacked entries, not the data.
    EXPECT_LT(MemoryManager::std_allocator()->stats().current - before, (1 << 20) + 65536);
    Bytes got;
    ASSERT_TRUE(read_back("big.bin", &got));
    EXPECT_EQ(got, big);
    ASSERT_TRUE(read_back("small.txt", &got));
    EXPECT_EQ(got, prose(100000, 6));
    // The data stays readable after uninitialize, while the file system lives.
    InStream* stream = fs->open_input("big.bin");
    ASSERT_NE(stream, nullptr);
    fs->uninitialize();
    EXPECT_EQ(read_all(stream), big);
    fs->close(stream);
}

TEST_F(ArchiveTest, ThePackerWarnsAboutEntriesTheBufferCannotHold) {
    ASSERT_EQ(std::system(("mkdir -p " + at("src")).c_str()), 0);
    write_file(at("src/big.tc"), prose(100000, 1));
    write_file(at("src/small.tc"), prose(1000, 2));
    write_file(at("src/noise.bin"), noise(100000, 3)); // stored: served in place, needs no buffer
    const auto pack = [&](const std::string& options) {
        const std::string command =
            std::string(TARVOS_TARCPACK) + options + " " + at("p.arc") + " " + at("src") + " 2>" + at("err.txt");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes err = read_file(at("err.txt"));
        return std::string(err.begin(), err.end());
    };
    const std::string warned = pack("");
    EXPECT_NE(warned.find("warning: \"big.tc\" unpacks to 100000 bytes"), std::string::npos) << warned;
    EXPECT_EQ(warned.find("small.tc"), std::string::npos) << warned;
    EXPECT_EQ(warned.find("noise.bin"), std::string::npos) << warned;
    // The archive file system agrees: that entry does not open with the default buffer.
    fs = std::make_unique<ArchiveFS>();
    fs->bind(at("p.arc").c_str(), "", ArchiveFS::DefaultBufferSize);
    Bytes got;
    EXPECT_FALSE(read_back("big.tc", &got));
    EXPECT_TRUE(read_back("small.tc", &got));
    EXPECT_EQ(pack(" -b 200000").find("warning"), std::string::npos);
    EXPECT_NE(pack(" -b 1000").find("warning: \"small.tc\""), std::string::npos);
}

// The program's own content, packed, opens with the buffer its configuration gives.
TEST_F(ArchiveTest, TheProgramsConfigurationSizesTheBufferForItsContent) {
    const std::string data = TARVOS_PROGRAM_DATA_DIR;
    DataParser parser;
    DataTree config;
    ASSERT_TRUE(parser.parse_file((data + "/Kitewing01-app.tc").c_str(), &config)) << parser.error_text();
    const DataTree::Attribute* size = config.find_attribute("config/file_system/archive/buffer_size");
    ASSERT_NE(size, nullptr);
    const std::string command = std::string(TARVOS_TARCPACK) + " -b " + std::to_string(u32(size->get_number())) +
                                " " + at("own.arc") + " " + data + " 2>" + at("err.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes err = read_file(at("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.end()).find("warning"), std::string::npos);
}
