// The archive file system with 100 and 10,000 entries, pinned to one core: mounting (ArchiveFS::bind of
// the file) against reading its entry table (the file opened on the disk file system, its name table read
// and its entries decoded, which any mount must do); mounting and opening one entry, which makes the
// look-up index; and opening and closing entries in a random order (the paths asked for read one after
// another).
// The archives (4 KiB of data per entry, stored) are written once into a temporary folder and read from
// the page cache; the open rows reuse one bound file system, so opening is compared across the sizes.
#include "Core/io/NameTable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_Stream.h"
#include "tools/tarc_writer.h"

#include "BenchMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 EntryBytes = 4096;

std::string g_dir;

std::string entry_name(u32 i) {
    char name[64];
    std::snprintf(name, sizeof(name), "levels/level_%02u/meshes/Mesh_%05u.msh", i % 37, i);
    return name;
}

std::string archive_path(u32 entries) {
    return g_dir + "/data_" + std::to_string(entries) + ".arc";
}

void write_archive(u32 entries) {
    std::vector<tarc::File> files;
    for (u32 i = 0; i < entries; ++i) {
        tarc::File f{entry_name(i), std::vector<u8>(EntryBytes, u8(i))};
        files.push_back(std::move(f));
    }
    std::vector<u8> bytes;
    std::string error;
    if (!tarc::write(files, tarc::MethodStored, bytes, error)) {
        std::fprintf(stderr, "bench_archive: %s\n", error.c_str());
        return;
    }
    FILE* f = std::fopen(archive_path(entries).c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void prepare() {
    char folder[] = "/tmp/bench_archive_XXXXXX";
    if (!mkdtemp(folder))
        return;
    g_dir = folder;
    write_archive(100);
    write_archive(10000);
}

void bm_archive_mount(benchmark::State& state) {
    const std::string path = archive_path(u32(state.range(0)));
    for (auto _ : state) {
        ArchiveFS fs;
        fs.bind(path.c_str(), "", ArchiveFS::DefaultBufferSize);
        if (!fs.is_bound()) {
            state.SkipWithError("not bound");
            break;
        }
        benchmark::DoNotOptimize(fs.entry_count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first open makes the look-up index, so its cost shows here rather than in the mount.
void bm_archive_mount_first_open(benchmark::State& state) {
    const std::string path = archive_path(u32(state.range(0)));
    const std::string name = entry_name(u32(state.range(0)) / 2);
    for (auto _ : state) {
        ArchiveFS fs;
        fs.bind(path.c_str(), "", ArchiveFS::DefaultBufferSize);
        InStream* s = fs.open_input(name.c_str());
        if (!s) {
            state.SkipWithError("entry did not open");
            break;
        }
        benchmark::DoNotOptimize(s->size());
        fs.close(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What every mount reads: the signature, the name table and the entries, through the disk file system.
void bm_read_entry_table(benchmark::State& state) {
    const std::string path = archive_path(u32(state.range(0)));
    FileSystem* disk = FileSystem::Instance(0);
    struct Entry {
        u32 name, offset, size, stored, method;
    };
    std::vector<Entry> entries;
    for (auto _ : state) {
        InStream* in = disk->open_input(path.c_str());
        char signature[4];
        NameTable names(MemoryManager::string_allocator());
        if (!in || in->read(4, signature) != 4 || !names.read(*in)) {
            state.SkipWithError("cannot read the archive");
            break;
        }
        const u32 count = in->read_uint32_ordered();
        entries.resize(count);
        const u8* table = in->peek(count * 20);
        for (u32 i = 0; table && i < count; ++i) {
            const u8* p = table + 20 * i;
            entries[i] = Entry{streambytes::load_le32(p), streambytes::load_le32(p + 4), streambytes::load_le32(p + 8),
                               streambytes::load_le32(p + 12), streambytes::load_le32(p + 16)};
        }
        benchmark::DoNotOptimize(entries.data());
        disk->close(in);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bm_archive_open(benchmark::State& state) {
    const u32 count = u32(state.range(0));
    ArchiveFS fs;
    fs.bind(archive_path(count).c_str(), "", ArchiveFS::DefaultBufferSize);
    std::vector<std::string> names;
    for (u32 i = 0; i < count; ++i)
        names.push_back(entry_name(i));
    std::shuffle(names.begin(), names.end(), std::mt19937(5));
    // The paths lie one after another in the order they are asked for, so that reading them costs the
    // caller the same at both sizes: what differs is the archive's own work.
    std::string paths;
    std::vector<size_t> starts;
    for (const std::string& name : names) {
        starts.push_back(paths.size());
        paths += name;
        paths += '\0';
    }
    size_t next = 0;
    u64 bytes = 0;
    for (auto _ : state) {
        InStream* s = fs.open_input(paths.c_str() + starts[next]);
        if (!s) {
            state.SkipWithError("entry did not open");
            break;
        }
        bytes += s->size();
        fs.close(s);
        next = next + 1 == starts.size() ? 0 : next + 1;
    }
    benchmark::DoNotOptimize(bytes);
}

BENCHMARK(bm_archive_mount)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(10000);
BENCHMARK(bm_archive_mount_first_open)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(10000);
BENCHMARK(bm_read_entry_table)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(10000);
BENCHMARK(bm_archive_open)->Arg(100)->Arg(10000);

} // namespace

int main(int argc, char** argv) {
    const int result = bench::run(argc, argv, prepare);
    if (!g_dir.empty())
        std::system(("rm -rf '" + g_dir + "'").c_str());
    return result;
}
