#include "Core/app/Localization.h"
#include "Core/io/io_FileSystemArchive.h"
#include "tools/tarc_writer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::u16string text_of(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "loctree_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + root).c_str()); }

    // Writes the file and returns its path.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool logged(const std::string& line) {
        return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
    }

    test::LogSession log;
    std::string root;
};

} // namespace

TEST_F(LocalizationTest, StringTableFilesParse) {
    struct Case {
        const char* what;
        std::string content;
        bool loads;
        u32 count;
        std::vector<std::pair<const char*, std::u16string>> texts; // id, text ("(null)": absent)
        const char* error;
    };
    const std::vector<Case> cases = {
        {"header in any case", "[strings]\nIDI_STRINGCOUNT = 1\nA = \"a\"\n", true, 1, {{"A", u"a"}}, nullptr},
        {"byte-order mark",
         "\xEF\xBB\xBF[Strings]\nIDI_STRINGCOUNT = 1\nA = \"a\"\n",
         false,
         0,
         {},
         "error|Localization|missing \"[Strings]\" line\n"},
        {"no count line", "[Strings]\nA = \"a\"\n", false, 0, {}, "error|Localization|missing IDI_STRINGCOUNT line\n"},
        {"count below the lines",
         "[Strings]\nIDI_STRINGCOUNT = 2\nA = \"a\"\nB = \"b\"\nC = \"c\"\n",
         true,
         2,
         {{"A", u"a"}, {"B", u"b"}, {"C", u"(null)"}},
         nullptr},
        {"count above the lines",
         "[Strings]\nIDI_STRINGCOUNT = 5\nA = \"a\"\nB = \"b\"\nC = \"c\"\n",
         true,
         3,
         {{"C", u"c"}},
         nullptr},
        {"count 0 reads all",
         "[Strings]\nIDI_STRINGCOUNT = 0\nA = \"a\"\nB = \"b\"\n",
         true,
         2,
         {{"B", u"b"}},
         nullptr},
        {"entry forms",
         "[Strings]\r\nIDI_STRINGCOUNT = 0\r\n\r\nKEY_A = \"Hello World\"   \r\nQUOTE = \"say \"hi\" now\"\r\n"
         "KEY \"x\"\r\n   LEAD = \"after spaces\"\r\nPAD = \"a  \"\r\nOPEN = \"no closing quote\r\n"
         "NOSPACE=\"skipped\"\r\nNOQUOTE = skipped\r\nRU = \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"\r\n",
         true,
         7,
         {{"KEY_A", u"Hello World"},
          {"QUOTE", u"say \"hi\" now"},
          {"KEY", u"x"},
          {"LEAD", u"after spaces"},
          {"PAD", u"a  "},
          {"OPEN", u"no closing quote"},
          {"NOSPACE=\"skipped\"", u"(null)"},
          {"NOQUOTE", u"(null)"},
          {"RU", u"\u041F\u0440\u0438\u0432\u0435\u0442"}},
         nullptr},
    };
    for (const Case& k : cases) {
        log.clear();
        Localization loc;
        const std::string path = file("GUI-EN.inf", k.content);
        EXPECT_EQ(loc.load_strings("EN", path.c_str()), k.loads) << k.what;
        if (k.loads) {
            EXPECT_TRUE(
                logged("note|Localization|loaded " + std::to_string(k.count) + " string(s) for locale \"EN\"\n"))
                << k.what;
        } else {
            EXPECT_TRUE(logged(k.error)) << k.what;
            EXPECT_TRUE(
                logged("note|Localization|failed to load string(s) for locale \"EN\" from file \"" + path + "\"\n"))
                << k.what;
        }
        loc.select_locale("EN", nullptr);
        for (const auto& [id, text] : k.texts)
            EXPECT_EQ(text_of(loc.find(id)), text) << k.what << ": " << id;
    }
}

