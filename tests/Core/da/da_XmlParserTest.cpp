#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include "DataTreeDump.h"
#include "ReaderDiffSupport.h"
#include "TextReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct XmlResult {
    bool ok;
    std::string tree, error;
};

XmlResult read_xml_text(const std::string& text) {
    test::LogSession log;
    DataParser parser;
    DataTree tree;
    InMemStream stream(text.data(), u32(text.size()));
    const bool ok = parser.parse(&stream, &tree);
    return {ok, test::dump(tree), ok ? "" : parser.error_text()};
}

} // namespace

TEST(XmlReader, ElementsAndTypedAttributes) {
    XmlResult r = read_xml_text(Head + "<a b=\"1\" c=\"x\"/>");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "a {\n  b:n=1\n  c:s=\"x\"\n}\n");
    r = read_xml_text(Head + "<!-- a comment\n spanning lines -->\n<a>\n  <b/>\n</a>\n<top-2 k = \"yes\"/>\r\n");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "a {\n  b {\n  }\n}\ntop-2 {\n  k:b=1\n}\n");
    r = read_xml_text(Head +
                      "<v a=\"007\" b=\"1.5\" c=\"on\" d=\"\" e=\"No\" f=\"-3\" g=\"+2\" h=\"1.2.3\" i=\"&amp;\"/>");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "v {\n  a:n=7\n  b:n=1.5\n  c:s=\"on\"\n  d:s=\"\"\n  e:b=0\n  f:n=-3\n  g:n=2\n  h:s=\"1.2.3\"\n"
                      "  i:s=\"&amp;\"\n}\n");
    // Lines join without their line ends: a name broken across lines is one name.
    r = read_xml_text(Head + "<ab\ncd/>");
    EXPECT_EQ(r.tree, "abcd {\n}\n");
}

TEST(XmlReader, Errors) {
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\"?>\n<a/>", "\"stream\" is not a valid XML file, aborting parsing\n"},
        {"<?xml encoding=\"x\" version=\"1.0\" ?>\n<a/>", ""},
        {Head + "<a></b>", "stream:2,7  parsing aborted\n"},
        {Head + "<a>text</a>", "stream:2,4  parsing aborted\n"},
        {Head + "<a></a >", "stream:2,8  parsing aborted\n"},
        {Head + "<a b='1'/>", "stream:2,6  parsing aborted\n"},
        {Head + "<a b=\"-->\"/>", "stream:2,7 closing comment without opening one, parsing aborted\n"},
        {Head + "<1/>", "stream:2,2  parsing aborted\n"},
        {Head + "</a>", "stream:2,4  parsing aborted\n"},
        {Head + "<a/>\n-->", "stream:3,1 closing comment without opening one, parsing aborted\n"},
        {Head + "<a v=\"" + std::string(64, 'x') + "\"/>", "stream:2,70  parsing aborted\n"},
    };
    for (const auto& [text, error] : cases) {
        const XmlResult r = read_xml_text(text);
        EXPECT_EQ(r.ok, error.empty()) << text;
        EXPECT_EQ(r.error, error) << text;
    }
}

TEST(XmlReader, MessagesAreLoggedAndTheTreeKeepsWhatWasRead) {
    test::LogSession log;
    DataParser parser;
    DataTree tree;
    const std::string text = Head + "<a x=\"1\">\n<b>\n</c>";
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_FALSE(parser.parse(&stream, &tree));
    EXPECT_EQ(test::dump(tree), "a {\n  x:n=1\n  b {\n  }\n}\n");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error|DataParser::XMLParser|opening/closing node mismatch: \"b\"/\"c\"\n");
    EXPECT_EQ(log.lines()[1], "error|DataParser::XMLParser|stream:4,4  parsing aborted\n");
}

TEST(XmlReader, NestingIsBounded) {
    std::string deep = Head;
    for (int i = 0; i < 300; ++i)
        deep += "<e>";
    const XmlResult r = read_xml_text(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "stream:2,768  parsing aborted\n");
}

