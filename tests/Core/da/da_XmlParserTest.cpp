#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct Result {
    bool ok;
    std::string tree, error;
};

Result read(const std::string& text) {
    test::LogSession log;
    DataParser parser;
    DataTree tree;
    InMemStream stream(text.data(), u32(text.size()));
    const bool ok = parser.parse(&stream, &tree);
    return {ok, test::dump(tree), ok ? "" : parser.error_text()};
}

} // namespace

TEST(XmlReader, ElementsAndTypedAttributes) {
    Result r = read(Head + "<a b=\"1\" c=\"x\"/>");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "a {\n  b:n=1\n  c:s=\"x\"\n}\n");
    r = read(Head + "<!-- a comment\n spanning lines -->\n<a>\n  <b/>\n</a>\n<top-2 k = \"yes\"/>\r\n");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "a {\n  b {\n  }\n}\ntop-2 {\n  k:b=1\n}\n");
    r = read(Head + "<v a=\"007\" b=\"1.5\" c=\"on\" d=\"\" e=\"No\" f=\"-3\" g=\"+2\" h=\"1.2.3\" i=\"&amp;\"/>");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "v {\n  a:n=7\n  b:n=1.5\n  c:s=\"on\"\n  d:s=\"\"\n  e:b=0\n  f:n=-3\n  g:n=2\n  h:s=\"1.2.3\"\n"
                      "  i:s=\"&amp;\"\n}\n");
    // Lines join without their line ends: a name broken across lines is one name.
    r = read(Head + "<ab\ncd/>");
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
        const Result r = read(text);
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
    const Result r = read(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "stream:2,768  parsing aborted\n");
}
