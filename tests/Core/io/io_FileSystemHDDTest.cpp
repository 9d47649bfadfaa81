#include "Core/io/io_FileSystemHDD.h"
#include "Core/io/io_Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool present(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

Names names(const Array<FileSystem::Name>& list) {
    Names result;
    for (const FileSystem::Name& name : list)
        result.push_back(name.data());
    return result;
}

// A fresh directory under the working folder, removed by the test itself.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "fstree_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        start_dir = test::cwd();
    }
    void TearDown() override {
        EXPECT_EQ(test::cwd(), start_dir);
        std::system(("chmod -R u+w " + root + " 2>/dev/null; rm -rf " + root).c_str());
    }
    std::string at(const std::string& name) const { return root + "/" + name; }

    FileSystemHDD fs;
    std::string root, start_dir;
};

TEST_F(FileSystemTest, ListingMatchesTheLastComponentLikeTheWindowsShell) {
    write_file(at("a.tc"), "a");
    write_file(at("Upper.TC"), "u");
    write_file(at("noext"), "n");
    write_file(at("[x].txt"), "x");
    write_file(at("q1.txt"), "q");
    ASSERT_EQ(mkdir(at("b.tc").c_str(), 0777), 0);

    Array<FileSystem::Name> list;
    struct Case {
        std::string wildcard;
        bool dirs;
        Names found;
    };
    const std::vector<Case> cases = {
        {"*.tc", false, {"Upper.TC", "a.tc"}},
        {"*.TC", false, {"Upper.TC", "a.tc"}},
        {"*", true, {"b.tc"}},
        {"*.*", false, {"Upper.TC", "[x].txt", "a.tc", "noext", "q1.txt"}},
        {"*.", false, {}},
        {"[x].txt", false, {"[x].txt"}},
        {"[a-z].txt", false, {}},
        {"q?.txt", false, {"q1.txt"}},
        {"*e*", false, {"Upper.TC", "noext"}},
        {"*X*", false, {"[x].txt", "noext", "q1.txt"}},
        {"*.zz", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wildcard);
        const std::string wildcard = root + "\\" + c.wildcard; // either separator
        const bool found = c.dirs ? fs.list_dirs(wildcard.c_str(), &list) : fs.list_files(wildcard.c_str(), &list);
        EXPECT_EQ(found, !c.found.empty());
        Names want;
        for (const std::string& name : c.found)
            want.push_back(root + "/" + name);
        EXPECT_EQ(names(list), want);
        EXPECT_EQ(fs.exists(wildcard.c_str()), !c.found.empty() || c.dirs);
    }

    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_TRUE(fs.list_files("*.tc", &list));
    EXPECT_EQ(names(list), (Names{"./Upper.TC", "./a.tc"}));
    Array<FileSystem::WideName> wide;
    EXPECT_TRUE(fs.list_files_w("a.*", &wide));
    ASSERT_EQ(wide.count(), 1u);
    EXPECT_EQ(std::u16string(wide[0].text()), u"./a.tc");
    EXPECT_TRUE(fs.list_dirs("*", &list));
    EXPECT_EQ(names(list), Names{"./b.tc"});
    ASSERT_EQ(chdir(start_dir.c_str()), 0);

    EXPECT_TRUE(fs.exists(at("a.tc").c_str()));
    EXPECT_TRUE(fs.dir_exists((root + "\\b.tc").c_str()));
    ASSERT_TRUE(fs.create_dir(at("b.tc/deeper").c_str()));
    write_file(at("b.tc/deeper/f.tc"), "f");
    EXPECT_TRUE(fs.list_files((root + "\\b.tc\\deeper\\*").c_str(), &list));
    EXPECT_EQ(names(list), Names{root + "/b.tc/deeper/f.tc"});
    EXPECT_FALSE(fs.exists(at("missing").c_str()));
    EXPECT_TRUE(fs.dir_exists(at("b.tc").c_str()));
    EXPECT_TRUE(fs.dir_exists(at("a.tc").c_str())); // a plain file answers too
    EXPECT_FALSE(fs.list_files(at("nowhere/*").c_str(), &list));
    EXPECT_TRUE(list.empty());
}

