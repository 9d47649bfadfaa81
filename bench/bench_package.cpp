// Loading a compiled package of 2,000 LZ4 records through the resource cache against reading the same
// file and decoding every record with the LZ4 library directly, in the same run, pinned to one core.
// The package (about 8 KiB of text per record) is written once into a temporary folder; both sides read
// the file from the page cache. The cache, its pool and its decompression buffer are reused across
// iterations (the package is unloaded between them, outside the timing); the direct decode reads the
// file into one reused buffer and decodes each record into another. The resource class only checks its
// header, so the cache's own cost is what the two rows differ by. A third row decodes the same way from
// a fresh read-only mapping of the file (made with its pages), the way archives are opened, which
// shows what reading files into reused buffers saves.
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "tools/package_builder.h"

#include "BenchMain.h"
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 Records = 2000;
constexpr u32 PayloadBytes = 8192;

class BenchResource : public Resource {
public:
    explicit BenchResource(const char* name) : Resource(name) {}

protected:
    bool do_load(InStream& stream) override {
        ResourceHeader header;
        return header.read(stream) && stream.remaining() == header.payload_size;
    }
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};

std::string g_dir;
std::string g_file;

void prepare() {
    char folder[] = "/tmp/bench_package_XXXXXX";
    if (!mkdtemp(folder))
        return;
    g_dir = folder;
    tp25::Package package;
    for (u32 i = 0; i < Records; ++i) {
        std::string text;
        for (u32 line = 0; text.size() < PayloadBytes; ++line)
            text += "record " + std::to_string(i) + " line " + std::to_string((line * 7 + i) % 97) + " of text;\n";
        text.resize(PayloadBytes);
        package.add("BenchResource", "res/" + std::to_string(i), 1, std::vector<u8>(text.begin(), text.end()),
                    tp25::methodLZ4);
    }
    std::string error;
    g_file = g_dir + "/level.tp25";
    if (!tp25::write_file(package, g_file, error)) {
        std::fprintf(stderr, "bench_package: %s\n", error.c_str());
        g_file.clear();
    }
}

void cleanup() {
    if (!g_dir.empty())
        std::system(("rm -rf '" + g_dir + "'").c_str());
}

void bm_package_load(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no package");
        return;
    }
    ResourceCache cache;
    cache.initialize();
    cache.search_paths().add(g_dir.c_str());
    ResourcePoolT<BenchResource> pool("BenchResource");
    cache.register_class(&pool);
    for (auto _ : state) {
        if (!cache.load_package("level")) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        cache.unload_package("level");
        state.ResumeTiming();
    }
    cache.unregister_class(&pool);
    cache.uninitialize();
    state.SetItemsProcessed(state.iterations() * Records);
}

// Every record of the data section of the package's bytes decoded into out; false when one fails.
bool decode_records(const u8* p, std::vector<u8>& out, u64& checksum) {
    const u32 refs = streambytes::load_le32(p + 12);
    p += 16 + refs;
    p += 8 + streambytes::load_le32(p); // name table
    const u32 count = streambytes::load_le32(p);
    p += 4 + 16 * u64(count) + 4; // resource table, data size
    for (u32 i = 0; i < count; ++i) {
        const u32 record_size = streambytes::load_le32(p);
        const u32 payload = streambytes::load_le32(p + 16);
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(p + 20), reinterpret_cast<char*>(out.data()),
                                          int(record_size - 16), int(payload));
        if (n != int(payload))
            return false;
        checksum += out[0];
        p += 4 + u64(record_size);
    }
    return true;
}

// The file's bytes into a reused buffer, then every record of the data section decoded.
void bm_direct_lz4(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no package");
        return;
    }
    std::vector<u8> file, out(PayloadBytes);
    u64 checksum = 0;
    for (auto _ : state) {
        if (!bench::read_whole_file(g_file.c_str(), file)) {
            state.SkipWithError("cannot read the package");
            break;
        }
        if (!decode_records(file.data(), out, checksum)) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * Records);
}

// The same from a fresh read-only mapping of the file each time.
void bm_direct_lz4_mapped(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no package");
        return;
    }
    std::vector<u8> out(PayloadBytes);
    u64 checksum = 0;
    for (auto _ : state) {
        const int fd = ::open(g_file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        void* view = MAP_FAILED;
        if (fd >= 0 && fstat(fd, &info) == 0)
            view = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (fd >= 0)
            ::close(fd);
        if (view == MAP_FAILED) {
            state.SkipWithError("cannot map the package");
            break;
        }
        const bool decoded = decode_records(static_cast<const u8*>(view), out, checksum);
        munmap(view, size_t(info.st_size));
        if (!decoded) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * Records);
}

BENCHMARK(bm_package_load)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_direct_lz4)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_direct_lz4_mapped)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_c_heap_memory();
    const int result = bench::run(argc, argv, prepare);
    cleanup();
    return result;
}
