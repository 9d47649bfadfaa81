// The statement reader and the character reader agree: every document read with both, and with the
// character reader alone, each in place and in 64 KiB chunks, gives the same tree, values, errors and
// log lines. The documents come from a seeded generator that mixes the statement forms the statement
// reader takes whole with the near misses it must leave, untouched, to the character reader.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"

#include "DataTreeDump.h"
#include "TextReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test::Chunk;

// What one reading gives. The tree lists each attribute's name hash and, for the types that keep
// their value in it, the raw value word, so that a number rounded differently shows.
struct Reading {
    bool ok = false;
    std::string tree, error, log;
    bool operator==(const Reading&) const = default;
};

Reading read(const std::string& text, bool statements, bool chunked, test::LogSession& log) {
    log.clear();
    DataParser parser;
    DataTree tree;
    Reading r;
    r.ok = test::parse_text(parser, tree, text.data(), u32(text.size()), statements, chunked);
    r.error = parser.error_text();
    for (const std::string& line : log.lines())
        r.log += line;
    if (tree.root() >= 0)
        test::dump_node_exact(tree.node(u32(tree.root())), 0, r.tree);
    return r;
}

struct Way {
    bool statements, chunked;
    const char* label;
};
// The first is the reference the others are held to.
constexpr Way Ways[] = {{false, false, "character reader, in place"},
                        {true, false, "statement reader, in place"},
                        {false, true, "character reader, chunked"},
                        {true, true, "statement reader, chunked"}};

// The text as a C string literal (octal escapes, which never swallow a following digit).
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= ' ' && c < 127) {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\%03o", unsigned(u8(c)));
            out += code;
        }
    }
    return out + "\"";
}

// The first line where two texts differ, with its number.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t at = 0, line = 1;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        line += a[at++] == '\n';
    if (at == a.size() && at == b.size())
        return "same";
    const size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t start = from == std::string::npos ? 0 : from + 1;
    auto line_of = [&](const std::string& s) { return literal(s.substr(start, s.find('\n', start) - start)); };
    return "line " + std::to_string(line) + ": " + line_of(a) + " against " + line_of(b);
}

std::string describe(const Reading& want, const Reading& got) {
    return "  ok " + std::to_string(want.ok) + " against " + std::to_string(got.ok) + "\n  error " +
           literal(want.error) + " against " + literal(got.error) + "\n  log " + first_difference(want.log, got.log) +
           "\n  tree " + first_difference(want.tree, got.tree) + "\n";
}

// The first way that reads the text differently from the reference, or null; want and got receive
// both readings (want the reference's in any case).
const Way* disagreement(const std::string& text, test::LogSession& log, Reading* want = nullptr,
                        Reading* got = nullptr) {
    const Reading reference = read(text, Ways[0].statements, Ways[0].chunked, log);
    if (want)
        *want = reference;
    for (const Way& way : Ways) {
        if (&way == &Ways[0])
            continue;
        const Reading r = read(text, way.statements, way.chunked, log);
        if (!(r == reference)) {
            if (got)
                *got = r;
            return &way;
        }
    }
    return nullptr;
}

// A smaller document on which the readers still disagree: runs of pieces dropped while that holds,
// then single bytes, within a bounded number of readings.
std::string shrink(std::vector<std::string> pieces, test::LogSession& log) {
    auto join = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& piece : list)
            text += piece;
        return text;
    };
    u32 budget = 3000;
    for (size_t step = pieces.size() / 2; step >= 1 && budget; step /= 2) {
        for (size_t at = 0; at < pieces.size() && budget; --budget) {
            std::vector<std::string> fewer = pieces;
            fewer.erase(fewer.begin() + long(at), fewer.begin() + long(std::min(at + step, fewer.size())));
            if (disagreement(join(fewer), log))
                pieces = fewer;
            else
                at += step;
        }
    }
    std::string text = join(pieces);
    for (size_t at = 0; at < text.size() && budget; --budget) {
        const std::string shorter = text.substr(0, at) + text.substr(at + 1);
        if (disagreement(shorter, log))
            text = shorter;
        else
            ++at;
    }
    return text;
}

