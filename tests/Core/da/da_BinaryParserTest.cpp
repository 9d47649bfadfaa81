#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "tools/tcb_writer.h"

#include "BinaryReaderReference.h"
#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <liblzf/lzf.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The dump without source texts, which the binary form does not carry.
std::string dump_values(const DataTree::Node* n, int depth = 0) {
    std::string out;
    const std::string indent(size_t(depth) * 2, ' ');
    for (const DataTree::Attribute* a : n->attributes())
        out += indent + a->name() + ":" + test::dump_value(a) + "\n";
    for (const DataTree::Node* c : n->children())
        out += indent + c->name() + " {\n" + dump_values(c, depth + 1) + indent + "}\n";
    return out;
}

std::string dump_values(const DataTree& tree) {
    return tree.root() >= 0 ? dump_values(tree.node(u32(tree.root()))) : "";
}

std::vector<u8> compile(const DataTree& tree, u32 method) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(tcb::write(tree, method, bytes, error)) << error;
    return bytes;
}

struct Read {
    bool ok;
    std::string tree, error;
};

Read read(const std::vector<u8>& bytes, i32 format = DataParser::formatDetect) {
    DataParser parser;
    DataTree tree;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    const bool ok = parser.parse(&stream, &tree, format);
    return {ok, dump_values(tree), ok ? "" : parser.error_text()};
}

void put32(std::vector<u8>& o, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        o[at + size_t(i)] = u8(v >> (8 * i));
}

// Header, then a stored payload: name table {"a", "n"}, root with the given body.
std::vector<u8> stored_file(const std::vector<u8>& root) {
    std::vector<u8> f = {'T', 'C', 'B', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const u8 table[] = {8, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 'n', 0, 0, 0};
    f.insert(f.end(), table, table + sizeof(table));
    f.insert(f.end(), root.begin(), root.end());
    return f;
}

const char* const TextDocument = R"(
name = "Tarvos"
speed = 2.5
count = 12
enabled = true
wide = [[Grüße]]
config {
    module {
        InputSystem { enabled = false; name = "Tarvos" }
        Audio { volume = 0.75 }
    }
    empty { }
    dup = 1
    dup = 2
}
)";

} // namespace

TEST(BinaryReader, TextAndBinaryFormsGiveEqualTrees) {
    DataParser parser;
    DataTree text_tree;
    InMemStream text(TextDocument, u32(std::strlen(TextDocument)));
    ASSERT_TRUE(parser.parse(&text, &text_tree, DataParser::formatText)) << parser.error_text();
    const std::string expected = dump_values(text_tree);
    ASSERT_NE(expected.find("InputSystem"), std::string::npos);
    for (u32 method : {0u, 1u, 4u}) {
        const Read r = read(compile(text_tree, method));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.tree, expected) << method;
    }
}

TEST(BinaryReader, EveryValueType) {
    DataTree tree;
    tree.create_root();
    const i32 n = tree.add_node(0, "n");
    tree.add_attribute(u32(n), "num")->set_number(-1.25f);
    tree.add_attribute(u32(n), "bits")->set_number(3.0f, true);
    tree.add_attribute(u32(n), "flag")->set_bool(true);
    tree.add_attribute(u32(n), "text")->set_string(&tree, "hello");
    tree.add_attribute(u32(n), "color")->set_color(0x280A141E);
    tree.add_attribute(u32(n), "wide")->set_wstring(&tree, u"\u00e9t\u00e9");
    tree.add_attribute(u32(n), "date")->set_date(Date(0x89ABCDEF, 0x01234567));
    tree.add_attribute(u32(n), "span")->set_timespan(Timespan(5, 1));
    tree.add_attribute(u32(n), "none");
    const std::vector<u8> bytes = compile(tree, 0);
    const Read r = read(bytes);
    EXPECT_TRUE(r.ok) << r.error;
    // A binary float reads back as a number with the same bits.
    EXPECT_EQ(r.tree, "n {\n  num:n=-1.25\n  bits:n=3\n  flag:b=1\n  text:s=\"hello\"\n  color:c=280A141E\n"
                      "  wide:w=\"\\u00E9t\\u00E9\"\n  date:d=81985529216486895\n  span:t=4294967301\n  none:?\n}\n");
    // The colour travels as the bytes red, green, blue, alpha.
    const u8 rgba[] = {10, 20, 30, 40};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), rgba, rgba + 4), bytes.end());
}