// ---- The reader against its reference ----
//
// The reader reads every document as the reader it replaced did (kept in ReaderReference.h): seeded
// generated documents that mix the common forms with every kind of near miss (comments and markers
// anywhere, tags across lines, line ends of all kinds, overlong names, values and lines, deep nesting,
// NUL bytes), all their truncations, every byte value in names, values, comments and between tags, and
// the fuzz corpus.

namespace {

class XmlLogLines {
public:
    void clear() { _session.clear(); }
    std::string text() {
        std::string out;
        for (const std::string& line : _session.lines())
            out += line;
        return out;
    }

private:
    test::LogSession _session;
};

class XmlGenerator {
public:
    // Every other seed gives documents without near misses.
    explicit XmlGenerator(u32 seed) : _rng(seed), _clean(seed % 2 == 0) {}

    std::string document() {
        static const char* const declarations[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                                   "<?xml version=\"1.0\" ?>",
                                                   "<?xml version=\"1.0\" ?>\r",
                                                   "<?xml version=\"1.0\"?>",
                                                   "<?xml  version=\"1.0\" ?> trailing",
                                                   "<?xml version=\"1.1\" ?>",
                                                   "<?xm version=\"1.0\" ?>",
                                                   "<!-- x --> <?xml version=\"1.0\" ?>"};
        std::string text = declarations[pick(rare(6) ? 8 : 2)];
        text += line_end();
        for (u32 n = 1 + pick(rare(4) ? 3 : 1), i = 0; i < n; ++i)
            text += more();
        if (rare(10))
            text += deep(250 + pick(12));
        if (rare(10))
            text += long_line();
        return text;
    }

    // More top-level elements to append to a document.
    std::string more() { return space() + (pick(6) == 0 ? comment() : "") + element(0) + line_end(); }

private:
    u32 pick(u32 n) { return u32(_rng() % n); }
    bool rare(u32 n) { return !_clean && pick(n) == 0; }

    std::string line_end() {
        static const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\r", "\n\n", "\n\r\n"};
        return ends[pick(7)];
    }

    // Whitespace between tags or attributes, line ends among it.
    std::string space() {
        static const char* const kinds[] = {" ", " ", "\t", "  ", "\n", "\r\n", "\n    ", "\r"};
        std::string s;
        for (u32 n = pick(3); n; --n)
            s += kinds[pick(8)];
        return s;
    }

    // Names from a small vocabulary half of the time, so that tags and attributes repeat as they do in
    // real documents.
    std::string name() {
        static const char* const vocabulary[] = {"entity", "child",        "a", "pos_x", "kind", "x-1:y",
                                                 "health", "materialName", "e"};
        if (pick(2))
            return vocabulary[pick(9)];
        static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-:_";
        std::string s(1, first[pick(52)]);
        const u32 length = rare(20) ? 60 + pick(8) : pick(pick(5) == 0 ? 18 : 7);
        for (u32 i = 0; i < length; ++i)
            s += rest[pick(65)];
        if (rare(15))
            s = std::string(1, "1-_.:"[pick(5)]) + s;
        if (rare(20))
            s.insert(pick(u32(s.size())) + 1, line_end());
        if (rare(30))
            s += "--";
        return s;
    }

    std::string value() {
        static const char* const words[] = {"true", "TRUE", "yes", "Yes", "no",   "NO", "false", "fAlse",
                                            "on",   "",     "y",   "tru", "nope", "0",  "-0",    "+0"};
        static const char chars[] = "abcxyz ABC019_-.,;:/=>!?\t#&'";
        const u32 k = pick(6);
        std::string s;
        if (k == 0)
            s = words[pick(16)];
        else if (k <= 2) {
            s = pick(3) == 0 ? (pick(2) ? "-" : "+") : "";
            for (u32 n = pick(rare(8) ? 40 : 10); n; --n)
                s += char('0' + pick(10));
            if (pick(2))
                s.insert(pick(u32(s.size()) + 1), ".");
            if (rare(10))
                s.insert(pick(u32(s.size()) + 1), pick(2) ? "." : "e");
        } else {
            for (u32 n = rare(10) ? 60 + pick(8) : pick(pick(4) == 0 ? 40 : 12); n; --n)
                s += pick(30) == 0 ? char(0x80 + pick(128)) : chars[pick(sizeof(chars) - 1)];
        }
        if (rare(15))
            s.insert(pick(u32(s.size()) + 1), pick(3) == 0 ? "<!--" : pick(2) ? "-->" : "--");
        if (rare(25))
            s.insert(pick(u32(s.size()) + 1), line_end());
        if (rare(40))
            s.insert(pick(u32(s.size()) + 1), std::string(1, '\0'));
        return s;
    }