// Holds each document of a test to the reference reading.
class Comparison {
public:
    // Reads the document all four ways and returns the reference reading. On a disagreement fails with
    // where the document comes from (a seed), the document, and for the first few, the smallest
    // disagreeing document found and both readings of it.
    Reading expect_agreement(const std::vector<std::string>& pieces, const std::string& origin) {
        std::string text;
        for (const std::string& piece : pieces)
            text += piece;
        Reading want, got;
        const Way* way = disagreement(text, _log, &want, &got);
        if (!way)
            return want;
        auto shown = [](const std::string& document) {
            return std::to_string(document.size()) +
                   " bytes: " + (document.size() <= 8192 ? literal(document) : std::string("too large to show"));
        };
        std::string smallest;
        if (_shrinks_left > 0) {
            --_shrinks_left;
            const std::string small = shrink(pieces, _log);
            Reading small_want, small_got;
            if (const Way* small_way = disagreement(small, _log, &small_want, &small_got))
                smallest = "smallest disagreeing document, " + shown(small) + "\n  read by the " + small_way->label +
                           "\n" + describe(small_want, small_got);
        }
        ADD_FAILURE() << origin << ": the " << way->label << " disagrees with the " << Ways[0].label << "\n"
                      << describe(want, got) << "document, " << shown(text) << "\n"
                      << smallest;
        return want;
    }

private:
    test::LogSession _log;
    u32 _shrinks_left = 3;
};

// ---- The document generator ----

// Pseudo-random numbers that are the same on every platform and standard library.
class Random {
public:
    // Neighbouring seeds start far apart in the sequence.
    explicit Random(u64 seed) : _state(seed) { _state = next(); }
    u64 next() {
        u64 z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    u32 below(u32 n) { return u32(next() % n); }
    bool chance(u32 per_mille) { return below(1000) < per_mille; }
    template <class T, size_t N> const T& pick(const T (&items)[N]) { return items[below(u32(N))]; }
    char pick_char(const char* set) { return set[below(u32(std::strlen(set)))]; }

private:
    u64 _state;
};

// A document as a list of pieces (statements with what follows them, block marks, directives,
// comments), so that a disagreement can be narrowed down piece by piece. fatal_per_mille is the
// chance that a piece takes a form the readers report as an error, which ends the document there.
class DocumentGenerator {
public:
    DocumentGenerator(u64 seed, u32 fatal_per_mille) : _random(seed), _fatal(fatal_per_mille) {}

    std::vector<std::string> pieces(size_t bytes) {
        std::vector<std::string> out;
        const char* const defines[] = {"#define D1 5\n",       "#define D2 \"quoted\"\n",
                                       "#define D3 #FF8800\n", "#define D4 $(eval 2 * 3)\n",
                                       "#define D5 1.5\n",     "#define D6 w_(x)\n"};
        for (const char* define : defines)
            if (_random.chance(600))
                out.push_back(define);
        size_t size = 0, depth = 0;
        while (size < bytes) {
            std::string piece;
            const u32 roll = _random.below(100);
            if (roll < 8) {
                piece = open_block();
                ++depth;
            } else if (roll < 14 && depth > 0) {
                // A name before '}' is dropped.
                piece = (_random.chance(150) ? name() + (_random.chance(500) ? " " : "") : "") + "}" + separator();
                --depth;
            } else if (roll < 17 && depth > 0) {
                // A block closed right behind a value.
                piece = name() + " = " + (_random.chance(500) ? plain_value('-') : quoted_value()) + "}" + separator();
                --depth;
            } else if (roll < 20) {
                piece = comment();
            } else if (roll < 22) {
                piece = directive();
            } else if (roll < 25) {
                piece = oddity();
                depth += piece[0] == '{'; // "{ = 1" opens a block with the empty name
            } else if (fatal()) {
                piece = error_form();
            } else {
                piece = assignment();
            }
            size += piece.size();
            out.push_back(piece);
        }
        // A clean document closes its blocks: one that ends inside a block is an error.
        if (_fatal == 0 || _random.chance(700))
            for (; depth > 0; --depth)
                out.push_back("}\n");
        if (fatal())
            out.push_back(_random.chance(500) ? "/* unclosed" : "a = \"unclosed");
        return out;
    }

