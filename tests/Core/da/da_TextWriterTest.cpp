// The text writer against the text format's rules: every text a member can hold is written so that the reader
// gives it back as it was, or it is refused with a logged error. A reader of the format's rules, written here
// apart from the reader and the writer, reads each written document as well.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "TestSupport.h"
#include "TextReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- the format's rules, as a small reader of their own ----

// Values by "block.name" (type suffix removed), or nothing when the document is refused. Quote rule: true takes a
// quote behind an odd run of backslashes as escaped; false the older rule (escaped behind any backslash, once the
// value holds three characters). Both must give the writer's texts back.
struct ModelReader {
    bool parity = true;
    std::map<std::string, std::string> values;
    std::vector<std::string> blocks;

    static bool blank(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }
    static bool plain(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("#$(),-._", c) != nullptr;
    }

    // References to defines (none here) insert nothing; an expression is marked as evaluated.
    static std::string expand(const std::string& v) {
        std::string out;
        for (size_t i = 0; i < v.size();) {
            if (v.compare(i, 2, "$(") == 0 && i + 2 < v.size() && v.compare(i + 2, 4, "eval") != 0) {
                const size_t close = v.find(')', i + 2);
                if (close == std::string::npos)
                    return out;
                i = close + 1;
                continue;
            }
            out += v[i++];
        }
        std::string done;
        for (size_t i = 0; i < out.size();) {
            if (out.compare(i, 6, "$(eval") == 0 && i + 6 < out.size())
                return done + "<evaluated>";
            done += out[i++];
        }
        return done;
    }
    static std::string unescape(const std::string& v) {
        if (v == "\"\"")
            return "";
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size() && (v[i + 1] == '\\' || v[i + 1] == 'n' || v[i + 1] == '"')) {
                out += v[i + 1] == 'n' ? '\n' : v[i + 1];
                ++i;
            } else {
                out += v[i];
            }
        }
        return out;
    }

    bool store(std::string name, std::string v) {
        bool wide = false;
        if (v.size() >= 4 && v.compare(0, 2, "[[") == 0 && v.compare(v.size() - 2, 2, "]]") == 0)
            v = v.substr(2, v.size() - 4), wide = true;
        else if (v.size() >= 3 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        v = expand(v);
        if (v.size() > 1023)
            return false;
        char letter = 0;
        if (name.size() >= 3 && name[name.size() - 2] == ':')
            letter = name.back(), name.resize(name.size() - 2);
        std::string path;
        for (const std::string& b : blocks)
            path += b + ".";
        values[path + name] = letter == 's' ? unescape(v) : v;
        (void)wide;
        return true;
    }

    bool read(const std::string& doc) {
        int state = 0;
        std::string name, value;
        bool block = false, line = false;
        for (size_t i = 0; i < doc.size(); ++i) {
            char c = doc[i];
            const char next = i + 1 < doc.size() ? doc[i + 1] : 0;
            if (block) {
                if (c == '*' && next == '/')
                    block = false, ++i;
                continue;
            }
            if (c == '*' && next == '/')
                return false; // "expected an expression"
            if (line) {
                line = c != '\n' && c != '\r';
                continue;
            }
            const bool quoted = state == 4 && !value.empty() && value[0] == '"';
            if (c == '/' && !quoted && (next == '/' || next == '*')) {
                (next == '*' ? block : line) = true;
                ++i;
                continue;
            }
            if (c == '#' && state == 0)
                return false; // no directives in written files
            if (c == '\r')
                c = '\n';
            for (bool again = true; again;) {
                again = false;
                switch (state) {
                case 0:
                    if (!blank(c) && c != ';')
                        state = 1, again = true;
                    break;
                case 1:
                    if (blank(c))
                        state = 2;
                    else if (c == '=' || c == '{')
                        state = 2, again = true;
                    else if (c == '}') {
                        if (blocks.empty())
                            return false;
                        blocks.pop_back(), name.clear(), state = 0;
                    } else
                        name += c;
                    break;
                case 2:
                    if (c == '=')
                        state = 3;
                    else if (c == '{')
                        blocks.push_back(name), name.clear(), state = 0;
                    else if (c == '}') {
                        if (blocks.empty())
                            return false;
                        blocks.pop_back(), name.clear(), state = 0;
                    } else if (!blank(c) && c != ';')
                        return false;
                    break;
                case 3:
                    if (!blank(c))
                        state = 4, value.clear(), again = true;
                    break;
                default: {
                    const size_t n = value.size();
                    bool done = false;
                    if (n >= 2 && value.compare(0, 2, "[[") == 0) {
                        value += c;
                        done = c == ']' && n > 2 && value[n - 1] == ']';
                    } else if (c == '[' && (n == 0 || value == "[")) {
                        value += c;
                    } else if (n > 0 && value[0] == '"') {
                        value += c;
                        if (c == '"') {
                            size_t run = 0;
                            while (run + 1 < n && value[n - 1 - run] == '\\')
                                ++run;
                            done = parity ? run % 2 == 0 : !(n >= 3 && value[n - 1] == '\\');
                        }
                    } else if (n == 0 && c == '"') {
                        value += c;
                    } else if (n >= 6 && value.compare(0, 6, "$(eval") == 0) {
                        return false; // the writer writes no expression
                    } else if (blank(c) || c == ';' || c == '}') {
                        done = true;
                        again = c == '}';
                    } else if (plain(c)) {
                        value += c;
                    } else {
                        return false; // "unexpected character"
                    }
                    if (done) {
                        if (!store(name, value))
                            return false;
                        name.clear(), value.clear(), state = 0;
                    }
                }
                }
            }
        }
        return !block;
    }
};

