// The loading part of start-up, pinned to one core: the application configuration read beside the
// executable (the program's own Kitewing01-app.tcb when the build put it there, else one compiled from
// the same text), the file system set up with a package archive, then 8 packages of 250 LZ4 records
// and 32 compiled configuration files (LZ4) read out of it, everything released again before the next
// iteration. The peer is the same bytes read from the files and decoded with the LZ4 library directly:
// what start-up costs without our loaders. The archive (about 20 MB) is written once into a temporary
// folder and read from the page cache.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Shell/g_ShellConfig.h"
#include "tools/package_builder.h"
#include "tools/tarc_writer.h"
#include "tools/tcb_writer.h"

#include "BenchMain.h"
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 Packages = 8;
constexpr u32 RecordsPerPackage = 250;
constexpr u32 PayloadBytes = 8192;
constexpr u32 Configs = 32;
const char* const AppConfig = "Kitewing01-app.tcb";

class StartupResource : public Resource {
public:
    explicit StartupResource(const char* name) : Resource(name) {}

protected:
    bool do_load(InStream& stream) override {
        ResourceHeader header;
        return header.read(stream) && stream.remaining() == header.payload_size;
    }
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};

std::string g_dir, g_app_dir;

std::string package_name(u32 i) {
    return "level_" + std::to_string(i);
}
std::string config_name(u32 i) {
    return "config/actor_" + std::to_string(i) + ".tcb";
}