TEST_F(LocalizationTest, OnlyStringTableFilesLoadAndFailuresKeepWhatIsLoaded) {
    Localization loc;
    const std::string content = "[Strings]\nIDI_STRINGCOUNT = 1\nA = \"kept\"\n";
    EXPECT_TRUE(loc.load_strings("EN", file("upper.INF", content).c_str()));
    EXPECT_FALSE(loc.load_strings("EN", file("strings.txt", content).c_str()));
    EXPECT_TRUE(logged("error|Localization|unsupported string-table format (txt)\n"));
    EXPECT_FALSE(loc.load_strings("EN", file("bad.inf", "[Strings]\nA = \"lost\"\n").c_str()));
    EXPECT_FALSE(loc.load_strings("EN", (root + "/missing.inf").c_str()));
    EXPECT_TRUE(logged("note|Localization|failed to load string(s) for locale \"EN\" from file \"" + root +
                       "/missing.inf\"\n"));
    loc.select_locale("EN", nullptr);
    EXPECT_EQ(text_of(loc.find("A")), u"kept");
}

TEST_F(LocalizationTest, LoadingALocaleAgainMergesItsTexts) {
    Localization loc;
    EXPECT_TRUE(
        loc.load_strings("EN", file("a.inf", "[Strings]\nIDI_STRINGCOUNT = 2\nA = \"a1\"\nB = \"b1\"\n").c_str()));
    EXPECT_TRUE(
        loc.load_strings("EN", file("b.inf", "[Strings]\nIDI_STRINGCOUNT = 2\nB = \"b2\"\nC = \"c2\"\n").c_str()));
    loc.select_locale("EN", nullptr);
    EXPECT_EQ(text_of(loc.find("A")), u"a1");
    EXPECT_EQ(text_of(loc.find("B")), u"b2");
    EXPECT_EQ(text_of(loc.find("C")), u"c2");
}

TEST_F(LocalizationTest, TheSelectedLocaleFallsBackToItsLanguage) {
    Localization loc;
    EXPECT_STREQ(loc.current_locale().language, "??");
    EXPECT_EQ(loc.find("OK"), nullptr);
    ASSERT_TRUE(loc.load_strings(
        "EN", file("GUI-EN.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nOK = \"OK\"\nBTN_A = \"A\"\n").c_str()));
    ASSERT_TRUE(
        loc.load_strings("EN", "gp", file("X360.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nBTN_A = \"(A)\"\n").c_str()));
    EXPECT_TRUE(logged("note|Localization|loaded 1 string(s) for locale \"EN.gp\"\n"));
    ASSERT_TRUE(loc.load_strings("RU", file("GUI-RU.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nOK = \"ru\"\n").c_str()));
    EXPECT_EQ(loc.find("OK"), nullptr); // nothing selected yet

    loc.select_locale("EN", "gp");
    EXPECT_TRUE(logged("note|Localization|\"EN.gp\" locale selected\n"));
    EXPECT_STREQ(loc.current_locale().language, "EN");
    EXPECT_STREQ(loc.current_locale().variant, "gp");
    EXPECT_EQ(text_of(loc.find("BTN_A")), u"(A)");
    EXPECT_EQ(text_of(loc.find("OK")), u"OK"); // from EN
    EXPECT_EQ(loc.find("MISSING"), nullptr);

    // Unknown: logged, nothing changes.
    loc.select_locale("DE", nullptr);
    EXPECT_TRUE(logged("error|Localization|ignoring unknown locale \"DE\"\n"));
    loc.select_locale("DE", "kb");
    EXPECT_TRUE(logged("error|Localization|ignoring unknown locale \"DE.kb\"\n"));
    EXPECT_STREQ(loc.current_locale().variant, "gp");
    EXPECT_EQ(text_of(loc.find("BTN_A")), u"(A)");

    // Another language without its own variant table: only the fallback moves.
    loc.select_locale("RU", "gp");
    EXPECT_STREQ(loc.current_locale().language, "EN");
    EXPECT_EQ(text_of(loc.find("OK")), u"ru");
    loc.select_locale("RU", nullptr);
    EXPECT_TRUE(logged("note|Localization|\"RU\" locale selected\n"));
    EXPECT_EQ(loc.find("BTN_A"), nullptr);
}