// ---- the members and their writer ----

struct Texts {
    FixedString<64> title;
    FixedString<256> notes;
    ShortName name;
    FixedWString<256> wide;
    FixedWString<2048> long_wide;
    i32 after;
};

struct TextsTable {
    AttributeTable table{"texts", "test.Texts"};
    TextsTable() {
        table.add_string("title", offsetof(Texts, title), "");
        table.add_long_string("notes", offsetof(Texts, notes), "");
        table.add_name("name", offsetof(Texts, name), "");
        table.add_wstring("wide", offsetof(Texts, wide), u"");
        table.add_long_wstring("long_wide", offsetof(Texts, long_wide), u"");
        table.add_int("after", offsetof(Texts, after), 0);
        table.finish();
    }
};

const AttributeTable& texts_table() {
    static TextsTable t;
    return t.table;
}

std::string written(const Texts& object, bool& ok) {
    GrowOutMemStream out;
    AttributeTable::write_block_begin(0, "texts", &out);
    ok = texts_table().write_text(const_cast<Texts*>(&object), 0, &out);
    AttributeTable::write_block_end(0, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// UTF-8 to UTF-16 and back by the encoding's rules, four-byte forms as surrogate pairs, and a surrogate written
// on its own as three bytes (the form the writer gives a UTF-16 unit).
std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const u8 lead = u8(text[i]);
        const u32 n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        u32 c = n == 1 ? lead : lead & (0x7Fu >> n);
        for (u32 k = 1; k < n; ++k)
            c = c << 6 | (u8(text[i + k]) & 0x3Fu);
        i += n;
        if (c >= 0x10000)
            out += char16_t(0xD800 + ((c - 0x10000) >> 10)), out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        else
            out += char16_t(c);
    }
    return out;
}

// What a text reads back as: the format has no carriage return of its own (every one reads as a line break), so
// the writer leaves them out; nothing when the writer must refuse it (an expression with anything after it).
template <class Text> std::optional<Text> expected(const Text& text) {
    Text e;
    for (auto c : text)
        if (c != '\r')
            e += c;
    const Text eval(&"$(eval"[0], &"$(eval"[6]);
    for (size_t at = e.find(eval); at != Text::npos; at = e.find(eval, at + 1))
        if (at + 6 < e.size())
            return std::nullopt;
    return e;
}

