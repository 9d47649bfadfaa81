#include "Core/ct/Array.h"
#include "Core/str/FilePath.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

#include <string>
#include <vector>

namespace {

std::string normalised(const std::string& text, char delim = '/') {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(text.size() + 8, 0);
    StringUtil::set_path_delimiter(buffer.data(), delim, u32(buffer.size()));
    return buffer.data();
}

std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string normalised_w(std::u16string text, char16_t delim = u'/') {
    text.resize(text.size() + 8, 0);
    StringUtil::set_path_delimiter_w(text.data(), delim, u32(text.size()));
    return text.c_str();
}

struct NormaliseCase {
    const char* text;
    const char* expected;
};

const NormaliseCase normalise_cases[] = {
    {"/a", "a"},
    {"/ab", "/ab"},
    {"//a//", "/a"},
    {"a/..", ""},
    {"c:/..", "c:/.."},
    {"c:.", "c:"},
    {"./x", "x"},
    {".", "."},
    {"..", ".."},
    {" \t\r\n  ", ""},
    {"\"a\"b\"c\"", "abc"},
    {"\"a\"\"b\"\"c\"", "abc"},
    {"  \"data/a b\"  ", "data/a b"},
    {"\" x \"", "x"},
    {"a\\b\\\\c", "a/b/c"},
    {"./a/./b/.", "a/b"},
    {"x/y/z/../../w", "x/w"},
    {"C:\\x\\..\\y", "C:/y"},
    {"a/b/..", "a"},
    {"../a/../b", "../a/../b"},
    {"/app0/x//y/", "/app0/x/y"},
    {".hidden/x", ".hidden/x"},
    {"c:abc", "c:/abc"},
    {"c:ab", "c:/ab"},
    {"c:a", "c:a"},
    {"/", ""},
    {"", ""},
    {"a/b/../../..", ".."},
    {"a/./../b", "b"},
};

TEST(StringUtilPath, Normaliser) {
    for (const NormaliseCase& c : normalise_cases)
        EXPECT_EQ(normalised(c.text), c.expected) << "'" << c.text << "'";
}

TEST(StringUtilPath, NormaliserOnUtf16FollowsTheSameRules) {
    for (const NormaliseCase& c : normalise_cases)
        EXPECT_EQ(normalised_w(widen(c.text)), widen(c.expected)) << "'" << c.text << "'";
    EXPECT_EQ(normalised_w(u"   d\x00E9j\x00E0/\x20AC\x4E2D.txt"), u"d\x00E9j\x00E0/\x20AC\x4E2D.txt");
}

TEST(StringUtilPath, NormaliserWithBackslash) {
    EXPECT_EQ(normalised("a/b//c/", '\\'), "a\\b\\c");
    EXPECT_EQ(normalised("x\\y\\..\\z", '\\'), "x\\z");
    // The inserted drive separator is always '/'.
    EXPECT_EQ(normalised("c:abc", '\\'), "c:/abc");
}

TEST(StringUtilPath, NormaliserNeverGrowsPastTheBuffer) {
    char exact[6] = "c:abc";
    StringUtil::set_path_delimiter(exact, '/');
    EXPECT_STREQ(exact, "c:/ab");
    char roomy[7] = "c:abc";
    StringUtil::set_path_delimiter(roomy, '/');
    EXPECT_STREQ(roomy, "c:/abc");
    char16_t wide[6] = u"c:abc";
    StringUtil::set_path_delimiter_w(wide, u'/');
    EXPECT_EQ(std::u16string(wide), u"c:/ab");
}

TEST(StringUtilPath, WrongDelimiterIsReported) {
    test::AssertRecorder asserts;
    StringUtil::set_path_delimiter(nullptr, '/', 0);
    char text[] = "a/b";
    StringUtil::set_path_delimiter(text, '|');
    EXPECT_TRUE(asserts.fired("delim == '\\\\' || delim == '/'"));
    char16_t wide[] = u"a/b";
    StringUtil::set_path_delimiter_w(wide, u'|');
    EXPECT_TRUE(asserts.fired("delim == L'\\\\' || delim == L'/'"));
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(StringUtilPath, SplitPathW) {
    struct Case {
        const char16_t* path;
        const char16_t* dir;
        const char16_t* file;
    };
    const Case cases[] = {
        {u"a/b/c.cfg", u"a/b", u"c.cfg"},
        {u"a\\b\\c.cfg", u"a\\b", u"c.cfg"},
        {u"a/b/", u"a/b", u""},
        {u"name", u"", u"name"},
        {u"", u"", u""},
        {nullptr, u"", u""},
        {u"/abc", u"", u"/abc"},
        {u"x/\x20AC", u"x", u"\x20AC"},
    };
    for (const Case& c : cases) {
        auto dir = std::make_unique<FixedWString<4096>>(u"old");
        auto file = std::make_unique<FixedWString<4096>>(u"old");
        StringUtil::split_path_w(c.path, dir.get(), file.get());
        EXPECT_EQ(std::u16string(dir->text()), c.dir);
        EXPECT_EQ(std::u16string(file->text()), c.file);
        EXPECT_EQ(dir->byte_size(), 2 * dir->length() + 2);
    }
    StringUtil::split_path_w(u"a/b", nullptr, nullptr);

    const std::u16string long_part(3000, u'p');
    const std::u16string path = long_part + u"/" + long_part;
    auto dir = std::make_unique<FixedWString<4096>>();
    auto file = std::make_unique<FixedWString<4096>>();
    StringUtil::split_path_w(path.c_str(), dir.get(), file.get());
    EXPECT_EQ(dir->length(), 2044u);
    EXPECT_EQ(file->length(), 2044u);
}

TEST(StringUtilPath, PathEqual) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Data\\Level", "data/level/", true},
        {"a/", "a", true},
        {"a", "a/", true},
        {"a//", "a", false},
        {"a", "a//", false},
        {"a/b", "a\\B", true},
        {"a/b", "a/c", false},
        {"ab", "a", false},
        {"", "", true},
        {"", "/", true},
        {nullptr, "", true},
        {"a/", "a\\", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::path_equal(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " vs " << c.b;
        EXPECT_EQ(StringUtil::path_equal(c.b, c.a), c.equal) << c.b << " vs " << (c.a ? c.a : "(null)");
    }
}

TEST(StringUtilPath, StaysInsideUnlessDotDotClimbsAboveTheStart) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"", true},           {"a/b.tc", true}, {"a/../b", true}, {"./a/./../b", true}, {"a//..//b", true},
        {"a\\..\\b", true},   {"..", false},    {"../a", false},  {"a/../../b", false}, {"./..", false},
        {"a\\..\\..", false}, {"..a/b", true},  {"a/..b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::path_stays_inside(c.path), c.inside) << c.path;
}

TEST(StringUtilPath, IsAbsolutePath) {
    struct Case {
        const char* path;
        bool absolute;
    };
    const Case cases[] = {
        {"C:\\x", true}, {"c:", true},    {"host0:data", true}, {"HOST0:data", true},   {"/app0/x", true},
        {"/devx", true}, {"ux0:a", true}, {"game:x", true},     {"\\\\?\\C:\\x", true}, {"\\\\?\\1:", false},
        {"data", false}, {"", false},     {nullptr, false},     {"1:x", false},         {"\\x", false},
        {"./a", false},  {"/data", true}, {"/", true}, // a path from the root is absolute here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::is_absolute_path(c.path), c.absolute) << (c.path ? c.path : "(null)");
        if (c.path) {
            EXPECT_EQ(StringUtil::is_absolute_path_w(widen(c.path).c_str()), c.absolute) << c.path;
        }
    }
    EXPECT_FALSE(StringUtil::is_absolute_path_w(nullptr));
}

TEST(FilePath, AssignCutsBeforeNormalising) {
    EXPECT_EQ(FilePath(std::string(300, 'x').c_str()).length(), 251u);
    // The cut leaves a trailing separator, which normalising then removes.
    const std::string text = std::string(250, 'x') + "/yyyyyyyyyy";
    FilePath p(text.c_str());
    EXPECT_EQ(std::string(p.text()), std::string(250, 'x'));
    EXPECT_EQ(p.length(), 250u);
    // A drive path that gains its separator stays within 251 characters.
    const std::string drive = "c:" + std::string(249, 'd');
    FilePath d(drive.c_str());
    EXPECT_EQ(d.length(), 251u);
    EXPECT_EQ(std::string(d.text()), "c:/" + std::string(248, 'd'));

    FilePath q("Data\\x\\");
    EXPECT_STREQ(q.text(), "Data/x");
    q.assign(nullptr);
    EXPECT_STREQ(q.text(), "");
}

TEST(FilePath, AssignJoined) {
    struct Case {
        const char* dir;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"data", "x.cfg", "data/x.cfg"},      {"", "x.cfg", "x.cfg"},      {"data\\", "..\\b", "b"},
        {"/app0", "levels/", "/app0/levels"}, {nullptr, "x", "unchanged"}, {"x", nullptr, "unchanged"},
    };
    for (const Case& c : cases) {
        FilePath p("unchanged");
        p.assign_joined(c.dir, c.name);
        EXPECT_STREQ(p.text(), c.expected);
        EXPECT_EQ(p.length(), std::strlen(c.expected));
    }
    FilePath self("a/b");
    self.assign_joined(self.text(), self.text());
    EXPECT_STREQ(self.text(), "a/b/a/b");
    FilePath long_join;
    long_join.assign_joined(std::string(200, 'd').c_str(), std::string(200, 'n').c_str());
    EXPECT_EQ(long_join.length(), 251u);
}

