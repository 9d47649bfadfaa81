#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include "Core/da/script_ExpressionEvaluator.h"

#include "DataTreeDump.h"
#include "TestSupport.h"
#include "TextReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Files held in memory, installed in the disk slot while it lives.
class FakeFiles : public DataFileSource {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> unopenable;
    int open_streams = 0;

    FakeFiles() { DataFileSource::set_instance(DiskSlot, this); }
    ~FakeFiles() override { DataFileSource::set_instance(DiskSlot, nullptr); }

    bool exists(const char* path) override { return files.count(path) != 0; }
    InStream* open(const char* path) override {
        auto it = files.find(path);
        if (it == files.end())
            return nullptr;
        for (const std::string& bad : unopenable)
            if (bad == path)
                return nullptr;
        ++open_streams;
        return new InMemStream(it->second.data(), u32(it->second.size()));
    }
    void close(InStream* stream) override {
        --open_streams;
        delete stream;
    }
};

struct Case {
    const char* text;
    bool ok;
    const char* expected; // the canonical dump, or the error text when ok is false
};

std::string run(const std::string& text, bool& ok, std::string& error) {
    DataParser parser;
    DataTree tree;
    InMemStream in(text.data(), u32(text.size()));
    ok = parser.parse(&in, &tree);
    error = parser.error_text();
    return test::dump(tree);
}