    // Blocks that repeat their statements in the same order, with now and then one that differs from
    // its counterpart in the block before: in its name (longer, shorter, another last character, a
    // type suffix), its spacing or its value, or one dropped or added.
    std::vector<std::string> repeated_blocks(u32 blocks) {
        struct Line {
            std::string name, rest;
        };
        std::vector<Line> lines;
        const u32 count = 1 + _random.below(12);
        for (u32 i = 0; i < count; ++i) {
            std::string n(1, _random.pick_char("abcdefghijklmnopqrstuvwxyz_"));
            for (u32 length = 1 + _random.below(16); n.size() < length;)
                n += _random.pick_char("abcdefghijklmnopqrstuvwxyz0123456789_.-");
            lines.push_back({n, " = " + value('-') + "\n"});
        }
        std::vector<std::string> out;
        // Where a nested block comes among the lines, when one does: statements follow its '}' then. Its
        // forms differ in how its name meets the '{' and how its statements end.
        const u32 inner_at = _random.below(count + 1);
        std::vector<std::string> inners;
        if (count > 1) {
            const std::string a = lines[1].name + " = 1", b = lines[0].name + " = 2";
            inners = {"    inner { " + a + "; " + b + " }\n",
                      "    inner{ " + a + "; " + b + " }\n",
                      "    inner {\n        " + a + "\n        " + b + "\n    }\n",
                      "    inner { " + a + "; " + b + "; }\n",
                      "    inner { " + a + " " + b + "}\n",
                      "    inner  { " + a + " }\n"};
        }
        // Mostly the document's own form, now and then another.
        const u32 form = inners.empty() ? 0 : _random.below(u32(inners.size()));
        auto inner = [&] { return inners[_random.chance(800) ? form : _random.below(u32(inners.size()))]; };
        for (u32 b = 0; b < blocks; ++b) {
            out.push_back("block" + std::to_string(b % 3) + " {\n");
            for (u32 i = 0; i < count; ++i) {
                if (i == inner_at && !inners.empty() && _random.chance(300))
                    out.push_back(inner());
                const Line& line = lines[i];
                std::string n = line.name, rest = line.rest;
                if (_random.chance(100)) {
                    switch (_random.below(5)) {
                    case 0:
                        n += _random.pick_char("ax_");
                        break;
                    case 1:
                        n = n.size() > 1 ? n.substr(0, n.size() - 1) : "q";
                        break;
                    case 2:
                        n.back() = n.back() == 'z' ? 'y' : 'z';
                        break;
                    case 3:
                        n += ":n", rest = " = " + digits(1 + _random.below(4)) + "\n";
                        break;
                    default:
                        n = "x" + n;
                        break;
                    }
                }
                if (_random.chance(60))
                    rest = gap() + "=" + gap() + value('-') + separator();
                if (_random.chance(30))
                    out.push_back("    " + assignment());
                if (!_random.chance(30))
                    out.push_back("    " + n + rest);
            }
            if (inner_at == count && !inners.empty() && _random.chance(300))
                out.push_back(inner());
            out.push_back("}\n");
        }
        return out;
    }

private:
    bool fatal() { return _fatal && _random.chance(_fatal); }

    std::string digits(u32 count) {
        std::string s;
        for (u32 i = 0; i < count; ++i)
            s += char('0' + _random.below(10));
        return s;
    }