TEST(FilePath, ComparesAndTestsAsAPath) {
    EXPECT_TRUE(FilePath("Data/Level") == FilePath("data\\level\\"));
    EXPECT_FALSE(FilePath("data/a") == FilePath("data/b"));
    EXPECT_TRUE(FilePath("C:\\x").is_absolute());
    EXPECT_TRUE(FilePath("/home/x").is_absolute());
    EXPECT_FALSE(FilePath("data").is_absolute());
}

// The C heap, or nothing at all while failing is set.
class FailingAllocator : public Allocator {
public:
    FailingAllocator() : Allocator("Failing") {}
    bool failing = false;
    void reset() override {}
    u32 block_size(const void* block) const override {
        return block ? u32(malloc_usable_size(const_cast<void*>(block))) : 0;
    }

protected:
    void* do_alloc(u32 size, u32* out) override { return do_realloc(nullptr, size, out); }
    void* do_alloc_aligned(u32 size, u32, u32* out) override { return do_realloc(nullptr, size, out); }
    void do_shrink(void*, u32, u32*) override {}
    void* do_expand(void*, u32, u32*) override { return nullptr; }
    void* do_resize(void*, u32, u32*) override { return nullptr; }
    void* do_realloc(void* block, u32 size, u32* out) override {
        if (failing)
            return nullptr;
        void* result = std::realloc(block, size ? size : 1);
        if (out)
            *out = block_size(result);
        return result;
    }
    void do_free(void* block) override { std::free(block); }
};