TEST(BinaryReader, RecordLayout) {
    // Root (its name index 7 is ignored): attribute "a" of type 0, then "a" = number, one empty child "n".
    const std::vector<u8> root = {7,    0,    2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                  0xC0, 0x3F, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    Read r = read(stored_file(root));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tree, "a:?\na:n=1.5\nn {\n}\n");
    r = read({'A', 'B', 'C', 'D', 0, 0, 0, 0}, DataParser::formatBinary);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "invalid signature : expected TCB3 but got ABCD");
}

TEST(BinaryReader, DamagedFilesAreRefused) {
    test::LogSession log;
    test::AssertRecorder asserts;
    const std::vector<u8> good_root = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    ASSERT_TRUE(read(stored_file(good_root)).ok);
    struct Case {
        const char* what;
        std::vector<u8> root;
    };
    const Case cases[] = {
        {"huge attribute count", {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"huge child count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bad name index", {0, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {"bad string index", {0, 0, 1, 0, 0, 0, 3, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"over-long text", {0, 0, 1, 0, 0, 0, 5, 0, 0x00, 0x04, 0, 0, 0, 0, 0, 0}},
        {"text past the end", {0, 0, 1, 0, 0, 0, 5, 0, 0x10, 0, 0, 0, 'x', 0, 0, 0}},
        {"no child count", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Read r = read(stored_file(c.root));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find("damaged binary configuration"), std::string::npos) << c.what << ": " << r.error;
    }
    EXPECT_TRUE(asserts.fired("utf_sz<(sizeof(utf)/sizeof(utf[0]))"));

    // Deep nesting: each level one child, far beyond the bound.
    std::vector<u8> deep;
    for (int i = 0; i < 5000; ++i)
        deep.insert(deep.end(), {1, 0, 0, 0, 1, 0, 0, 0});
    deep.insert(deep.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    Read r = read(stored_file(deep));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested deeper"), std::string::npos) << r.error;

    // Every truncation of a real file fails cleanly (the header and name table included).
    DataParser parser;
    DataTree text_tree;
    InMemStream text(TextDocument, u32(std::strlen(TextDocument)));
    ASSERT_TRUE(parser.parse(&text, &text_tree, DataParser::formatText));
    for (u32 method : {0u, 4u}) {
        const std::vector<u8> full = compile(text_tree, method);
        for (size_t n = 4; n < full.size(); ++n)
            EXPECT_FALSE(read(std::vector<u8>(full.begin(), full.begin() + long(n))).ok) << method << " " << n;
    }
}

TEST(BinaryReader, CompressedBlocksMustDecodeToTheirStatedSize) {
    test::LogSession log;
    // The payload of a small file, packed by liblzf's own encoder.
    const std::vector<u8> stored = stored_file({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0});
    const std::vector<u8> payload(stored.begin() + 16, stored.end());
    std::vector<u8> packed(payload.size() + 64);
    packed.resize(lzf_compress(payload.data(), unsigned(payload.size()), packed.data(), unsigned(packed.size())));
    ASSERT_FALSE(packed.empty());
    auto file = [&](u32 method, u32 packed_size, u32 unpacked_size) {
        std::vector<u8> f(16 + packed.size());
        std::memcpy(f.data(), "TCB3", 4);
        std::copy(packed.begin(), packed.end(), f.begin() + 16);
        put32(f, 4, method);
        put32(f, 8, packed_size);
        put32(f, 12, unpacked_size);
        return f;
    };
    const u32 p = u32(packed.size()), u = u32(payload.size());
    EXPECT_EQ(read(file(1, p, u)).tree, "a:n=1\n");
    const std::pair<std::vector<u8>, const char*> bad[] = {
        {file(1, p, u + 8), "failed to decompress data\n"},               // the block is shorter than stated
        {file(1, p, u - 1), "failed to decompress data\n"},               // longer than stated
        {file(2, p, u), "failed to decompress data\n"},                   // unknown method
        {file(1, p + 1, u), "damaged binary configuration: packed size"}, // more than the file holds
        {file(1, p, 0xFFFFFFF0u), "damaged binary configuration: unpacked size"},
        // more than LZF can decode from the packed bytes (264 from every 3), nothing allocated for it
        {file(1, p, (p + 2) / 3 * 264 + 1), "damaged binary configuration: unpacked size"},
    };
    for (const auto& [bytes, error] : bad) {
        const Read r = read(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind(error, 0), 0u) << r.error;
    }
}

TEST(BinaryReader, FailureBeforeTheTreeLeavesItUntouched) {
    DataParser parser;
    DataTree tree;
    tree.create_root();
    tree.add_attribute(0, "keep")->set_number(1);
    const std::vector<u8> bad = {'T', 'C', 'B', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    test::LogSession log;
    InMemStream stream(bad.data(), u32(bad.size()));
    EXPECT_FALSE(parser.parse(&stream, &tree));
    EXPECT_EQ(std::string(parser.error_text()), "failed to read name-table");
    EXPECT_EQ(dump_values(tree), "keep:n=1\n");
}

namespace {

// Every node and attribute with its exact value bits (texts in full), in tree order.
std::string dump_exact(const DataTree& tree) {
    std::string out;
    char text[64];
    for (u32 id = 0; id < tree.node_count(); ++id) {
        const DataTree::Node* n = tree.node(id);
        std::snprintf(text, sizeof(text), "node %d parent-children %u:", n->id(), n->children().count());
        out += text + std::string(n->name()) + "\n";
        for (const DataTree::Attribute* a : n->attributes()) {
            // Texts are compared as texts: their value word is where they lie.
            const bool text_value = a->type() == DataTree::typeString || a->type() == DataTree::typeUTF16String;
            std::snprintf(text, sizeof(text), " %d %08X %08X", a->type(), a->name_hash(),
                          text_value ? 0u : a->value_bits());
            out += std::string("  ") + a->name() + text;
            if (a->type() == DataTree::typeString)
                out += " \"" + std::string(a->get_string()) + "\"";
            if (a->type() == DataTree::typeUTF16String)
                for (const char16_t* w = a->get_wstring(); *w; ++w)
                    out += " " + std::to_string(u32(*w));
            if (a->type() == DataTree::typeDate || a->type() == DataTree::typeTimespan)
                out += " " + std::to_string(a->get_date().high());
            out += "\n";
        }
    }
    return out;
}

// Reads bytes with DataParser's binary reader and with the reference reader, into trees that hold a root
// beforehand: both succeed or fail alike, with the same error text, and leave the same tree. Whether ours
// succeeded.
bool read_alike(const std::vector<u8>& bytes, const std::string& at) {
    DataParser parser;
    DataTree ours, theirs;
    ours.create_root();
    theirs.create_root();
    InMemStream a(bytes.data(), u32(bytes.size())), b(bytes.data(), u32(bytes.size()));
    const bool ok = parser.parse(&a, &ours, DataParser::formatBinary);
    std::string error;
    const bool expected = test::reference::BinaryReader().parse(&b, &theirs, error);
    EXPECT_EQ(ok, expected) << at;
    EXPECT_EQ(ok ? std::string() : std::string(parser.error_text()), ok ? std::string() : error) << at;
    EXPECT_EQ(dump_exact(ours), dump_exact(theirs)) << at;
    return ok;
}

// A random tree: a few hundred nodes of every value type, names drawn from a small set so that they
// repeat, texts of several lengths (UTF-16 ones up to the limit).
void random_tree(std::mt19937& rng, DataTree& tree) {
    tree.clear();
    tree.create_root();
    const char* const names[] = {"a", "pos", "entity", "name", "x", "material_name_that_is_long", "", "Ünï"};
    auto pick = [&](u32 n) { return u32(rng() % n); };
    const u32 nodes = 1 + pick(300);
    for (u32 i = 0; i < nodes; ++i) {
        const u32 parent = pick(tree.node_count());
        const i32 id = i == 0 ? 0 : tree.add_node(parent, names[pick(8)]);
        const u32 attributes = pick(6);
        for (u32 k = 0; k < attributes; ++k) {
            DataTree::Attribute* a = tree.add_attribute(u32(id), names[pick(8)]);
            std::string t(pick(40), char('a' + pick(26)));
            switch (pick(9)) {
            case 0: {
                const u32 bits = rng();
                f32 f;
                std::memcpy(&f, &bits, sizeof(f));
                a->set_number(f, pick(2) == 0);
                break;
            }
            case 1:
                a->set_bool(pick(2) == 0);
                break;
            case 2:
                a->set_string(&tree, pick(3) == 0 ? names[pick(8)] : t.c_str());
                break;
            case 3:
                a->set_color(rng());
                break;
            case 4: {
                std::u16string w(pick(3) == 0 ? 341 : pick(20), u'\u00e9');
                a->set_wstring(&tree, w.c_str());
                break;
            }
            case 5:
                a->set_date(Date(rng(), rng()));
                break;
            case 6:
                a->set_timespan(Timespan(rng(), rng()));
                break;
            default:
                break; // no value
            }
        }
    }
}

} // namespace

// The reader against the reference reader (the one before names were pooled) on generated documents,
// whole, cut short and with damaged bytes: the same result, error text and tree.
TEST(BinaryReader, AgreesWithTheReferenceReaderOnGeneratedDocuments) {
    test::LogSession log;
    test::AssertRecorder asserts;
    std::mt19937 rng(31);
    DataTree source;
    u32 compared = 0, failed = 0;
    for (int doc = 0; doc < 60; ++doc) {
        random_tree(rng, source);
        const u32 method = doc % 3 == 0 ? 0u : doc % 3 == 1 ? 4u : 1u;
        const std::vector<u8> full = compile(source, method);
        std::vector<std::vector<u8>> variants = {full};
        for (int k = 0; k < 12; ++k) {
            std::vector<u8> cut(full.begin(), full.begin() + long(rng() % full.size()));
            variants.push_back(cut);
            std::vector<u8> flipped = full;
            for (int f = 0; f < 3; ++f)
                flipped[16 + rng() % (flipped.size() - 16)] ^= u8(1u << (rng() % 8));
            variants.push_back(flipped);
        }
        for (const std::vector<u8>& bytes : variants) {
            const bool ok = read_alike(bytes, "document " + std::to_string(doc));
            ASSERT_FALSE(::testing::Test::HasFailure());
            ++compared;
            failed += ok ? 0 : 1;
        }
    }
    // Both kinds of outcome were compared.
    EXPECT_GT(failed, 100u);
    EXPECT_GT(compared - failed, 60u);
}

// A stored document cut after every byte: records of every value type end at every distance from the
// cut, so each is read either whole or refused as cut short, never past the end; the reader and the
// reference reader agree on every prefix.
TEST(BinaryReader, EveryPrefixAgreesWithTheReferenceReader) {
    test::LogSession log;
    test::AssertRecorder asserts;
    DataTree tree;
    tree.create_root();
    for (int k = 0; k < 3; ++k) {
        const u32 n = u32(tree.add_node(0, k == 1 ? "m" : "n"));
        tree.add_attribute(n, "date")->set_date(Date(0x89ABCDEF, 0x01234567 + k));
        tree.add_attribute(n, "num")->set_number(-1.25f * f32(k));
        tree.add_attribute(n, "text")->set_string(&tree, k == 2 ? "hello" : "x");
        tree.add_attribute(n, "wide")->set_wstring(&tree, u"\u00e9t\u00e9");
        tree.add_attribute(n, "none");
        tree.add_attribute(n, "flag")->set_bool(k != 1);
        tree.add_attribute(n, "color")->set_color(0x280A141E);
        tree.add_attribute(n, "span")->set_timespan(Timespan(5, u32(k)));
        if (k == 1)
            tree.add_node(n, "leaf");
    }
    const std::vector<u8> full = compile(tree, 0);
    for (size_t size = 0; size <= full.size(); ++size) {
        const std::vector<u8> bytes(full.begin(), full.begin() + long(size));
        const bool ok = read_alike(bytes, "prefix of " + std::to_string(size) + " bytes");
        ASSERT_FALSE(::testing::Test::HasFailure());
        EXPECT_EQ(ok, size == full.size()) << size;
    }
}

namespace {

// A stored file of the name area as given (its byte size and name count in the header as given too)
// and a root whose attributes and children name every index below uses, as attribute names and as
// string values.
std::vector<u8> table_file(const std::vector<u8>& area, u32 bytes, u32 count, u32 uses) {
    std::vector<u8> f = {'T', 'C', 'B', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](u32 v, int width) {
        for (int i = 0; i < width; ++i)
            f.push_back(u8(v >> (8 * i)));
    };
    put(bytes, 4);
    put(count, 4);
    f.insert(f.end(), area.begin(), area.end());
    put(0, 2);
    put(uses, 2);
    for (u32 i = 0; i < uses; ++i) {
        put(i, 2);
        put(DataTree::typeString, 2);
        put(uses - 1 - i, 4);
    }
    put(uses, 4);
    for (u32 i = 0; i < uses; ++i) {
        put(i, 2);
        put(0, 2);
        put(0, 4);
    }
    return f;
}

} // namespace

// Name tables of names of every length up to a few words, their padding zero or not, and tables whose
// sizes or counts disagree with their names: the reader and the reference reader agree.
TEST(BinaryReader, NameTablesOfEveryShapeAgreeWithTheReferenceReader) {
    test::LogSession log;
    std::mt19937 rng(5);
    u32 sound = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<u8> area;
        const u32 count = 1 + rng() % 12;
        const u8 pad = round % 2 ? u8(1 + rng() % 255) : 0;
        for (u32 i = 0; i < count; ++i) {
            const u32 length = rng() % 14;
            for (u32 k = 0; k < length; ++k)
                area.push_back(u8('a' + rng() % 26));
            area.push_back(0);
            while (area.size() % 4)
                area.push_back(pad);
        }
        u32 bytes = u32(area.size()), stated = count;
        switch (round % 7) {
        case 1: // a name that runs to the end of the area without its terminator
            area.back() = 'z';
            if (area[area.size() - 2] == 0)
                area[area.size() - 2] = 'y';
            break;
        case 2:
            bytes -= 1 + rng() % 3;
            break;
        case 3:
            area.insert(area.end(), {u8(rng() % 2 ? 0 : 'q'), 'r', 's', u8(rng() % 2 ? 0 : 't')});
            bytes += 4;
            break;
        case 4:
            stated += rng() % 2 ? 1 : u32(-1);
            break;
        case 5: { // a few bytes past the last name's word
            const u32 extra = 1 + rng() % 3;
            area.insert(area.end(), extra, u8(rng() % 2 ? 0 : 'e'));
            bytes += extra;
            break;
        }
        default:
            break;
        }
        const std::vector<u8> file = table_file(area, bytes, stated, stated < count ? stated : count);
        const bool ok = read_alike(file, "round " + std::to_string(round));
        ASSERT_FALSE(::testing::Test::HasFailure());
        (ok ? sound : refused) += 1;
    }
    EXPECT_GT(sound, 80u);
    EXPECT_GT(refused, 80u);
}
