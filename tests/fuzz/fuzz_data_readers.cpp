// Fuzz target of the XML, binary and JSON configuration readers: the first byte picks the reader ('x',
// 'b', anything else JSON), the rest is the document. A read may fail; it must not crash, hang or touch
// memory it does not own. The XML and JSON readers must also read the document exactly as the readers
// they replaced (kept for the tests in ReaderReference.h): the same result, error text, log lines, tree
// (names, hashes, types, value bits) and stream position; XML both in its own chunks and in the
// smallest, JSON's json_parse with the same result, end and values. The binary reader must read it as
// the reader it replaced (BinaryReaderReference.h): the same result, error text and tree. Any difference
// is printed and stops the run.
#include "Core/base/Log.h"
#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/RegionAllocator.h"
#include "Core/str/StringUtil.h"

#include "tests/Core/da/DataTreeDump.h"
#include "tests/Core/da/ReaderDiffSupport.h"
#include "tests/Core/da/TextReaderTestSupport.h"

// After the readers' support: its test::reference must not hide the text readers' ::reference.
#include "tests/Core/da/BinaryReaderReference.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The log lines of the reading in progress.
std::string g_log;

class CapturedLog : public LogOutput {
public:
    static u32 type_id_of() {
        static const u32 id = StringUtil::hash("FuzzCapturedLog");
        return id;
    }
    static LogOutput* make() { return new CapturedLog; }

    bool open() override { return true; }
    bool close() override { return true; }
    void set_frame(u32) override {}
    void flush() override {}
    void write_raw(const char* text) override { add("raw", "", text); }
    void note(const char* channel, const char* text) override { add("note", channel, text); }
    void warning(const char* channel, const char* text) override { add("warning", channel, text); }
    void error(const char* channel, const char* text) override { add("error", channel, text); }
    void fatal(const char* channel, const char* text) override { add("fatal", channel, text); }

private:
    static void add(const char* kind, const char* channel, const char* text) {
        g_log += std::string(kind) + "|" + (channel ? channel : "") + "|" + text + "\n";
    }
};

struct Lines {
    void clear() { g_log.clear(); }
    std::string text() { return g_log; }
};

bool start() {
    Log::close_session();
    Log::set_level(4);
    Log::set_error_callstack(false);
    Log::set_warning_callstack(false);
    LogOutput::register_kind(CapturedLog::type_id_of(), &CapturedLog::make);
    LogOutput::create(CapturedLog::type_id_of());
    Log::enable_output(CapturedLog::type_id_of(), true);
    Log::open_session();
    return true;
}

[[noreturn]] void disagree(const char* what, const std::string& want, const std::string& got) {
    std::fprintf(stderr, "%s disagrees with its reference\n-- reference:\n%s\n-- reader:\n%s\n", what, want.c_str(),
                 got.c_str());
    __builtin_trap();
}

// json_parse's result, end and values as text.
void dump_value(const JsonValue& v, std::string& out) {
    char bits[32];
    switch (v.tag()) {
    case JSON_NUMBER:
        std::snprintf(bits, sizeof(bits), "%016llx", static_cast<unsigned long long>(v.bits()));
        out += bits;
        return;
    case JSON_STRING:
        out += test::literal(v.to_string());
        return;
    case JSON_ARRAY:
    case JSON_OBJECT:
        out += v.tag() == JSON_ARRAY ? "[" : "{";
        for (const JsonNode* n = v.to_node(); n; n = n->next) {
            if (n->key)
                out += test::literal(n->key) + ":";
            dump_value(n->value, out);
            out += ",";
        }
        out += v.tag() == JSON_ARRAY ? "]" : "}";
        return;
    default:
        out += std::to_string(v.tag());
    }
}

std::string parse_json(const uint8_t* data, size_t size, bool use_reference) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<RegionAllocator> region(RegionAllocator::create(4096, 4096));
    JsonValue v;
    char* end = nullptr;
    const i32 code = use_reference ? reference::json_parse(text.data(), &end, &v, region.get())
                                   : json_parse(text.data(), &end, &v, region.get());
    std::string out = std::to_string(code) + " at " + std::to_string(end - text.data()) + ": ";
    if (code == JSON_OK)
        dump_value(v, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = start();
    (void)started;
    if (size == 0)
        return 0;
    const i32 format = data[0] == 'x'   ? DataParser::formatXML
                       : data[0] == 'b' ? DataParser::formatBinary
                                        : DataParser::formatJSON;
    const uint8_t* doc = data + 1;
    const u32 n = u32(size - 1);
    if (format == DataParser::formatBinary) {
        DataParser parser;
        DataTree tree, reference;
        InMemStream in(doc, n), again(doc, n);
        const bool ok = parser.parse(&in, &tree, format);
        std::string error;
        const bool expected = test::reference::BinaryReader().parse(&again, &reference, error);
        for (u32 i = 0; i < tree.node_count(); ++i)
            tree.node(i)->find_attribute("a");
        std::string got = ok ? "ok\n" : std::string("failed: ") + parser.error_text() + "\n";
        std::string want = expected ? "ok\n" : "failed: " + error + "\n";
        if (tree.root() >= 0)
            test::dump_node_exact(tree.node(u32(tree.root())), 0, got);
        if (reference.root() >= 0)
            test::dump_node_exact(reference.node(u32(reference.root())), 0, want);
        if (got != want)
            disagree("the binary reader", want, got);
        return 0;
    }
    Lines log;
    const test::Reading want = test::read_document(true, format, doc, n, log);
    const test::Reading got = test::read_document(false, format, doc, n, log);
    if (!(got == want))
        disagree(format == DataParser::formatXML ? "the XML reader" : "the JSON reader", want.text(), got.text());
    if (format == DataParser::formatXML) {
        DataParserTestAccess::set_xml_chunk_size(1);
        const test::Reading small = test::read_document(false, format, doc, n, log);
        DataParserTestAccess::set_xml_chunk_size(0);
        if (!(small == want))
            disagree("the XML reader in its smallest chunks", want.text(), small.text());
    } else {
        const std::string a = parse_json(doc, n, true), b = parse_json(doc, n, false);
        if (a != b)
            disagree("json_parse", a, b);
    }
    return 0;
}