    std::string attributes() {
        std::string s;
        for (u32 n = pick(9), i = 0; i < n; ++i) {
            // After a value the next name may follow directly.
            s += i && pick(8) == 0 ? "" : pick(10) == 0 ? space() + "\t" : " ";
            s += name();
            s += pick(8) == 0 ? space() : "";
            s += rare(40) ? "" : "=";
            s += pick(8) == 0 ? space() : "";
            const char quote = rare(40) ? '\'' : '"';
            s += quote + value() + quote;
            if (rare(40))
                s += comment();
        }
        return s;
    }

    std::string comment() {
        std::string s = "<!--";
        for (u32 n = pick(12); n; --n)
            s += "ab <->-!\n"[pick(9)];
        return s + (rare(10) ? "" : "-->");
    }

    std::string element(u32 depth) {
        const std::string tag = name();
        std::string s = "<" + tag + attributes();
        if (depth >= 4 || pick(3) == 0) {
            static const char* const empty[] = {"/>", "/>", " />", "\t/>", "/ >", "/x>"};
            return s + empty[pick(rare(4) ? 6 : 4)];
        }
        s += pick(6) == 0 ? space() + ">" : ">";
        for (u32 n = pick(4); n; --n) {
            s += space() + (pick(8) == 0 ? comment() + space() : "");
            s += rare(30) ? "text" : element(depth + 1);
        }
        s += space();
        static const char* const closings[] = {"</%>", "</%>", "</%>", "</% >", "</%\t>", "</ %>", "</x%>", "</>"};
        std::string closing = closings[pick(rare(4) ? 8 : 3)];
        closing.replace(closing.find('%') == std::string::npos ? 2 : closing.find('%'),
                        closing.find('%') == std::string::npos ? 0 : 1, tag);
        return s + closing;
    }

    std::string deep(u32 levels) {
        std::string s;
        for (u32 i = 0; i < levels; ++i)
            s += "<e" + std::to_string(i % 10) + (pick(4) == 0 ? "\n" : "") + ">";
        for (u32 i = levels; i-- > 0;)
            s += "</e" + std::to_string(i % 10) + ">";
        return s;
    }

    // A line around the 2047 characters a line may hold, a tag or a line end near the cut.
    std::string long_line() {
        std::string s = "<long" + std::string(2030 + pick(30), ' ') + "a=\"1\"" + (pick(2) ? "/>" : "/>\n");
        if (pick(2))
            s += "<x>" + std::string(2040 + pick(10) - 3, '\t') + "</x>";
        return s + line_end();
    }

    std::mt19937 _rng;
    bool _clean;
};

std::string compare_xml_readers(const std::string& text, XmlLogLines& log) {
    const test::Reading want = test::read_document(true, DataParser::formatXML, text.data(), u32(text.size()), log);
    const test::Reading got = test::read_document(false, DataParser::formatXML, text.data(), u32(text.size()), log);
    if (want == got)
        return "same";
    return "reference:\n" + want.text() + "\nreader:\n" + got.text();
}

void expect_same_xml(const std::string& text, XmlLogLines& log, const std::string& label) {
    if (compare_xml_readers(text, log) == "same")
        return;
    const std::string small =
        test::shrink(text, [&](const std::string& t) { return compare_xml_readers(t, log) != "same"; });
    ADD_FAILURE() << label << ": the reader disagrees; shortest text: " << test::literal(small) << "\n"
                  << compare_xml_readers(small, log);
}

} // namespace