    std::string name() {
        // Names recur, and some share all but their last bytes.
        if (_random.chance(350)) {
            if (_names.empty()) {
                static const char* const endings[] = {"", "a", "b", "_x", "_y", "ab", "0"};
                for (u32 i = 0; i < 6; ++i) {
                    const std::string stem =
                        _random.pick_char("abcdefghijklmnopqrstuvwxyz") + word(2 + _random.below(18));
                    for (const char* ending : endings)
                        _names.push_back(stem + ending);
                }
            }
            return _names[_random.below(u32(_names.size()))];
        }
        static const char* const odd[] = {":", "#", "$", "(",  ")",    "\"",       "'", "[", "]", "!", "@", "+",
                                          ",", ";", "?", "\\", "\x80", "\xc3\xa9", "&", "<", "~", "%", "`", "|"};
        u32 length = _random.chance(850) ? 1 + _random.below(12) : 13 + _random.below(58);
        if (length > 63 && !fatal())
            length = 61 + _random.below(3);
        std::string s;
        if (_random.chance(900))
            s += _random.pick_char("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
        else
            s += _random.pick_char("0123456789.-:\"$(\x80");
        while (s.size() < length) {
            if (_random.chance(30))
                s += _random.pick(odd);
            else
                s += _random.pick_char("abcdefghijklmnopqrstuvwxyz0123456789_.-ABCXYZ");
        }
        s.resize(length);
        // A ':' before the last character makes a type suffix, and an unknown one is an error.
        if (length >= 3 && s[length - 2] == ':' && !fatal())
            s[length - 2] = '_';
        return s;
    }

    // Between a name and '=', and between '=' and the value.
    std::string gap() {
        static const std::string gaps[] = {" ",     " ",     " ",         "",     "  ",        "\t",      "\n",
                                           " \n\t", "\r\n ", {" \0 ", 3}, "/**/", " /* c */ ", " // c\n", " \n\n  "};
        return _random.pick(gaps);
    }

    std::string separator() {
        static const char* const separators[] = {"\n",   "\n",  "\n",         "\n    ",    " ",       ";",   "; ",
                                                 "\r\n", "\t",  "\n\n",       "  \n  ",    "\n\t\t",  ";\n", ";;",
                                                 "\r",   "\n ", " // note\n", " /* c */ ", "/*\n*/\n"};
        if (_random.chance(20))
            return std::string(1, '\0');
        return _random.pick(separators);
    }

    std::string number() {
        const std::string sign = _random.chance(250) ? "-" : "";
        switch (_random.below(6)) {
        case 0:
        case 1:
            return sign + digits(1 + _random.below(6));
        case 2: {
            // Up to a dozen digits, leading zeros among them; those that overflow only as an error.
            std::string s =
                (_random.chance(300) ? std::string(_random.below(12), '0') : "") + digits(1 + _random.below(12));
            if (fatal())
                return sign + s;
            const size_t lead = s.find_first_not_of('0');
            const std::string significant = lead == std::string::npos ? "" : s.substr(lead);
            if (significant.size() > 10 ||
                (significant.size() == 10 && significant > (sign.empty() ? "2147483647" : "2147483648")))
                return sign + s.substr(0, s.size() - significant.size()) + significant.substr(0, 9);
            return sign + s;
        }
        case 3:
            return sign + digits(_random.below(4)) + "." + digits(1 + _random.below(4));
        case 4:
            return sign + digits(1 + _random.below(15)) + "." + digits(_random.below(15));
        default: {
            // Near misses of numbers.
            static const char* const near[] = {
                "1.2.3", ".", "-", "-.", "..", "1..2", "1-2", "--1", "1e5", "0x1F", "1,5", "(1)", "-0", "-0.0", "7.",
                ".5", "00.0", "1.-2",
                // The edges of the integers and of the decimals that one accumulator holds.
                "2147483647", "-2147483648", "0000000000012", "214748364.7", "123456789012.5", "0.0000000001234"};
            return _random.pick(near);
        }
        }
    }

    std::string colour() {
        static const char* const bad[] = {"#12345g", "#1234567", "#FFF", "#", "##FFFFFF", "#FFFFFFFFF", "#-12345"};
        if (_random.chance(250))
            return _random.pick(bad);
        std::string s = "#";
        const u32 count = _random.chance(500) ? 6 : 8;
        for (u32 i = 0; i < count; ++i)
            s += _random.pick_char("0123456789abcdefABCDEF");
        return s;
    }

    // The words of a truth value, and with any, near misses (texts when untyped, errors when typed).
    std::string truth(bool any) {
        static const char* const words[] = {"true", "false", "yes", "no", "on", "off", "tru", "yess", "o"};
        std::string s = words[_random.below(any ? 9 : 6)];
        for (char& c : s)
            if (_random.chance(400))
                c = char(c ^ 0x20);
        return s;
    }

    std::string word(u32 length) {
        std::string s(1, _random.chance(850) ? _random.pick_char("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                             : _random.pick_char("#(-.,_0123456789)"));
        while (s.size() < length)
            s += _random.pick_char("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,()#");
        return s;
    }

    std::string dollar_value() {
        // References alone and inside words.
        static const char* const values[] = {
            "$(D1)", "$(D2)", "$(D3)", "$(D4)", "$(D6)", "pre$(D1)post", "x$(D5)", "-$(D1)", "#$(D1)", "$(D1)$(D3)",
            "$(U)", "$()", "$", "a$", "$x", "$$", "$(D1",
            // Expressions, whose blanks belong to the value.
            "$(eval 1+2)", "$(eval $(D1) * 2)", "$(eval (1+2)*3)", "$(eval)", "$(eval 1/0)"};
        return _random.pick(values);
    }

    // A reference behind a word, wherever it falls in a block of sixteen bytes.
    std::string reference_in_word() {
        static const char* const references[] = {"$(D1)", "$(D3)", "$(U)", "$", "$x", "$(D1"};
        return word(1 + _random.below(40)) + _random.pick(references) +
               (_random.chance(500) ? word(1 + _random.below(10)) : std::string());
    }

    // A plain value; type is the suffix letter it goes with, or '-' for none.
    std::string plain_value(char type) {
        switch (type) {
        case 'n':
            return _random.chance(900) ? number() : "x" + word(1 + _random.below(8));
        case 'b':
            return truth(fatal());
        case 'c':
            return colour();
        case 'f':
            return _random.chance(700) ? "0x" + digits(1 + _random.below(8)) : word(1 + _random.below(10));
        default:
            break;
        }
        switch (_random.below(12)) {
        case 0:
        case 1:
        case 2:
            return number();
        case 3:
            return truth(true);
        case 4:
            return colour();
        case 5:
            return _random.chance(500) ? dollar_value() : reference_in_word();
        case 6:
            // Around the longest value, and past it.
            if (_random.chance(100)) {
                const u32 length = fatal() ? 1020 + _random.below(12) : 1000 + _random.below(24);
                return word(length);
            }
            return word(20 + _random.below(80));
        default:
            return word(1 + _random.below(20));
        }
    }

    std::string quoted_text(u32 units) {
        static const char* const pieces[] = {
            "a",  "b",  "Z",    "0",        "7",    " ",    "  ",  "\t",  "=",   ";", "{",     "}",     "#",
            "(",  ")",  ",",    ".",        "-",    "_",    "+",   "!",   "'",   "[", "]",     "/",     "//",
            "/*", "*",  "**",   " * ",      "\\\"", "\\\\", "\\n", "\\t", "\\x", "$", "$(D1)", "$(U)",  "$()",
            "\n", "\r", "\r\n", "\xc3\xa9", "\x80", "\x7f", "~",   "%",   "@",   ":", "*\\\"", "\\\"*", "**/x"};
        std::string s;
        for (u32 i = 0; i < units; ++i) {
            s += _random.pick(pieces);
            if (_random.chance(15))
                s += '\0';
        }
        if (!fatal()) {
            // "*/" is an error anywhere but in a comment, and a backslash before the closing quote escapes it.
            for (size_t at = s.find("*/"); at != std::string::npos; at = s.find("*/", at))
                s.insert(++at, 1, 'x');
            // A quote behind an even run of backslashes (escaped backslashes) closes the value, as does the
            // closing quote behind an odd run: each quote gets an odd run, the end an even one.
            for (size_t at = 0; at < s.size(); ++at) {
                if (s[at] != '"')
                    continue;
                size_t run = 0;
                while (run < at && s[at - 1 - run] == '\\')
                    ++run;
                if (run % 2 == 0)
                    s.insert(at++, 1, '\\');
            }
            size_t tail = 0;
            while (tail < s.size() && s[s.size() - 1 - tail] == '\\')
                ++tail;
            if (tail % 2 == 1)
                s += 'x';
        }
        return s;
    }

    std::string quoted_value() {
        static const char* const special[] = {"\"\"",          "\"\\\\\"",        "\"+5\"",   "\"12\"",  "\"-3.5\"",
                                              "\" 1\"",        "\"1 \"",        "\"true\"", "\"No\"",  "\"#FF00FF\"",
                                              "\"#ff00ff80\"", "\"-\"",         "\".\"",    "\"1e5\"", "\"+-5\"",
                                              "\"$(D2)\"",     "\"a $(D1) b\"", "\"-0.0\""};
        if (_random.chance(150))
            return _random.pick(special);
        if (_random.chance(20)) {
            // Around the longest value, and past it.
            const u32 length = fatal() ? 1020 + _random.below(8) : 1015 + _random.below(9);
            return "\"" + word(length) + "\"";
        }
        return "\"" + quoted_text(_random.below(_random.chance(900) ? 12 : 60)) + "\"";
    }

    std::string value(char type) {
        if (type == 'b')
            return plain_value(type);
        const u32 roll = _random.below(100);
        if (roll < 30)
            return quoted_value();
        if (roll < 33) {
            static const char* const wide[] = {"[[wide text]]", "[[two\nlines]]", "[[]]", "[[a]b]]", "[x"};
            return _random.pick(wide);
        }
        return plain_value(type);
    }

    std::string assignment() {
        static const char* const suffixes[] = {":n", ":s", ":b", ":c", ":f", ":d", ":t", ":w"};
        std::string n = name();
        char type = '-';
        if (_random.chance(150)) {
            const char* suffix = _random.pick(suffixes);
            if (n.size() + 2 <= 63) {
                n += suffix;
                type = suffix[1];
            }
        }
        const std::string v = type == 'b' && _random.chance(300) ? "\"" + truth(fatal()) + "\"" : value(type);
        // The common spacing most of the time, so that the statement reader takes most statements.
        const std::string before = _random.chance(700) ? " " : gap();
        const std::string after = _random.chance(700) ? " " : gap();
        const bool compact = _random.chance(100);
        return n + (compact ? "" : before) + "=" + (compact ? "" : after) + v +
               (v[0] == '"' && _random.chance(100) ? "" : separator());
    }

    std::string open_block() {
        static const char* const opens[] = {" {", " {", "{", "\n{", " \t {", " /* c */ {", "\r\n{"};
        return (_random.chance(50) ? std::string() : name()) + _random.pick(opens) + separator();
    }

    std::string comment() {
        // Comments that hold the marks of statements.
        static const char* const comments[] = {"// line comment\n", "// \"q\" { } = ;\n", "//\n", "// tab\tand\rcr\n",
                                               // Block comments, one of them over two lines.
                                               "/* block */", "/* two\nlines */\n", "/**/", "/* a * b / c */\n",
                                               "/* \" */\n", "/***/ "};
        return _random.pick(comments);
    }

    std::string directive() {
        static const char* const directives[] = {"#define D1 7\n",         "#define D7 $(D1)\n",
                                                 "#define D8 $(U)\n",      "#define D9 $(eval )\n",
                                                 "#define D2 \"other\"\n", "#define D10 (a b)\n"};
        return std::string("\n") + _random.pick(directives);
    }

    // Forms that are no error but that only the character reader reads.
    std::string oddity() {
        // Empty names and values, and a value on the next line.
        static const char* const odd[] = {"= 5\n", "=5;", "{ = 1\n", ";;;\n", "\r", "\t\t", "a = ;\n", "e =\nf\n",
                                          "x:n=\t-12\n",
                                          // Marks inside names and values, and comments behind them.
                                          "a/b = 1\n", "a*b = 2\n", "s = \"x\r\ny\"\n", "w = [[x\r\ny]]\n",
                                          "k = x$(D1)\n", "n = 1 // c\n", "m = \"q\" // c\n"};
        return _random.pick(odd);
    }

    // Forms the readers report as an error.
    std::string error_form() {
        // Stray characters, and '}' with no block open.
        static const char* const errors[] = {
            "@\n", "!", "*", "[]\n", "\x01", "a b = 1\n", "a = [[x]]y\n", "}\n", "a }\n", "ab}",
            // Bad values.
            "a = = 1\n", "a = {\n", "a = +5\n", "a = b\"c\n", "a = [x]\n", "a:x = 1\n", "a:b = maybe\n", "a:n = 1e39\n",
            "a = 2147483648\n", "a = -99999999999\n", "a = \"9999999999\"\n",
            "a = 340282366920938463463374607431768211456.0\n",
            // Comment marks, and directives that are none.
            "a = 1*/\n", "a = \"x*/\"\n", "// a */ b\n", "a = b/c\n", "#undef X\n", "#define\n"};
        switch (_random.below(10)) {
        case 0: {
            // A name past the longest, in each statement form.
            const std::string n = word(64 + _random.below(7));
            return n + (_random.chance(300) ? " {\n" : _random.chance(500) ? " = 1\n" : " = \"q\"\n");
        }
        case 1:
            // A value past the longest, quoted or plain.
            return _random.chance(500) ? "s = \"" + word(1024 + _random.below(4)) + "\"" + separator()
                                       : "s = " + word(1024 + _random.below(4)) + separator();
        case 2:
            // A value past what the character reader holds: the rest of its line is left out.
            return "s = " + word(4094 + _random.below(8)) + " rest of the line\n";
        default:
            return _random.pick(errors);
        }
    }

    Random _random;
    u32 _fatal;
    std::vector<std::string> _names;
};

TEST(DataParserReaders, GeneratedDocumentsReadAlike) {
    Comparison compare;
    // From clean documents to ones that stop at an early error.
    const u32 fatal_rates[] = {0, 10, 30, 80};
    for (u64 seed = 1; seed <= 600; ++seed) {
        DocumentGenerator generator(seed, fatal_rates[seed % 4]);
        compare.expect_agreement(generator.pieces(16 + size_t(seed * 7919 % 4000)), "seed " + std::to_string(seed));
    }
}

TEST(DataParserReaders, LargeDocumentsReadAlikeAcrossChunks) {
    Comparison compare;
    for (u64 seed = 1001; seed <= 1010; ++seed) {
        DocumentGenerator generator(seed, 0);
        const std::string origin = "seed " + std::to_string(seed);
        const Reading r = compare.expect_agreement(generator.pieces(Chunk + size_t(seed * 7919 % (3 * Chunk))), origin);
        // Clean documents read to their end, past every chunk boundary.
        EXPECT_TRUE(r.ok) << origin << ": " << r.error;
    }
}

// The statement reader expects the names of a block at the same places in the next block of its
// depth; it must read whatever comes there instead as the character reader does.
TEST(DataParserReaders, RepeatedBlocksReadAlike) {
    Comparison compare;
    for (u64 seed = 2001; seed <= 2400; ++seed) {
        DocumentGenerator generator(seed, 0);
        compare.expect_agreement(generator.repeated_blocks(2 + u32(seed % 24)), "seed " + std::to_string(seed));
    }
}

// Every byte value inside plain and quoted values of several lengths (the character checks look at up to
// sixteen bytes at once), in a block and in the repeated block after it, where the expected statements
// are read.
TEST(DataParserReaders, EveryByteInValuesReadsAlike) {
    Comparison compare;
    for (int c = 0; c < 256; ++c) {
        const std::string b(1, char(c));
        for (const std::string& value : {"x" + b, "ab" + b + "cd", std::string(13, 'v') + b + "w", "1" + b + "5",
                                         "#FF88" + b + "0", "tr" + b + "e", "\"q" + b + "q\""}) {
            const std::string block = "e {\n    a = 1\n    v = " + value + "\n    z = 2\n}\n";
            compare.expect_agreement({block, block, block}, "byte " + std::to_string(c) + " in " + literal(value));
        }
    }
}

// Statements cut by the end of the input, and the first chunk's end at every byte of them.
TEST(DataParserReaders, StatementsCutAtTheWindowEnd) {
    Comparison compare;
    const std::string name63(63, 'n'), long_quoted(1023, 't');
    const std::string long_line = "p = \"" + std::string(1000, 'p') + "\"\n";
    const std::string tails[] = {
        // Values, whole and cut.
        "a = 1", "a = 12", "a = -", "a = 1;", "a = 1\n", "a = 1\r", std::string("a = 1\0", 6), "a = 1.5",
        "a = 123456789012.5", "a = 2147483648", "a = TRUE", "a = #FF8800", "a = #FF88", "a = #FF8800AA\n", "a = \"q\"",
        "a = \"q", "a = \"q\\", "a = \"q\\\"", "a = \"\\\"", "a = \"\"", "a = \"q\" b = 2", "a = \"x\r\"",
        std::string("a = \"x\0\"", 8), "a = [[w]]", "a = [[w]",
        // Statements without their value, and blocks.
        "a =", "a = ", "a", "ab", "= 1", "a\n=\n1", "a =\n\"q\"", "a {", "a{", "{", "}", "a }", "ab}", "a = 1}",
        "b { a = 1}", "b { a = \"x\"}",
        // Type suffixes, references and directives.
        "a:n = 5", "a:b = yes", "a:c = #123456", "a = $(D)", "a = x$", "a = $(eval 1+2)", "#define E 5",
        // Comment marks.
        "a = \"x*\"", "a = \"x*", "a = \"x*/\"", "a = 1 /", "a = 1 /*", "a = 1 //", "a = 1 */",
        // The longest names and values, and one character more.
        name63 + " = 1\n", name63 + "x = 1\n", name63 + " {\n", name63 + "x {\n", name63 + "x = \"q\"\n",
        "s = \"" + long_quoted + "\"\n", "s = \"" + long_quoted + "x\"\n", "s = " + long_quoted + "\n",
        "s = " + long_quoted + "x\n"};
    for (const std::string& tail : tails) {
        for (const std::string& head : {std::string(), std::string("#define D 5\nb {\n")}) {
            const std::string origin = "tail " + literal(tail.substr(0, 80)) + (head.empty() ? "" : " in a block");
            compare.expect_agreement({head + tail}, origin);
            for (size_t shift = 0; shift <= tail.size() + 1; ++shift) {
                // Of a long tail, its first and last bytes.
                if (tail.size() > 80 && shift == 16)
                    shift = tail.size() - 16;
                // Padding of statements, so that line numbers and the tree both see it; long ones, which
                // both readers take quickly.
                std::string padding = head;
                while (padding.size() + long_line.size() + 6 < Chunk - shift)
                    padding += long_line;
                while (padding.size() + 6 < Chunk - shift)
                    padding += "p = 1\n";
                padding.append(Chunk - shift - padding.size(), ' ');
                compare.expect_agreement({padding, tail}, origin + " at " + std::to_string(shift));
            }
        }
    }
}

} // namespace
