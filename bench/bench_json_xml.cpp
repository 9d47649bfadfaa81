// Throughput of the JSON reader against RapidJSON and of the XML reader against pugixml, in MB/s of
// input, on the same documents in the same run, pinned to one core. Each document (about 4 MB) is built
// once. Memory is kept on both sides: our readers fill a DataTree that is reused (cleared by each parse,
// its pools given back to the engine's heap, which keeps them), and the C library is told to keep what
// RapidJSON's and pugixml's documents free (by default it hands those pages back to the system after
// every parse and takes the first-touch faults again on the next, which would measure the page faults
// rather than the parsers). The JSON parse alone (json_parse, no tree, region allocator reused) is
// measured as well. RapidJSON parses into a fresh Document each iteration and, in the second form, into
// a pool over one reused buffer; pugixml reuses its document.
#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/RegionAllocator.h"

#include "BenchMain.h"
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t TargetBytes = 4u << 20;

struct Docs {
    std::string json, xml;
    // What the readers build of them, with the root.
    u32 json_nodes = 0, json_attributes = 0, xml_nodes = 0, xml_attributes = 0;
};

const Docs& docs() {
    static Docs d;
    if (!d.json.empty())
        return d;
    d.json = "{\"entities\": [\n";
    d.xml = "<?xml version=\"1.0\" ?>\n<root>\n";
    char j[1024], x[1024];
    for (u32 i = 0; d.json.size() < TargetBytes; ++i) {
        std::snprintf(j, sizeof(j),
                      "%s{\"name\": \"crate number %u\", \"pos\": [%u.25, -%u.5, 0], \"health\": %u, "
                      "\"visible\": true, \"material\": \"stone_%u\", \"child\": {\"mass\": 2.5, \"kind\": \"box\"}}\n",
                      i ? "," : "", i, i % 1000, i % 777, i % 100, i % 16);
        std::snprintf(x, sizeof(x),
                      "<entity name=\"crate number %u\" pos_x=\"%u.25\" pos_y=\"-%u.5\" health=\"%u\" "
                      "visible=\"true\" material=\"stone_%u\">\n"
                      "    <child mass=\"2.5\" kind=\"box\"/>\n"
                      "</entity>\n",
                      i, i % 1000, i % 777, i % 100, i % 16);
        d.json += j;
        d.xml += x;
        d.json_nodes += 3;
        d.json_attributes += 9;
        d.xml_nodes += 2;
        d.xml_attributes += 8;
    }
    d.json_nodes += 2;
    d.xml_nodes += 2;
    d.json += "]}\n";
    d.xml += "</root>\n";
    return d;
}

void bm_json_tree(benchmark::State& state) {
    const std::string& text = docs().json;
    DataParser parser;
    DataTree tree;
    for (auto _ : state) {
        InMemStream in(text.data(), u32(text.size()));
        if (!parser.parse(&in, &tree, DataParser::formatJSON)) {
            state.SkipWithError(parser.error_text());
            break;
        }
        benchmark::DoNotOptimize(tree.node_count());
    }
    if (tree.node_count() != docs().json_nodes || tree.attribute_count() != docs().json_attributes)
        state.SkipWithError("unexpected tree");
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

void bm_json_parse_only(benchmark::State& state) {
    const std::string& text = docs().json;
    std::string copy;
    std::unique_ptr<RegionAllocator> region(RegionAllocator::create(4096, 4096));
    for (auto _ : state) {
        copy = text;
        region->reset();
        JsonValue v;
        char* end = nullptr;
        if (json_parse(copy.data(), &end, &v, region.get()) != JSON_OK) {
            state.SkipWithError("json_parse failed");
            break;
        }
        benchmark::DoNotOptimize(v.bits());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

void bm_rapidjson(benchmark::State& state) {
    const std::string& text = docs().json;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) {
            state.SkipWithError("rapidjson failed");
            break;
        }
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

// RapidJSON with its memory reused: one pool over a buffer touched before timing, cleared per parse.
void bm_rapidjson_reused(benchmark::State& state) {
    const std::string& text = docs().json;
    std::vector<char> buffer(64u << 20, 1);
    rapidjson::MemoryPoolAllocator<> pool(buffer.data(), buffer.size());
    for (auto _ : state) {
        pool.Clear();
        rapidjson::Document doc(&pool);
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) {
            state.SkipWithError("rapidjson failed");
            break;
        }
        benchmark::DoNotOptimize(doc.IsObject());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

void bm_xml_tree(benchmark::State& state) {
    const std::string& text = docs().xml;
    DataParser parser;
    DataTree tree;
    for (auto _ : state) {
        InMemStream in(text.data(), u32(text.size()));
        if (!parser.parse(&in, &tree, DataParser::formatXML)) {
            state.SkipWithError(parser.error_text());
            break;
        }
        benchmark::DoNotOptimize(tree.node_count());
    }
    if (tree.node_count() != docs().xml_nodes || tree.attribute_count() != docs().xml_attributes)
        state.SkipWithError("unexpected tree");
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

void bm_pugixml(benchmark::State& state) {
    const std::string& text = docs().xml;
    pugi::xml_document doc;
    for (auto _ : state) {
        const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
        if (!r) {
            state.SkipWithError(r.description());
            break;
        }
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}

BENCHMARK(bm_json_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_json_parse_only)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_rapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_rapidjson_reused)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_xml_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pugixml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The C heap keeps freed memory, as bench_config_parse has it.
    bench::keep_c_heap_memory();
    return bench::run(argc, argv);
}