TEST(DataParser, TableOfDocuments) {
    test::LogSession log;
    const Case cases[] = {
        // statements and blocks
        {"a = 1;b = 2\n", true, "a:n=1\nb:n=2\n"},
        {"a=1 c = 3", true, "a:n=1\n"},
        {"node { x = 1 }\n", true, "node {\n  x:n=1\n}\n"},
        {"node { x = 1}\n", true, "node {\n  x:n=1\n}\n"},
        {"n { a }\n", true, "n {\n}\n"},
        {" { x = 1 }\n", true, " {\n  x:n=1\n}\n"},
        {"a { b { c = 1 } d = 2 }\n", true, "a {\n  d:n=2\n  b {\n    c:n=1\n  }\n}\n"},
        {"x = ;\n", true, "x:s=\"\"\n"},
        // untyped values
        {"s = \"12\"\n", true, "s:n=12 <12>\n"}, // a quoted value typed otherwise keeps its text
        {"s = \"yes\"\n", true, "s:b=1 <yes>\n"},
        {"y = YES\nn = no\nt = True\nf = FALSE\n", true, "y:b=1\nn:b=0\nt:b=1\nf:b=0\n"},
        {"flag = on\n", true, "flag:s=\"on\"\n"},
        {"i = -5\nj = \"+7\"\nk = -\nm = -2147483648\n", true, "i:n=-5\nj:n=7 <+7>\nk:n=0\nm:n=-2.14748e+09\n"},
        {"a = 3.5\nb = -.25\nc = 1.2.3\nd = 1e3\ne = 0x10\n", true,
         "a:n=3.5\nb:n=-0.25\nc:s=\"1.2.3\"\nd:s=\"1e3\"\ne:s=\"0x10\"\n"},
        {"c = #FF000080\nd = #FF0000\ne = #FF00\n", true, "c:c=80FF0000\nd:c=FFFF0000\ne:s=\"#FF00\"\n"},
        {"e = \"\"\n", true, "e:s=\"\"\n"},
        {"p = \"a/b\"\n", true, "p:s=\"a/b\"\n"},
        {"q = \"a\\\"b\"\n", true, "q:s=\"a\"b\"\n"},
        {"q = \"x\\ny\"\n", true, "q:s=\"x\\ny\"\n"},
        {"q = \"a\\\\nb\\t\\\\$()\"\n", true,
         "q:s=\"a\\nb\\t\\\" <a\\\\nb\\t\\\\$()>\n"},           // two backslashes read as one
        {"q = \"a\\\\b\\\\nc\"\n", true, "q:s=\"a\\b\\nc\"\n"}, // also in a plain quoted statement
        {"q = \"two words; {x}\"\n", true, "q:s=\"two words; {x}\"\n"},
        // an escaped quote first, as the writer writes a text that begins with one; an escaped backslash last
        {"q = \"\\\"hi\\\" there\"\n", true, "q:s=\"\"hi\" there\"\n"},
        {"q = \"\\\"\"\n", true, "q:s=\"\"\"\n"},
        {"q = \"c:\\\\\"\nr = 1\n", true, "q:s=\"c:\\\"\nr:n=1\n"},
        {"w = [[two\nlines]]\n", true, "w:w=\"two\\nlines\"\n"},
        {"w = [[]]\n", true, "w:s=\"\"\n"},
        {"w = [[caf\xC3\xA9]]\n", true, "w:w=\"caf\\u00E9\"\n"},
        // typed values
        {"s:s = \"12\"\n", true, "s:s=\"12\"\n"},
        {"e:s = \"\"\n", true, "e:s=\"\"\n"},
        {"flag:b = on\nx:b = Off\n", true, "flag:b=1\nx:b=0\n"},
        {"c:c = red\nd:c = #00FF0010\n", true, "c:c=FFFFFFFF\nd:c=1000FF00\n"},
        {"f:f = 0x3F800000 /* 1.0000 */\ng:f = 1.0\nh:f = 0x123456789\n", true,
         "f:f=0x3F800000\ng:f=0x00000000\nh:f=0x00000000\n"},
        {"n:n = 1e3\nm:n = abc\n", true, "n:n=1000\nm:n=0\n"},
        {"d:d = \"01.01.1970 00:00:01.0000\"\nu:d = 01.01.1970\n", true, "d:d=1000000\nu:d=0\n"},
        {"t:t = \"1 02:03:04.0005\"\n", true, "t:t=93784005000\n"},
        {"w:w = abc\n", true, "w:w=\"abc\"\n"},
        {"a:b = maybe\n", false, "stream(1): error: invalid boolean value given (\"maybe\")\n"},
        {"a:q = 1\n", false, "stream(1): error: invalid type specifier 'q'\n"},
        // numbers that do not fit
        {"i = 99999999999\n", false, "stream(1): error: number out of range (\"99999999999\")\n"},
        {"i = 2147483648\n", false, "stream(1): error: number out of range (\"2147483648\")\n"},
        {"k:n = 1e39\n", false, "stream(1): error: number out of range (\"1e39\")\n"},
        // comments
        {"x = a // b\ny = 1\n", true, "x:s=\"a\"\ny:n=1\n"},
        {"x = 1//note\ny = 2\n", true, "x:s=\"1y\"\n:n=2\n"},
        {"/* a\nb */ x = 1 /**/\n", true, "x:n=1\n"},
        {"w = [[a // b\nc]]\n", true, "w:w=\"a c\"\n"},
        {"q = \"a // b\"\n", true, "q:s=\"a // b\"\n"},
        {"x = 1\n  /* open\n", false, "stream(2:3): error: unclosed multi-line comment\n"},
        {"a = 1 */\n", false, "stream(1:7): error: expected an expression\n"},
        {"// c */\n", false, "stream(1:6): error: expected an expression\n"},
        {"x = 1 // a * b */\n", false, "stream(1:16): error: expected an expression\n"},
        {"// a * star\nx = 1\na b\n", false, "stream(3:3): error: expected '{' or '=', got 'b' (0x62)\n"},
        {"/* one\n two * three\n\n */\na b = 1\n", false, "stream(5:3): error: expected '{' or '=', got 'b' (0x62)\n"},
        // a closing "*/" counts its two columns
        {"/* c */ a b\n", false, "stream(1:11): error: expected '{' or '=', got 'b' (0x62)\n"},
        {"x = 1 /**/ a b\n", false, "stream(1:14): error: expected '{' or '=', got 'b' (0x62)\n"},
        // syntax errors and their positions
        {"p = a/b\n", false, "stream(1:6): error: unexpected character ('/')\n"},
        {"x = 1\na b = 1\n", false, "stream(2:3): error: expected '{' or '=', got 'b' (0x62)\n"},
        {"}\n", false, "stream(1:1): error: unexpected '}' with no block open\n"},
        {"a { }\n}\n", false, "stream(2:1): error: unexpected '}' with no block open\n"},
        {"a = {\n", false, "stream(1:5): error: unexpected character ('{')\n"},
        // a document cut short inside a block, also inside a value or a nested block
        {"a { x = 1\n", false, "stream(2): error: the input ends inside the block \"a\"\n"},
        {"a { b { x = 1 }\n c = \"cut", false, "stream(2): error: the input ends inside the block \"a\"\n"},
        {"a {\n b { x = 1", false, "stream(2): error: the input ends inside the block \"b\"\n"},
        // defines and expressions
        {"#define N 3\nv = $(N)\nu = $(M)\n", true, "v:n=3 <$(N)>\nu:s=\"\" <$(M)>\n"},
        {"#define N 3 // three\n#define N 4\nv = $(N)\n", true, "v:n=4 <$(N)>\n"},
        {"#define S \"quoted\"\nv = \"$(S) text\"\n", true, "v:s=\"quoted text\" <$(S) text>\n"},
        {"#define W 4\n#define H $(eval W * 2)\n#define A $(eval $(H) + 1)\nv = $(A)\nw = $(eval $(W) * 2)\n", true,
         "v:n=9 <$(A)>\nw:n=8 <$(eval $(W) * 2)>\n"},
        {"#define W 5\nv = '$(eval $(W) * 2)'\n", false, "stream(2:5): error: unexpected character (''')\n"},
        {"#define W 5\nv = $(eval $(W) * (2 + 1))\n", true, "v:n=15 <$(eval $(W) * (2 + 1))>\n"},
        {"#define B $(W)\n#define W 2\n#define C $(B)\nv = $(C)\n", true, "v:n=2 <$(C)>\n"},
        {"x = $(eval 1+)\ny = $(eval (2)\n", true, "x:s=\"\" <$(eval 1+)>\n"},
        {"n:n = $(eval 2^10)\ns:s = $(eval 1/4)\n", true, "n:n=1024 <$(eval 2^10)>\ns:s=\"0.250000\" <$(eval 1/4)>\n"},
        {"#unknown x\n", false, ""},
        {"#include\n", false, ""},
        {"#define\n", false, "stream(1:1): error: #define without a name\n"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::string error;
        const std::string tree = run(c.text, ok, error);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(tree, c.expected) << c.text;
        else
            EXPECT_EQ(error, c.expected) << c.text;
    }
}

TEST(DataParser, DefineErrorsAreReportedButDoNotFailTheDocument) {
    test::LogSession log;
    bool ok = false;
    std::string error;
    const std::string tree =
        run("#define N 1\n#define N 1\n#define A $(Q)\n#define B $(eval N +)\n#define C $(N\nv = 1\n", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tree, "v:n=1\n");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning|DataParser::CFGParser|stream(2:1): warning: N redifinition\n",
                               "error|DataParser::CFGParser|stream(3:1): error: unknown identifier Q\n",
                               "error|DataParser::CFGParser|stream(4:1): error: cannot evaluate expression\n",
                               "error|DataParser::CFGParser|one of operands is missed\n N +\n   ^\n\n",
                               "error|DataParser::CFGParser|stream(5:1): error: incorrect define reference $(N\n",
                           }));
    EXPECT_EQ(error, "stream(5:1): error: incorrect define reference $(N\n");
}

