// Fuzz target of the text reader's two ways of reading statements: every input is read with the
// statement reader and with the character reader alone, each in place and in chunks. All four readings
// must give the same tree (names, hashes, types and values), the same result and error text and the
// same log lines; any difference is printed and stops the run.
#include "Core/base/Log.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"

#include "tests/Core/da/DataTreeDump.h"
#include "tests/Core/da/TextReaderTestSupport.h"

#include <cstdint>
#include <cstdio>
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

// Includes find no file: the readers are compared on the input alone.
class NoFiles : public DataFileSource {
public:
    bool exists(const char*) override { return false; }
    InStream* open(const char*) override { return nullptr; }
    void close(InStream* stream) override { delete stream; }
};

std::string read(const uint8_t* data, size_t size, bool statements, bool chunked) {
    g_log.clear();
    DataParser parser;
    DataTree tree;
    const bool ok = test::parse_text(parser, tree, data, u32(size), statements, chunked);
    std::string out = std::string(ok ? "ok\n" : "failed\n") + parser.error_text() + "--\n" + g_log + "--\n";
    if (tree.root() >= 0)
        test::dump_node_exact(tree.node(u32(tree.root())), 0, out);
    return out;
}

bool start() {
    static NoFiles files;
    DataFileSource::set_instance(DataFileSource::DiskSlot, &files);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = start();
    (void)started;
    const std::string reference = read(data, size, false, false);
    const struct {
        bool statements, chunked;
        const char* label;
    } ways[] = {{true, false, "statement reader, in place"},
                {false, true, "character reader, chunked"},
                {true, true, "statement reader, chunked"}};
    for (const auto& way : ways) {
        const std::string reading = read(data, size, way.statements, way.chunked);
        if (reading != reference) {
            std::fprintf(stderr,
                         "the %s disagrees with the character reader, in place\n-- reference:\n%s\n-- %s:\n%s\n",
                         way.label, reference.c_str(), way.label, reading.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