// Random texts of the pieces the format treats specially, each within the capacity of its member.
struct TextMaker {
    std::mt19937 random{2101};
    std::string operator()(size_t pieces, size_t capacity_units) {
        static const char* const parts[] = {"*/",
                                            "/*",
                                            "//",
                                            "/",
                                            "*",
                                            "\"",
                                            "\"\"",
                                            "\\",
                                            "\\\\",
                                            "\\\\\\",
                                            "\n",
                                            "\r",
                                            "\r\n",
                                            "\\\n",
                                            "\\n",
                                            "\\\"",
                                            "\\r",
                                            "$(",
                                            "$()",
                                            "$(x)",
                                            "$$(",
                                            "$",
                                            "(",
                                            ")",
                                            "]]",
                                            "]",
                                            "[[",
                                            "[",
                                            "}",
                                            "{",
                                            "=",
                                            ";",
                                            "#",
                                            "n",
                                            "a",
                                            "eval",
                                            " ",
                                            "\t",
                                            "\xC3\xA9",
                                            "\xE4\xB8\xAD",
                                            "\xF0\x9F\x98\x80",
                                            "\xED\xA0\x80",
                                            "$(e",
                                            "$(Eval 2)"};
        // Expressions, rare so that most texts are written.
        static const char* const expressions[] = {"$(eval 1+1)", "$(eval(", "$(eval)", "$(eval"};
        const size_t count = sizeof(parts) / sizeof(parts[0]);
        std::string text;
        const size_t n = random() % (pieces + 1);
        for (size_t i = 0; i < n; ++i) {
            const std::string piece = random() % 64 == 0 ? expressions[random() % 4] : parts[random() % count];
            if (utf16(text + piece).size() > capacity_units || (text + piece).size() > capacity_units)
                break;
            text += piece;
        }
        return text;
    }
};

// What a document must give back: the narrow members' bytes and the wide members' units, by member path.
struct Wanted {
    std::map<std::string, std::string> narrow;
    std::map<std::string, std::u16string> wide;
    size_t size() const { return narrow.size() + wide.size(); }
};

void expect_read_back(const std::string& document, const Wanted& want, const std::string& what) {
    for (const bool parity : {true, false}) {
        ModelReader model;
        model.parity = parity;
        ASSERT_TRUE(model.read(document)) << what << "\n" << document;
        auto value = [&](const std::string& name) {
            const auto found = model.values.find(name);
            EXPECT_NE(found, model.values.end()) << name << "\n" << document;
            return found == model.values.end() ? std::string("<absent>") : found->second;
        };
        for (const auto& [name, text] : want.narrow)
            EXPECT_EQ(value(name), text) << name << " by the format's rules\n" << document;
        for (const auto& [name, text] : want.wide)
            EXPECT_TRUE(utf16(value(name)) == text) << name << " by the format's rules\n" << document;
    }
    for (const bool statements : {true, false}) {
        DataParser parser;
        DataTree tree;
        ASSERT_TRUE(test::parse_text(parser, tree, document.data(), u32(document.size()), statements, false))
            << parser.error_text() << "\n"
            << document;
        Texts back{};
        texts_table().set_defaults(&back);
        const DataTree::Node* root = tree.node(u32(tree.root()));
        ASSERT_TRUE(root && root->find_child("texts"));
        ASSERT_TRUE(texts_table().load(root->find_child("texts"), &back));
        const std::map<std::string, std::string> narrow = {{"texts.title", back.title.text()},
                                                           {"texts.notes", back.notes.text()},
                                                           {"texts.name", back.name.text()},
                                                           {"texts.after", std::to_string(back.after)}};
        const std::map<std::string, std::u16string> wide = {{"texts.wide", back.wide.text()},
                                                            {"texts.long_wide", back.long_wide.text()}};
        for (const auto& [name, text] : want.narrow)
            EXPECT_EQ(narrow.at(name), text) << name << " by the reader\n" << document;
        for (const auto& [name, text] : want.wide)
            EXPECT_TRUE(wide.at(name) == text) << name << " by the reader\n" << document;
    }
}

// Sets the five texts, each member given the text of its row; the wanted values of those written.
Wanted fill(Texts& object, const std::string (&narrow)[3], const std::u16string (&wide)[2], i32 after) {
    object.title = narrow[0].c_str();
    object.notes = narrow[1].c_str();
    object.name = narrow[2].c_str();
    object.wide = wide[0].c_str();
    object.long_wide = wide[1].c_str();
    object.after = after;
    EXPECT_EQ(std::string(object.title.text()), narrow[0]);
    EXPECT_EQ(std::string(object.notes.text()), narrow[1]);
    EXPECT_EQ(std::string(object.name.text()), narrow[2]);
    EXPECT_TRUE(std::u16string(object.wide.text()) == wide[0]);
    EXPECT_TRUE(std::u16string(object.long_wide.text()) == wide[1]);
    Wanted want;
    want.narrow["texts.after"] = std::to_string(after);
    const char* narrow_names[] = {"texts.title", "texts.notes", "texts.name"};
    for (int i = 0; i < 3; ++i)
        if (const auto e = expected(narrow[i]))
            want.narrow[narrow_names[i]] = *e;
    const char* wide_names[] = {"texts.wide", "texts.long_wide"};
    for (int i = 0; i < 2; ++i)
        if (const auto e = expected(wide[i]))
            want.wide[wide_names[i]] = *e;
    return want;
}