TEST_F(LocalizationTest, ExpandReplacesTokensWithinTheGivenRoom) {
    Localization loc;
    char16_t out[64];
    // Nothing selected: every token gives its key.
    EXPECT_EQ(loc.expand(u"Press $BTN_A!", out, 64), 12u);
    EXPECT_EQ(std::u16string(out), u"Press BTN_A!");

    ASSERT_TRUE(loc.load_strings(
        "EN", file("t.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nBTN_A = \"[A]\"\nNAME = \"Kit $BTN_A\"\n").c_str()));
    loc.select_locale("EN", nullptr);
    struct Case {
        std::u16string source;
        u32 capacity;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {u"Press $BTN_A!", 64, u"Press [A]!"},
        {u"$BTN_A.$BTN_A $BTN_A\n$BTN_A\r", 64, u"[A].[A] [A]\n[A]\r"},
        {u"a $X b", 64, u"a X b"},
        {u"end $", 64, u"end "},
        {u"$$BTN_A", 64, u"$BTN_A"},   // the key runs on to the next end character
        {u"$NAME", 64, u"Kit $BTN_A"}, // texts are not expanded again
        {u"Press $BTN_A!", 9, u"Press [A"},
        {u"Press $BTN_A!", 1, u""},
        {u"$UNKNOWN_KEY", 5, u"UNKN"},
    };
    for (const Case& k : cases) {
        std::vector<char16_t> buffer(k.capacity + 4, u'#');
        const u32 written = loc.expand(k.source.c_str(), buffer.data(), k.capacity);
        EXPECT_EQ(std::u16string(buffer.data()), k.expected);
        EXPECT_EQ(written, k.expected.size());
        for (size_t i = k.capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], u'#') << "written past the room";
    }
    char16_t untouched = u'#';
    EXPECT_EQ(loc.expand(u"x", &untouched, 0), 0u);
    EXPECT_EQ(untouched, u'#');

    EXPECT_EQ(loc.expand_utf8("Dr\xC3\xBC"
                              "cke $BTN_A",
                              out, 64),
              10u);
    EXPECT_EQ(std::u16string(out), u"Dr\u00FCcke [A]");
    std::vector<char16_t> wide(1024);
    EXPECT_EQ(loc.expand_utf8(std::string(600, 'z').c_str(), wide.data(), 1024), Localization::MaxUtf8Source);
}

TEST_F(LocalizationTest, AtMostThirtyTwoLocales) {
    test::AssertRecorder asserts;
    Localization loc;
    const std::string path = file("t.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nK = \"v\"\n");
    for (u32 i = 0; i < Localization::MaxLocales; ++i)
        ASSERT_TRUE(loc.load_strings(("L" + std::to_string(i)).c_str(), path.c_str())) << i;
    EXPECT_FALSE(loc.load_strings("L32", path.c_str()));
    EXPECT_TRUE(asserts.fired("_size < MaxSize"));
    // Known locales still merge.
    EXPECT_TRUE(loc.load_strings("L0", path.c_str()));
    loc.select_locale("L31", nullptr);
    EXPECT_EQ(text_of(loc.find("K")), u"v");
}

TEST_F(LocalizationTest, TablesComeFromThePackageArchive) {
    std::vector<u8> bytes;
    std::string error;
    const std::string table = "[Strings]\nIDI_STRINGCOUNT = 1\nTITLE = \"From the archive\"\n";
    ASSERT_TRUE(
        tarc::write({{"text/GUI-EN.inf", std::vector<u8>(table.begin(), table.end())}}, tarc::MethodLZ4, bytes, error))
        << error;
    const std::string path = root + "/game.arc";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ArchiveFS* archive = new ArchiveFS();
    archive->bind(path.c_str(), "", 65536);
    ASSERT_TRUE(archive->is_bound());
    FileSystem* saved = FileSystem::set_slot(3, archive);

    Localization loc;
    EXPECT_TRUE(loc.load_strings("EN", "text/GUI-EN.inf"));
    loc.select_locale("EN", nullptr);
    EXPECT_EQ(text_of(loc.find("TITLE")), u"From the archive");
    delete FileSystem::set_slot(3, saved);
}