std::string part(const Array<char>& a) {
    EXPECT_GE(a.count(), 1u);
    EXPECT_EQ(a.count(), std::strlen(a.data()) + 1) << "the count includes the terminator";
    return a.data();
}

TEST(StringUtilPath, SplitPathAndExtension) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    const Case paths[] = {
        {"a/b/c.cfg", "a/b", "c.cfg"}, {"a/b/", "a/b", ""}, {"name", "", "name"}, {"", "", ""}, {nullptr, "", ""},
        {"/abc", "", "/abc"},          {"a\\b", "a", "b"},  {"x//y", "x/", "y"},
    };
    for (const Case& c : paths) {
        Array<char> dir, file;
        StringUtil::split_path(c.text, &dir, &file);
        EXPECT_EQ(part(dir), c.first) << (c.text ? c.text : "(null)");
        EXPECT_EQ(part(file), c.second) << (c.text ? c.text : "(null)");
        // The same file part, in place.
        const char* in_place = StringUtil::file_part(c.text);
        EXPECT_STREQ(in_place, c.second) << (c.text ? c.text : "(null)");
        if (c.text) {
            EXPECT_EQ(in_place, c.text + std::strlen(c.text) - std::strlen(c.second)) << c.text;
        }
    }
    const Case names[] = {
        {"file.tar.gz", "file.tar", "gz"},   {"noext", "noext", ""}, {".cfg", "", "cfg"},
        {"dir.old/file", "dir", "old/file"}, {nullptr, "", ""},      {"a.", "a", ""},
    };
    for (const Case& c : names) {
        Array<char> base, ext;
        StringUtil::split_extension(c.text, &base, &ext);
        EXPECT_EQ(part(base), c.first) << (c.text ? c.text : "(null)");
        EXPECT_EQ(part(ext), c.second) << (c.text ? c.text : "(null)");
    }
    Array<char> only;
    StringUtil::split_path("a/b", nullptr, &only);
    StringUtil::split_extension("a.b", &only, nullptr);
    EXPECT_EQ(part(only), "a");
}

TEST(StringUtilPath, SplitOutputThatCannotGrowKeepsItsContent) {
    test::LogSession log;
    FailingAllocator heap;
    Array<char> dir(&heap), file(&heap);
    StringUtil::split_path("ab/c", &dir, &file);
    heap.failing = true;
    StringUtil::split_path("a-much-longer-directory-name-of-many-bytes/and-a-file-name-of-many-bytes-too", &dir, &file);
    EXPECT_EQ(part(dir), "ab");
    EXPECT_EQ(part(file), "c");
    StringUtil::split_path("x/y", &dir, &file); // fits the storage already held
    EXPECT_EQ(part(dir), "x");
    EXPECT_EQ(part(file), "y");
    heap.failing = false;
}

TEST(PathList, KeepsOneEntryPerPath) {
    PathList list;
    list.add("DATA/x/");
    list.add("data\\x");
    list.add(" \"data/x\" ");
    EXPECT_EQ(list.count(), 1u);
    EXPECT_STREQ(list[0].text(), "DATA/x");
    list.add("data/y");
    list.add(nullptr);
    list.add("");
    ASSERT_EQ(list.count(), 3u);
    EXPECT_STREQ(list[1].text(), "data/y");
    EXPECT_STREQ(list[2].text(), "");
    EXPECT_EQ(list.allocator(), MemoryManager::tmp_allocator());

    test::AssertRecorder asserts;
    EXPECT_STREQ(list[3].text(), "");
    EXPECT_TRUE(asserts.fired("i < _used"));

    const u32 capacity = list.capacity();
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.capacity(), capacity);
}

} // namespace
