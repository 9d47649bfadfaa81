// Throughput of the text configuration reader, in MB/s of input, against pugixml parsing an XML text
// of the same content and node count, in the same run, pinned to one core. Both texts are generated
// once (about 10 MB each); the parser, the tree and the XML document are reused across iterations,
// so memory released by one parse is reused by the next: the tree keeps its pools in the engine's
// heap, and the C library is told to keep what the XML document frees (by default it hands those
// pages back to the system after every parse and takes the first-touch faults again on the next,
// which would measure the page faults rather than the parser).
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include "BenchMain.h"
#include <pugixml.hpp>

#include <cstdio>
#include <malloc.h>
#include <string>

namespace {

constexpr size_t TargetBytes = 10u << 20;

struct Texts {
    std::string config, xml;
    u32 nodes = 0, attributes = 0;
};

// Entities with a nested child: numbers, booleans, colours, quoted and plain texts.
const Texts& texts() {
    static Texts t;
    if (!t.config.empty())
        return t;
    t.xml = "<?xml version=\"1.0\"?>\n<root>\n";
    char c[1024], x[1024];
    for (u32 i = 0; t.config.size() < TargetBytes; ++i) {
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
    const Texts& t = texts();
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
    state.counters["nodes"] = f64(t.nodes);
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
}

BENCHMARK(bm_config_text)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pugixml)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return bench::run(argc, argv);
}