TEST(DataParser, EndlessDefineExpansionIsAnError) {
    test::LogSession log;
    bool ok = false;
    std::string error;
    run("#define A $(Q)\n#define Q $(Q)\n#define X $(Q)\nv = 1\n", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "stream(3:1): error: define reference $(Q) does not resolve within 64 steps\n");
    // Numbers beyond the f32 range reach expressions as infinities.
    const std::string tree = run("#define BIG 1e300\n#define Y $(eval BIG * 2)\nv = $(Y)\n", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tree, "v:s=\"inf\" <$(Y)>\n");
}

TEST(DataParser, OverlongTextsAreRefusedNotCut) {
    test::LogSession log;
    bool ok = true;
    std::string error;
    run("v = " + std::string(5000, 'a') + "\nw = 2\n", ok, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "max value length (4096) reached. Ignoring the rest of the line.\n");
    const std::string tree = run("v = " + std::string(2000, 'a') + "\n", ok, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "stream(1:2005): error: value longer than 1023 characters\n");
    run(std::string(64, 'n') + " = 1\n", ok, error);
    EXPECT_EQ(error, "stream(1:64): error: name longer than 63 characters\n");
    run("#define X " + std::string(300, 'x') + "\n", ok, error);
    EXPECT_EQ(error, "stream(1:1): error: directive line longer than 255 characters\n");
}