TEST(XmlReaderReference, GeneratedDocuments) {
    XmlLogLines log;
    for (u32 seed = 1; seed <= 3000 && !HasFailure(); ++seed) {
        XmlGenerator gen(seed);
        expect_same_xml(gen.document(), log, "seed " + std::to_string(seed));
    }
}

TEST(XmlReaderReference, Truncations) {
    XmlLogLines log;
    for (u32 seed = 5001; seed <= 5100; ++seed) {
        XmlGenerator gen(seed);
        const std::string text = gen.document();
        // Long documents (those with overlong lines) are cut at fewer places.
        const size_t step = 1 + text.size() / 400;
        for (size_t n = 0; n <= text.size() && !HasFailure(); n += step)
            expect_same_xml(text.substr(0, n), log, "seed " + std::to_string(seed) + " cut at " + std::to_string(n));
    }
}

// Each byte in an element name, an attribute name and value (at the positions where a scanner goes from
// one block of bytes to the next), a comment, a closing tag and between tags.
TEST(XmlReaderReference, EveryByte) {
    XmlLogLines log;
    for (int b = 0; b < 256 && !HasFailure(); ++b) {
        const std::string c(1, char(b));
        const std::string label = "byte " + std::to_string(b);
        for (u32 before : {0u, 1u, 14u, 15u, 16u, 31u, 62u, 63u}) {
            const std::string pad(before, 'v');
            expect_same_xml(Head + "<a k=\"" + pad + c + "\" j=\"" + c + pad + "1\"/>\n", log, label + " in a value");
            expect_same_xml(Head + "<a" + pad + c + "b/>\n<n" + pad + c + " x=\"1\"/>\n", log, label + " in a name");
            expect_same_xml(Head + "<a " + pad + c + "k=\"1\" k" + pad + c + "=\"2\"/>\n", log, label + " in a key");
        }
        expect_same_xml(Head + "<a>" + c + "<b/>" + c + "</a" + c + ">" + c + "\n", log, label + " between tags");
        expect_same_xml(Head + "<!-- " + c + " -" + c + "-> <" + c + "!-- -->\n<a/>", log, label + " in a comment");
        expect_same_xml(Head + "<a x=\"1\"" + c + "/><b" + c + "/" + c + ">", log, label + " in a tag");
    }
}

// Lines of 2040 to 2050 characters, with a tag, a value or a line end where a line is cut.
TEST(XmlReaderReference, LongLines) {
    XmlLogLines log;
    for (u32 n = 2030; n <= 2052 && !HasFailure(); ++n) {
        const std::string label = "line of " + std::to_string(n);
        expect_same_xml(Head + "<a>" + std::string(n, ' ') + "<b/></a>\n", log, label);
        expect_same_xml(Head + "<a" + std::string(n, ' ') + "x=\"1\"/>\n", log, label);
        expect_same_xml(Head + "<a x=\"1\"/>" + std::string(n - 10, ' ') + "\n</a>\n", log, label);
        expect_same_xml(Head + std::string(n, ' ') + "\n<a/>\n", log, label);
        expect_same_xml(Head + std::string(n, ' ') + "\r\n<a/>\r\n", log, label);
        expect_same_xml(Head + std::string(n, ' ') + "<!-- -->\n<a/>\n", log, label);
        expect_same_xml(std::string("<?xml version=\"1.0\" ") + std::string(n, ' ') + "?>\n<a/>\n", log, label);
    }
}

// The checked-in fuzz seeds the fuzz target reads as XML, whole, cut at every length and with each byte
// replaced.
TEST(XmlReaderReference, FuzzCorpus) {
    XmlLogLines log;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARVOS_FUZZ_CORPUS_DIR "/readers")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty() || data[0] != 'x')
            continue;
        ++files;
        const std::string text = data.substr(1);
        const std::string name = entry.path().filename().string();
        for (size_t n = 0; n <= text.size() && !HasFailure(); ++n)
            expect_same_xml(text.substr(0, n), log, name + " cut at " + std::to_string(n));
        for (size_t i = 0; i < text.size() && !HasFailure(); ++i)
            for (const char c : {'\0', '"', '<', '>', '/', '-', '\n', ' ', 'z'}) {
                std::string changed = text;
                changed[i] = c;
                expect_same_xml(changed, log, name + " byte " + std::to_string(i) + " changed");
            }
    }
    EXPECT_GE(files, 1);
}