// Wildcards called alike must list the same names: each pair is checked against the listings themselves.
TEST_F(FileSystemTest, WildcardsListedAlikeGiveTheSameNames) {
    write_file(at("p.tc"), "p");
    write_file(at("p.tp25"), "q");
    write_file(at("P.xml"), "x");
    ASSERT_TRUE(fs.create_dir(at("sub").c_str()));
    write_file(at("sub/p.tc"), "s");
    ASSERT_EQ(chdir(root.c_str()), 0);
    struct Case {
        const char* a;
        const char* b;
        bool alike;
    };
    const Case cases[] = {
        {"p.*", "p.*", true},
        {"./p.*", "p.*", true},    // the current folder with and without its name
        {".\\p.*", "./p.*", true}, // either separator
        {"sub\\p.*", "sub/p.*", true},
        {".//sub/p.*", "./sub/p.*", true}, // runs of separators in the directory part
        {".//p.*", "p.*", false},          // the same names, but a directory part of "./" is not taken for "."
        {"p.*", "P.*", false},             // the same matches, but only equal patterns are called alike
        {"p.*", "*.tc", false},
        {"./p.*", "../p.*", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(fs.lists_alike(c.a, c.b), c.alike);
        EXPECT_EQ(fs.lists_alike(c.b, c.a), c.alike);
        if (!c.alike || !c.a[0])
            continue;
        Array<FileSystem::Name> first, second;
        EXPECT_EQ(fs.list_files(c.a, &first), fs.list_files(c.b, &second));
        EXPECT_EQ(names(first), names(second));
        EXPECT_FALSE(first.empty());
    }
    EXPECT_FALSE(fs.lists_alike(nullptr, "p.*"));
    ASSERT_EQ(chdir(start_dir.c_str()), 0);
}

// Listings of folders that have not changed for a while are kept and read again while the folder stays as it
// was; a folder changed within the last seconds is listed from the disk every time, since a change within one
// tick of its file system's clock may leave its times as they were. A change made at once after a kept listing
// shows in the next one, in the folder itself, through the current folder and in a folder too large to keep.
TEST_F(FileSystemTest, ListingsOfSettledFoldersShowEveryLaterChange) {
    const std::string big_name(200, 'n');
    struct Case {
        const char* folder;
        std::function<void(const std::string&)> change;
        Names after;
    };
    const std::vector<Case> cases = {
        {"added", [](const std::string& f) { write_file(f + "/r.tc", "r"); }, {"p.tc", "q.tc", "r.tc"}},
        {"removed", [](const std::string& f) { ASSERT_EQ(unlink((f + "/p.tc").c_str()), 0); }, {"q.tc"}},
        {"renamed",
         [](const std::string& f) { ASSERT_EQ(rename((f + "/q.tc").c_str(), (f + "/s.tc").c_str()), 0); },
         {"p.tc", "s.tc"}},
        {"replaced",
         [](const std::string& f) {
             ASSERT_EQ(std::system(("rm -r '" + f + "' && mkdir '" + f + "' && touch '" + f + "/t.tc'").c_str()), 0);
         },
         {"t.tc"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fs.create_dir(at(c.folder).c_str()));
        write_file(at(c.folder) + "/p.tc", "p");
        write_file(at(c.folder) + "/q.tc", "q");
    }
    // Over 8 KiB of entries.
    ASSERT_TRUE(fs.create_dir(at("big").c_str()));
    for (int i = 0; i < 60; ++i)
        write_file(at("big/") + big_name + std::to_string(100 + i) + ".tc", "b");
    // Not yet settled (changed just now): every listing reads the disk.
    Array<FileSystem::Name> list;
    for (const Case& c : cases) {
        const std::string wildcard = at(c.folder) + "/*.tc";
        write_file(at(c.folder) + "/fresh.tmp", "f");
        ASSERT_EQ(unlink((at(c.folder) + "/fresh.tmp").c_str()), 0);
        const u64 read_before = FileSystemHDD::kept_listings_read();
        for (int again = 0; again < 3; ++again)
            ASSERT_TRUE(fs.list_files(wildcard.c_str(), &list));
        EXPECT_EQ(FileSystemHDD::kept_listings_read(), read_before) << c.folder;
    }
    // Settled: the folders' last changes a few seconds behind the clock.
    for (const char* folder : {"added", "removed", "renamed", "replaced", "big"}) {
        struct stat info;
        ASSERT_EQ(stat(at(folder).c_str(), &info), 0);
        while (std::time(nullptr) <= info.st_ctim.tv_sec + 4)
            usleep(100000);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string wildcard = at(c.folder) + "/*.tc";
        for (int again = 0; again < 2; ++again) {
            const u64 read = FileSystemHDD::kept_listings_read();
            ASSERT_TRUE(fs.list_files(wildcard.c_str(), &list));
            EXPECT_EQ(names(list), (Names{at(c.folder) + "/p.tc", at(c.folder) + "/q.tc"}));
            // The second listing of the settled folder is the kept one.
            EXPECT_EQ(FileSystemHDD::kept_listings_read(), read + u64(again));
        }
        c.change(at(c.folder));
        EXPECT_TRUE(fs.list_files(wildcard.c_str(), &list));
        Names want;
        for (const std::string& name : c.after)
            want.push_back(at(c.folder) + "/" + name);
        EXPECT_EQ(names(list), want);
    }

    // One name, "." in two folders.
    ASSERT_EQ(chdir(at("big").c_str()), 0);
    EXPECT_TRUE(fs.list_files("*.tc", &list));
    EXPECT_EQ(list.count(), 60u);
    ASSERT_EQ(chdir(start_dir.c_str()), 0);
    ASSERT_EQ(chdir(at("added").c_str()), 0);
    EXPECT_TRUE(fs.list_files("*.tc", &list));
    EXPECT_EQ(names(list), (Names{"./p.tc", "./q.tc", "./r.tc"}));
    ASSERT_EQ(chdir(start_dir.c_str()), 0);

    const std::string big = at("big/*.tc");
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(fs.list_files(big.c_str(), &list));
        EXPECT_EQ(list.count(), 60u);
    }
    write_file(at("big/") + big_name + "099.tc", "b");
    ASSERT_TRUE(fs.list_files(big.c_str(), &list));
    ASSERT_EQ(list.count(), 61u);
    EXPECT_EQ(names(list)[0], at("big/") + big_name + "099.tc");
}

TEST_F(FileSystemTest, CreateDirBuildsEveryMissingLevel) {
    EXPECT_TRUE(fs.create_dir((root + "/x\\y//z").c_str()));
    EXPECT_TRUE(fs.dir_exists(at("x/y/z").c_str()));
    EXPECT_TRUE(fs.create_dir(at("x/y").c_str()));
    const std::string absolute = start_dir + "/" + root + "/abs/one";
    EXPECT_TRUE(fs.create_dir(absolute.c_str()));
    EXPECT_TRUE(fs.dir_exists(absolute.c_str()));
    write_file(at("file"), "");
    EXPECT_FALSE(fs.create_dir(at("file/sub").c_str()));
    test::AssertRecorder asserts;
    EXPECT_FALSE(fs.create_dir(nullptr));
    EXPECT_TRUE(asserts.fired("dir_path"));
}

TEST_F(FileSystemTest, CopyMoveAndDeleteFiles) {
    ASSERT_TRUE(fs.create_dir(at("src").c_str()));
    ASSERT_TRUE(fs.create_dir(at("dst").c_str()));
    write_file(at("src/one.dat"), "first");
    write_file(at("src/two.dat"), "second");
    write_file(at("src/keep.txt"), "text");

    // A read-only target is replaced; the copy keeps the source's bytes.
    write_file(at("dst/one.dat"), "old");
    chmod(at("dst/one.dat").c_str(), 0444);
    EXPECT_TRUE(fs.copy_file(at("src/one.dat").c_str(), at("dst/one.dat").c_str()));
    EXPECT_EQ(test::read_file(at("dst/one.dat")), "first");
    EXPECT_FALSE(fs.copy_file(at("src/none").c_str(), at("dst/none").c_str()));
    EXPECT_FALSE(fs.copy_file(at("src/one.dat").c_str(), at("src/one.dat").c_str()));
    EXPECT_EQ(test::read_file(at("src/one.dat")), "first"); // never truncated onto itself

    EXPECT_FALSE(fs.copy_files(at("src/*.dat").c_str(), at("absent").c_str()));
    EXPECT_FALSE(present(at("absent")));
    EXPECT_TRUE(fs.copy_files(at("src/*.dat").c_str(), (root + "/dst/").c_str()));
    EXPECT_EQ(test::read_file(at("dst/two.dat")), "second");
    EXPECT_FALSE(fs.copy_files(at("src/*.none").c_str(), at("dst").c_str()));

    EXPECT_TRUE(fs.move_file(at("src/keep.txt").c_str(), at("dst/kept.txt").c_str()));
    EXPECT_FALSE(present(at("src/keep.txt")));
    EXPECT_EQ(test::read_file(at("dst/kept.txt")), "text");
    EXPECT_FALSE(fs.move_file(at("src/keep.txt").c_str(), at("dst/again.txt").c_str()));
    EXPECT_TRUE(fs.move_files(at("dst/*.dat").c_str(), at("src").c_str()));
    EXPECT_FALSE(present(at("dst/one.dat")));
    EXPECT_EQ(test::read_file(at("src/two.dat")), "second");

    EXPECT_TRUE(fs.delete_files(at("src/*.nothing").c_str()));
    chmod(at("src/one.dat").c_str(), 0444);
    EXPECT_TRUE(fs.delete_files(at("src/*").c_str()));
    EXPECT_FALSE(present(at("src/one.dat")));
    EXPECT_FALSE(present(at("src/two.dat")));
}

TEST_F(FileSystemTest, MoveCrossesFileSystems) {
    struct stat here, shm;
    if (stat(root.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    char pattern[] = "/dev/shm/fsmove_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    write_file(at("travel.bin"), std::string(100000, 't'));
    EXPECT_TRUE(fs.move_file(at("travel.bin").c_str(), (other + "/travel.bin").c_str()));
    EXPECT_FALSE(present(at("travel.bin")));
    EXPECT_TRUE(fs.move_files((other + "/*.bin").c_str(), root.c_str()));
    EXPECT_EQ(test::read_file(at("travel.bin")), std::string(100000, 't'));
    EXPECT_FALSE(present(other + "/travel.bin"));
    EXPECT_TRUE(fs.remove_dir(other.c_str()));
}

TEST_F(FileSystemTest, FileTimesAreLocalCalendarTimes) {
    write_file(at("dated"), "d");
    const time_t when = 1700000000; // a fixed instant
    const struct timespec times[2] = {{when - 3600, 0}, {when, 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("dated").c_str(), times, 0), 0);
    struct tm local;
    localtime_r(&when, &local);
    const Date written(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       250);
    EXPECT_EQ(fs.file_time(at("dated").c_str(), 2), written);
    EXPECT_EQ(fs.file_time(at("dated").c_str(), 7), written);
    const time_t accessed = when - 3600;
    localtime_r(&accessed, &local);
    EXPECT_EQ(fs.file_time(at("dated").c_str(), 1), Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                         local.tm_hour, local.tm_min, local.tm_sec, 0));
    const Date created = fs.file_time(at("dated").c_str(), 0);
    EXPECT_NE(created, written);

    const Date before;
    const Date missing = fs.file_time(at("missing").c_str(), 2);
    const Date after;
    EXPECT_LE(before, missing);
    EXPECT_LE(missing, after);
}

TEST_F(FileSystemTest, RemoveDirDeletesReadOnlyFilesAndNeverFollowsLinks) {
    const std::string outside = root + "_outside";
    ASSERT_TRUE(fs.create_dir((outside + "/inner").c_str()));
    write_file(outside + "/precious", "keep");
    write_file(outside + "/inner/deep", "keep too");

    ASSERT_TRUE(fs.create_dir(at("tree/sub/leaf").c_str()));
    write_file(at("tree/readonly.txt"), "r");
    chmod(at("tree/readonly.txt").c_str(), 0444);
    write_file(at("tree/sub/noext"), "n");
    write_file(at("tree/sub/leaf/.hidden"), "h");
    const std::string target_dir = start_dir + "/" + outside;
    ASSERT_EQ(symlink(target_dir.c_str(), at("tree/sub/link_to_dir").c_str()), 0);
    ASSERT_EQ(symlink((target_dir + "/precious").c_str(), at("tree/link_to_file").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", at("tree/dangling").c_str()), 0);

    // A link to a directory is not a directory to remove.
    EXPECT_FALSE(fs.remove_dir(at("tree/sub/link_to_dir").c_str()));
    EXPECT_TRUE(present(outside + "/inner/deep"));

    EXPECT_TRUE(fs.remove_dir(at("tree").c_str()));
    EXPECT_FALSE(present(at("tree")));
    EXPECT_EQ(test::read_file(outside + "/precious"), "keep");
    EXPECT_EQ(test::read_file(outside + "/inner/deep"), "keep too");
    EXPECT_FALSE(fs.remove_dir(at("tree").c_str()));
    std::system(("rm -rf " + outside).c_str());
}

TEST_F(FileSystemTest, StreamsAreOpenedAndClosedByTheFileSystem) {
    test::LogSession log;
    OutStream* out = fs.open_output(at("data.bin").c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->write("include me", 10), 10u);
    fs.close(out);

    InStream* in = fs.open_input(at("data.bin").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 10u);
    char text[11] = {};
    EXPECT_EQ(in->read(10, text), 10u);
    EXPECT_STREQ(text, "include me");
    std::u16string wide_path;
    for (char c : at("data.bin"))
        wide_path += char16_t(c);
    InStream* wide = fs.open_input_w(wide_path.c_str());
    ASSERT_NE(wide, nullptr);
    fs.close(in);
    fs.close(wide);
    EXPECT_TRUE(log.lines().empty());
    fs.close(in);
    EXPECT_EQ(log.lines(), Names{"warning|FileSystemHDD|attempt to close not open file, ignoring\n"});

    log.clear();
    EXPECT_EQ(fs.open_input(at("missing").c_str()), nullptr);
    EXPECT_EQ(fs.open_output(at("no/dir/file").c_str()), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(FileSystemTest, CurrentDirectoryModulePathAndTheTable) {
    Array<char> dir;
    ASSERT_NE(fs.current_dir(&dir), nullptr);
    EXPECT_EQ(std::string(dir.data()), start_dir);
    FileSystem::WideName wide;
    fs.current_dir_w(&wide);
    EXPECT_EQ(wide.length(), start_dir.size());
    EXPECT_TRUE(fs.set_current_dir(root.c_str()));
    EXPECT_EQ(test::cwd(), start_dir + "/" + root);
    EXPECT_FALSE(fs.set_current_dir("no such dir"));
    EXPECT_TRUE(fs.set_current_dir(start_dir.c_str()));

    Array<char> exe;
    fs.module_path(&exe);
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(std::string(exe.data()).find('/'), 0u);
    fs.module_path(nullptr);

    FileSystem* disk = FileSystem::Instance(0);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(FileSystem::Instance(1), disk);
    EXPECT_EQ(FileSystem::Instance(3), disk);
    EXPECT_EQ(FileSystem::Instance(9), disk);
    EXPECT_TRUE(disk->initialize());
    FileSystemHDD second;
    EXPECT_EQ(FileSystem::set_slot(3, &second), nullptr);
    EXPECT_EQ(FileSystem::Instance(3), &second);
    EXPECT_EQ(FileSystem::Instance(2), disk);
    EXPECT_EQ(FileSystem::set_slot(3, nullptr), &second);
    EXPECT_EQ(FileSystem::set_slot(4, &second), &second);
    EXPECT_EQ(FileSystem::Instance(3), disk);
    EXPECT_EQ(FileSystem::separator, '/');
}

TEST(FileSystemMatch, WildcardRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "anything", true}, {"*.*", "noext", true}, {"a*.*", "abc", true},    {"*.txt", "A.TXT", true},
        {"a*a", "aXa", true},    {"a*a", "aXb", false},  {"?", "", false},         {"??", "ab", true},
        {"[ab]", "a", false},    {"[ab]", "[AB]", true}, {"*.tc", "x.tcx", false}, {"", "", true},
        {"x.*", "x.y.z", true},  {"*.", "noext", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemHDD::match_name(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

} // namespace