TEST(DataParser, LinesAndColumnsCountFromOneAndCarriageReturnsAreBlanks) {
    test::LogSession log;
    bool ok = true;
    std::string error;
    const std::string tree = run("a = 1\r\nb = 2\r\n  c = x/y\r\n", ok, error);
    EXPECT_EQ(error, "stream(3:8): error: unexpected character ('/')\n");
    EXPECT_EQ(tree, "a:n=1\nb:n=2\n");
    // Inside a quoted value a carriage return arrives as a line feed.
    EXPECT_EQ(run("q = \"a\r\nb\"\n", ok, error), "q:s=\"a\\n\\nb\"\n");
}

TEST(DataParser, IncludesOfBothFormsLandInTheOpenBlock) {
    test::LogSession log;
    FakeFiles fs;
    fs.files["cfg/main.tc"] = "#define W 2\ntop = 0\n#include <a.tc>\nblock { #include \"sub/b.tc\" }\nafter = $(Z)\n";
    fs.files["cfg/a.tc"] = "x = $(eval $(W) + 1)\n";
    fs.files["cfg/sub/b.tc"] = "y = 2\n#include <c.tc>\n";
    fs.files["cfg/sub/c.tc"] = "#define Z 7\nz = 3\n";
    DataParser parser;
    DataTree tree;
    ASSERT_TRUE(parser.parse_file("cfg/main.tc", &tree)) << parser.error_text();
    EXPECT_EQ(test::dump(tree), "top:n=0\nx:n=3 <$(eval $(W) + 1)>\nafter:n=7 <$(Z)>\nblock {\n  y:n=2\n  z:n=3\n}\n");
    EXPECT_EQ(fs.open_streams, 0);
    EXPECT_STREQ(tree.find_macro("Z")->value, "7");
}

