// Throughput of the text configuration reader, in MB/s of input, against pugixml parsing an XML text
// of the same content and node count, in the same run, pinned to one core. Both texts are generated
// once (about 10 MB each); the parser, the tree and the XML document are reused across iterations,
// so memory released by one parse is reused by the next: the tree keeps its pools in the engine's
// heap, and the C library keeps what the XML document frees (bench::keep_c_heap_memory).
//
// The binary reader reads the same tree from its compiled form ("TCB3", stored and LZ4), written once
// from the parsed text of the first 30,000 entities (about 6 MB of text; the compiled form holds at most
// 65,535 distinct names). bm_config_text/1 parses that text; the binary rows count the same text bytes
// per read, so their time against bm_config_text/1 is the binary reader's speed-up over the text.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "tools/tcb_writer.h"

#include "BenchMain.h"
#include <pugixml.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t TargetBytes = 10u << 20;
// The compiled form holds at most 65,535 distinct names and texts, two of them per entity.
constexpr u32 CompiledEntities = 30000;

struct Texts {
    std::string config, xml;
    u32 nodes = 0, attributes = 0;
};

// Entities with a nested child: numbers, booleans, colours, quoted and plain texts; about 10 MB, or the
// first max_entities of them.
const Texts& texts(u32 max_entities = 0xFFFFFFFFu) {
    static Texts all, few;
    Texts& t = max_entities == 0xFFFFFFFFu ? all : few;
    if (!t.config.empty())
        return t;
    t.xml = "<?xml version=\"1.0\"?>\n<root>\n";
    char c[1024], x[1024];
    for (u32 i = 0; t.config.size() < TargetBytes && i < max_entities; ++i) {
        std::snprintf(c, sizeof(c),
                      "entity_%06u {\n"
                      "    name = \"crate number %u\"\n"
                      "    pos_x = %u.25\n"
                      "    pos_y = -%u.5\n"
                      "    health = %u\n"
                      "    visible = true\n"
                      "    color = #FF88%02X\n"
                      "    material = stone_%u\n"
                      "    child { mass = 2.5; kind = box }\n"
                      "}\n",
                      i, i, i % 1000, i % 777, i % 100, i % 256, i % 16);
        std::snprintf(x, sizeof(x),
                      "<entity_%06u name=\"crate number %u\" pos_x=\"%u.25\" pos_y=\"-%u.5\" health=\"%u\" "
                      "visible=\"true\" color=\"#FF88%02X\" material=\"stone_%u\">\n"
                      "    <child mass=\"2.5\" kind=\"box\"/>\n"
                      "</entity_%06u>\n",
                      i, i, i % 1000, i % 777, i % 100, i % 256, i % 16, i);
        t.config += c;
        t.xml += x;
        t.nodes += 2;
        t.attributes += 9;
    }
    t.xml += "</root>\n";
    return t;
}

void bm_config_text(benchmark::State& state) {
    const Texts& t = texts(state.range(0) ? CompiledEntities : 0xFFFFFFFFu);
    DataParser parser;
    DataTree tree;
    for (auto _ : state) {
        InMemStream in(t.config.data(), u32(t.config.size()));
        if (!parser.parse(&in, &tree, DataParser::formatText)) {
            state.SkipWithError(parser.error_text());
            break;
        }
        benchmark::DoNotOptimize(tree.node_count());
    }
    if (tree.node_count() != t.nodes + 1 || tree.attribute_count() != t.attributes)
        state.SkipWithError("unexpected tree");
    state.SetBytesProcessed(i64(state.iterations()) * i64(t.config.size()));
    // Every case reports the same counters, as the CSV output needs: the nodes, and the bytes of the file read.
    state.counters["nodes"] = f64(t.nodes);
    state.counters["file_bytes"] = f64(t.config.size());
}

void bm_pugixml(benchmark::State& state) {
    const Texts& t = texts();
    pugi::xml_document doc;
    for (auto _ : state) {
        const pugi::xml_parse_result r = doc.load_buffer(t.xml.data(), t.xml.size());
        if (!r) {
            state.SkipWithError(r.description());
            break;
        }
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(t.xml.size()));
    state.counters["nodes"] = f64(t.nodes);
    state.counters["file_bytes"] = f64(t.xml.size());
}

// The compiled form of the text's tree under the method, written once.
const std::vector<u8>& compiled(u32 method) {
    static std::vector<u8> files[5];
    std::vector<u8>& file = files[method % 5];
    if (!file.empty())
        return file;
    const Texts& t = texts(CompiledEntities);
    DataParser parser;
    DataTree tree;
    InMemStream in(t.config.data(), u32(t.config.size()));
    std::string error;
    if (!parser.parse(&in, &tree, DataParser::formatText) || !tcb::write(tree, method, file, error))
        std::fprintf(stderr, "bench_config_parse: no compiled form (%s)\n", error.c_str());
    return file;
}

void bm_config_binary(benchmark::State& state) {
    const Texts& t = texts(CompiledEntities);
    const std::vector<u8>& file = compiled(u32(state.range(0)));
    DataParser parser;
    DataTree tree;
    for (auto _ : state) {
        InMemStream in(file.data(), u32(file.size()));
        if (!parser.parse(&in, &tree, DataParser::formatBinary)) {
            state.SkipWithError(parser.error_text());
            break;
        }
        benchmark::DoNotOptimize(tree.node_count());
    }
    if (tree.node_count() != t.nodes + 1 || tree.attribute_count() != t.attributes)
        state.SkipWithError("unexpected tree");
    state.SetBytesProcessed(i64(state.iterations()) * i64(t.config.size()));
    state.counters["nodes"] = f64(t.nodes);
    state.counters["file_bytes"] = f64(file.size());
    state.SetLabel(state.range(0) ? "LZ4" : "stored");
}

BENCHMARK(bm_config_text)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(bm_config_binary)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(4);
BENCHMARK(bm_pugixml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_c_heap_memory();
    return bench::run(argc, argv, [] {
        compiled(0);
        compiled(4);
    });
}