// Tags that repeat, as the reader expects them to, with what may differ from one repetition to the
// next (line ends inside a tag, spacing, a value's form) and an error after them, whose line and column
// show whether the lines were counted.
TEST(XmlReaderReference, RepeatedTags) {
    XmlLogLines log;
    const char* const tags[] = {"<e x=\"1\" y=\"a\"/>",
                                "<e x=\"1\"\n y=\"a\"/>",
                                "<e\tx=\"1\"\ty=\"2\">\n</e>",
                                "<e x=\"1\"y=\"2\"/>",
                                "<e\nx=\"1\"/>",
                                "<e x = \"1\" y= \"b\"/>",
                                "<e x=\"1\" y=\"a\" />",
                                "<e x=\"1\"\r\n y=\"a\"/>",
                                "<e x=\"1\" y=\"a-->\"/>",
                                "<e><f a=\"1\"/></e>",
                                "<e x=\"1\"\r y=\"2\"/>",
                                "<e x=\"1\" y=\"a\"\n/>",
                                "<e-- x=\"1\"/>",
                                "<e x=\"1\"><!-- c --></e>"};
    const char* const variants[] = {"", "\n", " ", "\t", "\r\n"};
    const char* const endings[] = {"", "\n<", "\nx", " -->", "\n<e x=\"1\" y='a'/>", "<e x=\"1\" y=\"a\"></f>"};
    for (const char* tag : tags)
        for (const char* between : variants)
            for (const char* ending : endings) {
                std::string text = Head + "<root>\n";
                for (int i = 0; i < 3; ++i)
                    text += std::string(tag) + between;
                text += std::string(tag) + ending;
                expect_same_xml(text, log, std::string("repeated ") + test::literal(tag));
                // The same tags, the one in the middle written differently.
                std::string changed = Head + "<root>\n" + tag + between + tag + "\n" + tag + between + tag + ending;
                expect_same_xml(changed, log, std::string("repeated ") + test::literal(tag));
            }
}

// Documents read in chunks of a few thousand bytes, so that every kind of tag, comment and line end,
// a carriage return and its line feed among them, falls on a chunk's end somewhere.
TEST(XmlReaderReference, ChunkEnds) {
    XmlLogLines log;
    struct Restore {
        ~Restore() { DataParserTestAccess::set_xml_chunk_size(0); }
    } restore;
    std::vector<std::string> docs;
    // Mostly documents without near misses, which are read to their ends.
    for (u32 seed = 7001; seed <= 7030; ++seed) {
        XmlGenerator gen(seed % 4 ? seed * 2 : seed);
        std::string text = gen.document();
        while (text.size() < 5000)
            text += gen.more();
        docs.push_back(text);
    }
    std::string crlf = Head, cr = Head;
    for (int i = 0; i < 400; ++i) {
        crlf += "<e x=\"" + std::to_string(i) + "\"/>\r\n";
        cr += "<e x=\"" + std::to_string(i) + "\"\r/>\r";
    }
    docs.push_back(crlf);
    docs.push_back(cr);
    docs.push_back(Head + "<a>" + std::string(4000, ' ') + "<b x=\"1\"/>" + std::string(3000, '\t') + "</a>\n");
    for (u32 chunk = 2120; chunk < 2200 && !HasFailure(); chunk += 2) {
        DataParserTestAccess::set_xml_chunk_size(chunk);
        for (size_t i = 0; i < docs.size() && !HasFailure(); ++i)
            expect_same_xml(docs[i], log, "chunks of " + std::to_string(chunk) + ", document " + std::to_string(i));
    }
}