TEST(DataParser, IncludeFailuresNameTheFileAndPosition) {
    test::LogSession log;
    FakeFiles fs;
    fs.files["bad.tc"] = "a = 1\nb = a/b\n";
    fs.files["locked.tc"] = "a = 1\n";
    fs.unopenable.push_back("locked.tc");
    fs.files["self.tc"] = "x = 1\n  #include <self.tc>\n";
    fs.files["c1.tc"] = "#include <c2.tc>\n";
    fs.files["c2.tc"] = "#include \"c1.tc\"\n";
    for (int i = 0; i < 40; ++i)
        fs.files["d" + std::to_string(i) + ".tc"] = "#include <d" + std::to_string(i + 1) + ".tc>\n";
    struct IncludeCase {
        const char* text;
        const char* error;
    } cases[] = {
        {"x = 1\n#include <nope.tc>\n", "stream(2:1): error: can`t find include file nope.tc\n"},
        {"#include <locked.tc>\n", "stream(1:1): error: can`t open include file locked.tc\n"},
        {"#include <bad.tc>\n", "bad.tc(2:6): error: can`t parse include file bad.tc\n"},
        {"#include <self.tc>\n", "self.tc(2:3): error: can`t parse include file self.tc\n"},
        {"#include <c1.tc>\n", "c1.tc(1:1): error: can`t parse include file c1.tc\n"},
        {"#include <d0.tc>\n", "d0.tc(1:1): error: can`t parse include file d0.tc\n"},
        {"#include <../x.tc>\n", "stream(1:1): error: include path ../x.tc leaves its directory\n"},
        {"#include <a/../../x.tc>\n", "stream(1:1): error: include path a/../../x.tc leaves its directory\n"},
    };
    for (const IncludeCase& c : cases) {
        log.clear();
        bool ok = true;
        std::string error;
        run(c.text, ok, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(fs.open_streams, 0);
    }
    // The first messages of a failing include come from inside it.
    log.clear();
    bool ok = true;
    std::string error;
    run("#include <self.tc>\n", ok, error);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "error|DataParser::CFGParser|self.tc(2:3): error: recursive include of self.tc\n",
                               "error|DataParser::CFGParser|self.tc(2:3): error: can`t parse include file self.tc\n",
                           }));
    log.clear();
    run("#include <d0.tc>\n", ok, error);
    EXPECT_EQ(log.lines().front(),
              "error|DataParser::CFGParser|d31.tc(1:1): error: includes nested deeper than 32 levels at d32.tc\n");
}

TEST(DataParser, DetectionHandsOtherFormatsToTheirReaders) {
    test::LogSession log;
    const std::pair<const char*, const char*> docs[] = {
        {"<?xml version=\"1.0\"?><a/>", "\"stream\" is not a valid XML file, aborting parsing\n"},
        {"<?xml version=\"1.0\" ?>\n<a/>", ""},
        {"TCB3....", "damaged binary configuration: the header is cut short\n"},
        {"{\"a\": 1}", ""},
        {"[1", "Json error: unknown error"}};
    for (const auto& [doc, error] : docs) {
        DataParser parser;
        DataTree tree;
        InMemStream in(doc, u32(std::strlen(doc)));
        EXPECT_EQ(parser.parse(&in, &tree), *error == 0) << doc;
        EXPECT_STREQ(parser.error_text(), error) << doc;
    }
    DataParser parser;
    DataTree tree;
    InMemStream in("<a = 1\n", 7);
    EXPECT_TRUE(parser.parse(&in, &tree)); // '<' without '?' is text, where it is part of a name
    EXPECT_EQ(test::dump(tree), "<a:n=1\n");
    InMemStream empty("", 0);
    EXPECT_TRUE(parser.parse(&empty, &tree));
    EXPECT_EQ(tree.root(), 0);
}

// The number one attribute of a document holds, and whether the document was read.
struct NumberReading {
    bool ok = false;
    f32 value = 0;
    std::string error;
};

NumberReading read_number(const std::string& doc, i32 format, const char* name) {
    DataParser parser;
    DataTree tree;
    InMemStream in(doc.data(), u32(doc.size()));
    NumberReading r;
    r.ok = parser.parse(&in, &tree, format);
    r.error = parser.error_text();
    const DataTree::Attribute* a = nullptr;
    for (u32 i = 0; r.ok && !a && i < tree.node_count(); ++i)
        a = tree.node(i)->find_attribute(name);
    if (r.ok && a && a->type() == DataTree::typeNumber)
        r.value = a->get_number();
    else
        r.ok = false;
    return r;
}