// The errors that name a refused expression since the log was last cleared.
u32 refusals(test::LogSession& log) {
    u32 errors = 0;
    for (const std::string& line : log.lines())
        errors += line.rfind("error|Serializable|", 0) == 0 && line.find("$(eval") != std::string::npos;
    return errors;
}

TEST(TextWriter, RandomTextsReadBackAsWrittenByTheFormatsRulesAndByTheReader) {
    test::LogSession log;
    TextMaker make;
    size_t written_texts = 0, refused_texts = 0;
    for (int round = 0; round < 700; ++round) {
        Texts object{};
        const std::string narrow[3] = {make(12, 59), make(60, 251), make(8, 27)};
        const std::u16string wide[2] = {utf16(make(40, 124)), utf16(make(round % 10 == 0 ? 300 : 60, 1020))};
        const Wanted want = fill(object, narrow, wide, round);
        written_texts += want.size() - 1;
        refused_texts += 6 - want.size();
        log.clear();
        bool ok = false;
        const std::string document = written(object, ok);
        // A refused member is left out with an error naming it; the rest of the document reads as written.
        EXPECT_EQ(ok, want.size() == 6) << document;
        EXPECT_EQ(refusals(log), 6 - want.size()) << document;
        expect_read_back(document, want, "round " + std::to_string(round));
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(written_texts, 2500u);
    EXPECT_GT(refused_texts, 100u);
}

TEST(TextWriter, MarkersAcrossGuardsLineBreaksAndExpressions) {
    // Each row: a text, and whether it is written (an expression followed by anything is refused).
    const struct {
        const char* text;
        bool written;
    } rows[] = {
        {"*//", true},
        {"*/*", true},
        {"a*//b*/*c", true},
        {"My*//Name", true},
        {"a*/*b", true},
        {"\\\n", true},
        {"a\\\nb\\\\\nc", true},
        {"a\r\nb", true},
        {"\r", true},
        {"]]]", true},
        {"$(eval", true},
        {"$(eval 1+1)", false},
        {"a$(eval 2*3)b", false},
        {"$(eval)", false},
        {"$$(eval x", false},
        {"$(x)$(eval", true},
        {"\\$(eval", true},
        {"$(", true},
        {"x\\", true},
        {"\"\\\"\\", true},
        {"*/]", true},
        {"//]]", true},
    };
    for (const auto& row : rows) {
        test::LogSession log;
        Texts object{};
        const std::string narrow[3] = {row.text, row.text, row.text};
        const std::u16string wide[2] = {utf16(row.text), utf16(row.text)};
        const Wanted want = fill(object, narrow, wide, 5);
        EXPECT_EQ(want.size() == 6, row.written);
        bool ok = false;
        const std::string document = written(object, ok);
        EXPECT_EQ(ok, row.written) << row.text << "\n" << document;
        EXPECT_EQ(refusals(log), row.written ? 0u : 5u) << document;
        if (!row.written) {
            EXPECT_EQ(document.find("eval"), std::string::npos) << document;
        }
        expect_read_back(document, want, row.text);
    }
}

// A value holds at most 1023 characters once the reader has read it: a wide text whose UTF-8 form is longer is
// refused with an error and left out, so that the file still reads; one of exactly 1023 is written.
TEST(TextWriter, AWideTextLongerThanAValueIsRefusedAndTheRestOfTheFileReads) {
    for (const u32 characters : {341u, 342u, 1020u}) {
        SCOPED_TRACE(characters);
        test::LogSession log;
        Texts object{};
        const std::string narrow[3] = {"title", "notes", "name"};
        const std::u16string wide[2] = {u"wide", std::u16string(characters, u'\x4E2D')};
        Wanted want = fill(object, narrow, wide, 9);
        const bool fits = 3 * characters <= 1023;
        if (!fits)
            want.wide.erase("texts.long_wide");
        bool ok = false;
        const std::string document = written(object, ok);
        EXPECT_EQ(ok, fits);
        u32 errors = 0;
        for (const std::string& line : log.lines())
            errors += line == "error|Serializable|the text of \"long_wide\" in \"texts\" is too long to write; the "
                              "member is not written\n";
        EXPECT_EQ(errors, fits ? 0u : 1u);
        expect_read_back(document, want, std::to_string(characters));
    }
}

} // namespace