std::vector<u8> file_bytes(const std::string& path) {
    std::vector<u8> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    u8 chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

bool write_bytes(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    return ok;
}

// A configuration of an actor: a few hundred nodes of typical settings.
std::vector<u8> actor_config(u32 seed) {
    std::string text = "actor {\n";
    for (u32 i = 0; i < 200; ++i)
        text += "    part_" + std::to_string(i) + " { mass = " + std::to_string(seed % 7 + i) +
                ".5; material = \"stone\"; visible = true; offset = " + std::to_string(i * 3) + " }\n";
    text += "}\n";
    DataParser parser;
    DataTree tree;
    InMemStream in(text.data(), u32(text.size()));
    std::vector<u8> out;
    std::string error;
    if (!parser.parse(&in, &tree, DataParser::formatText) || !tcb::write(tree, 4, out, error))
        std::fprintf(stderr, "bench_startup: no configuration (%s)\n", error.c_str());
    return out;
}

void prepare(const char* argv0) {
    char folder[] = "/tmp/bench_startup_XXXXXX";
    if (!mkdtemp(folder))
        return;
    g_dir = folder;
    // The program's configuration beside the benchmark when the build wrote it there.
    const std::string own = std::string(argv0).substr(0, std::string(argv0).rfind('/') + 1) + AppConfig;
    std::vector<u8> app = file_bytes(own);
    if (app.empty()) {
        const char* text = "config { file_system { archive { source_dir = \"\" } } application { } }\n";
        DataParser parser;
        DataTree tree;
        InMemStream in(text, u32(std::strlen(text)));
        std::string error;
        parser.parse(&in, &tree, DataParser::formatText);
        tcb::write(tree, 4, app, error);
    }
    g_app_dir = g_dir + "/bin";
    mkdir(g_app_dir.c_str(), 0755);
    write_bytes(g_app_dir + "/" + AppConfig, app);

    std::vector<tarc::Record> records;
    std::string error;
    for (u32 p = 0; p < Packages; ++p) {
        tp25::Package package;
        for (u32 i = 0; i < RecordsPerPackage; ++i) {
            std::string text;
            for (u32 line = 0; text.size() < PayloadBytes; ++line)
                text += "record " + std::to_string(i) + " line " + std::to_string((line * 7 + i + p) % 97) + ";\n";
            text.resize(PayloadBytes);
            package.add("StartupResource", package_name(p) + "/res_" + std::to_string(i), 1,
                        std::vector<u8>(text.begin(), text.end()), tp25::methodLZ4);
        }
        std::vector<u8> bytes;
        tp25::write(package, bytes, error);
        tarc::Record r;
        // Packages are stored in the archive (their records are compressed already).
        tarc::pack("packages/" + package_name(p) + ".tp25", bytes, tarc::MethodStored, r, error);
        records.push_back(std::move(r));
    }
    for (u32 c = 0; c < Configs; ++c) {
        tarc::Record r;
        tarc::pack(config_name(c), actor_config(c), tarc::MethodStored, r, error);
        records.push_back(std::move(r));
    }
    std::vector<u8> archive;
    if (!tarc::assemble(records, archive, error) || !write_bytes(g_dir + "/game.arc", archive)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        g_dir.clear();
    }
}

void bm_startup(benchmark::State& state) {
    if (g_dir.empty()) {
        state.SkipWithError("no data");
        return;
    }
    const std::string archive = g_dir + "/game.arc";
    ResourceCache cache;
    ResourcePoolT<StartupResource> pool("StartupResource");
    for (auto _ : state) {
        DataTree config;
        if (!shell::read_app_config(g_app_dir.c_str(), AppConfig, config)) {
            state.SkipWithError("no application configuration");
            break;
        }
        ArchiveFS* fs = new ArchiveFS();
        FileSystem* previous = FileSystem::set_slot(3, fs);
        fs->bind(archive.c_str(), "", ArchiveFS::DefaultBufferSize);
        cache.initialize();
        cache.search_paths().add("packages");
        cache.register_class(&pool);
        bool ok = true;
        for (u32 p = 0; p < Packages; ++p)
            ok = cache.load_package(package_name(p).c_str()) && ok;
        DataParser parser;
        parser.use_archive(true);
        DataTree tree;
        for (u32 c = 0; c < Configs; ++c)
            ok = parser.parse_file(config_name(c).c_str(), &tree) && ok;
        if (!ok || cache.package_count() != Packages) {
            state.SkipWithError("a package or configuration did not load");
            break;
        }
        state.PauseTiming();
        cache.uninitialize();
        delete FileSystem::set_slot(3, previous);
        state.ResumeTiming();
    }
}

// The same bytes: the configuration file and the archive read whole, every package record and every
// configuration payload decoded with the library.
void bm_startup_direct(benchmark::State& state) {
    if (g_dir.empty()) {
        state.SkipWithError("no data");
        return;
    }
    std::vector<u8> app, archive, out(1 << 20);
    auto read_into = [](const std::string& path, std::vector<u8>& bytes) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0)
            return false;
        bytes.resize(size_t(info.st_size));
        const bool ok = ::read(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        ::close(fd);
        return ok;
    };
    auto lz4 = [&](const u8* src, u32 stored, u32 size) {
        return LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(out.data()),
                                   int(stored), int(size)) == int(size);
    };
    u64 decoded = 0;
    for (auto _ : state) {
        if (!read_into(g_app_dir + "/" + AppConfig, app) || !read_into(g_dir + "/game.arc", archive)) {
            state.SkipWithError("cannot read");
            break;
        }
        if (streambytes::load_le32(app.data() + 4) == 4)
            decoded += lz4(app.data() + 16, streambytes::load_le32(app.data() + 8),
                           streambytes::load_le32(app.data() + 12));
        const u8* a = archive.data();
        const u8* entries = a + 16 + streambytes::load_le32(a + 4);
        const u32 count = streambytes::load_le32(entries - 4);
        const u8* blob = entries + 20 * u64(count) + 4;
        for (u32 e = 0; e < count; ++e) {
            const u8* entry = entries + 20 * u64(e);
            const u8* data = blob + streambytes::load_le32(entry + 4);
            if (std::memcmp(data, "TCB3", 4) == 0) {
                decoded += lz4(data + 16, streambytes::load_le32(data + 8), streambytes::load_le32(data + 12));
                continue;
            }
            const u8* p = data + 16 + streambytes::load_le32(data + 12);
            p += 8 + streambytes::load_le32(p);
            const u32 records = streambytes::load_le32(p);
            p += 4 + 16 * u64(records) + 4;
            for (u32 i = 0; i < records; ++i) {
                const u32 record_size = streambytes::load_le32(p);
                decoded += lz4(p + 20, record_size - 16, streambytes::load_le32(p + 16));
                p += 4 + u64(record_size);
            }
        }
    }
    benchmark::DoNotOptimize(decoded);
}

BENCHMARK(bm_startup)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_startup_direct)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_c_heap_memory();
    static const char* program = argv[0];
    const int result = bench::run(argc, argv, [] { prepare(program); });
    if (!g_dir.empty())
        std::system(("rm -rf '" + g_dir + "'").c_str());
    return result;
}