TEST(DataParser, NumbersRoundToTheNearestFloatInEveryReader) {
    test::LogSession log;
    // Each number as a plain decimal, which every reader takes, and as an exponent form, which JSON and
    // the ":n" suffix take. The expected float is the C library's correctly rounded strtof of the text.
    const struct {
        const char* decimal; // null when too long for the readers' value buffers
        const char* exponent;
    } cases[] = {
        {"340282350000000000000000000000000000000.0", "3.4028235e38"},          // C, numpy, Java
        {"340282347000000000000000000000000000000.0", "3.40282347e+38"},        // FLT_MAX in C's %.9g
        {"340282346638528860000000000000000000000.0", "3.4028234663852886e38"}, // JavaScript
        {"-340282350000000000000000000000000000000.0", "-3.4028235e38"},
        {"340282356000000000000000000000000000000.0", "3.40282356e38"}, // just below FLT_MAX + half an ulp
        {"340282357000000000000000000000000000000.0", "3.40282357e38"}, // just above: overflows
        {"-340282360000000000000000000000000000000.0", "-3.4028236e38"},
        {"1000000000000000000000000000000000000000.0", "1e39"},
        {nullptr, "1e400"},
        {"0.5", "5e-1"},
    };
    for (const auto& c : cases) {
        for (const char* form : {c.decimal, c.exponent}) {
            if (!form)
                continue;
            const std::string text = form;
            SCOPED_TRACE(text);
            const f32 want = std::strtof(form, nullptr);
            const bool decimal = form == c.decimal;
            std::vector<std::pair<const char*, NumberReading>> readings;
            readings.push_back({"JSON", read_number("[" + text + "]", DataParser::formatJSON, "0")});
            if (decimal) {
                readings.push_back({"XML", read_number("<?xml version=\"1.0\" ?>\n<a v=\"" + text + "\"/>\n",
                                                       DataParser::formatXML, "v")});
                ExpressionEvaluator evaluator;
                NumberReading e;
                e.ok = evaluator.evaluate(text.c_str(), &e.value);
                readings.push_back({"expression", e});
            }
            for (const auto& [reader, r] : readings) {
                ASSERT_TRUE(r.ok) << reader << ": " << r.error;
                EXPECT_EQ(r.value, want) << reader;
            }
            // The text reader refuses what overflows, the four ways it reads.
            // '+' is no plain character: the exponent forms are written in quotes.
            const std::string doc = decimal ? "v = " + text + "\n" : "v:n = \"" + text + "\"\n";
            for (const bool statements : {true, false}) {
                for (const bool chunked : {true, false}) {
                    SCOPED_TRACE(statements ? "statement reader" : "character reader");
                    SCOPED_TRACE(chunked ? "chunked" : "in place");
                    DataParser parser;
                    DataTree tree;
                    const bool ok = test::parse_text(parser, tree, doc.data(), u32(doc.size()), statements, chunked);
                    if (std::isinf(want)) {
                        EXPECT_FALSE(ok);
                        EXPECT_EQ(parser.error_text(), "stream(1): error: number out of range (\"" + text + "\")\n");
                        continue;
                    }
                    ASSERT_TRUE(ok) << parser.error_text();
                    const DataTree::Attribute* a = tree.node(0)->find_attribute("v");
                    ASSERT_TRUE(a);
                    ASSERT_EQ(a->type(), DataTree::typeNumber);
                    EXPECT_EQ(a->get_number(), want);
                }
            }
        }
    }
    // An infinity named as such is a value of the ":n" suffix.
    DataParser parser;
    DataTree tree;
    InMemStream in("v:n = -inf\n", 11);
    ASSERT_TRUE(parser.parse(&in, &tree, DataParser::formatText));
    EXPECT_EQ(tree.node(0)->find_attribute("v")->get_number(), -HUGE_VALF);
}

TEST(DataParser, ParseFileReportsAFileThatDoesNotOpen) {
    test::LogSession log;
    FakeFiles fs;
    DataParser parser;
    DataTree tree;
    EXPECT_FALSE(parser.parse_file("missing.tc", &tree));
    EXPECT_STREQ(parser.error_text(), "failed to open config file \"missing.tc\" for reading\n");
    EXPECT_EQ(log.lines().back(), "error|DataParser|failed to open config file \"missing.tc\" for reading\n");
}

} // namespace
