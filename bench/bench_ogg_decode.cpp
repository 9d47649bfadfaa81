// Decoding a 60 s stereo Ogg Vorbis file at 44.1 kHz through OggStream::fill, block by block over an
// engine memory stream, against driving ov_read directly on the same bytes with plain memory callbacks,
// in the same run, pinned to one core. sox and oggenc write the file once (a sweep over a second tone)
// into a temporary folder. Each iteration opens the file and decodes it to its end into one 64 KiB
// block, as the music worker does; the counter "core_share" is the time of one iteration over the
// file's 60 s, the share of a core one playing stream takes.
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_OggStream.h"

#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>
#include <vorbis/vorbisfile.h>

namespace {

constexpr u32 Block = 65536;
constexpr double FileSeconds = 60.0;

std::vector<u8> g_file;

void prepare() {
    char folder[] = "/tmp/bench_ogg_XXXXXX";
    if (!mkdtemp(folder))
        return;
    const std::string dir = folder;
    const std::string command = "sox -q -r 44100 -c 2 -n -b 16 '" + dir +
                                "/music.wav' synth 60 sine 200-4000 sine 330 gain -n -3 && oggenc -Q -o '" + dir +
                                "/music.ogg' '" + dir + "/music.wav'";
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(dir + "/music.ogg", std::ios::binary);
        g_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The direct peer's data source: the bytes and a position.
struct Memory {
    const u8* data;
    size_t size;
    size_t position;
};

size_t memory_read(void* dst, size_t size, size_t count, void* source) {
    Memory* m = static_cast<Memory*>(source);
    size_t n = size * count;
    if (n > m->size - m->position)
        n = m->size - m->position;
    std::memcpy(dst, m->data + m->position, n);
    m->position += n;
    return size ? n / size : 0;
}

int memory_seek(void* source, ogg_int64_t offset, int whence) {
    Memory* m = static_cast<Memory*>(source);
    const i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? i64(m->position) : i64(m->size);
    const i64 target = base + offset;
    if (target < 0 || target > i64(m->size))
        return -1;
    m->position = size_t(target);
    return 0;
}

long memory_tell(void* source) {
    return long(static_cast<Memory*>(source)->position);
}

void finish(benchmark::State& state, u64 bytes) {
    state.SetBytesProcessed(i64(bytes));
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * FileSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_oggstream_fill(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no test file (sox or oggenc missing?)");
        return;
    }
    u64 bytes = 0;
    for (auto _ : state) {
        InMemStream stream(g_file.data(), u32(g_file.size()));
        OggStream ogg;
        if (!ogg.open(&stream, Block)) {
            state.SkipWithError("the file did not open");
            return;
        }
        while (ogg.fill())
            bytes += Block;
        benchmark::DoNotOptimize(ogg.data()[0]);
    }
    finish(state, bytes);
}

void bm_ov_read_direct(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no test file (sox or oggenc missing?)");
        return;
    }
    std::vector<char> block(Block);
    const ov_callbacks callbacks = {memory_read, memory_seek, nullptr, memory_tell};
    u64 bytes = 0;
    for (auto _ : state) {
        Memory memory = {g_file.data(), g_file.size(), 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("the file did not open");
            return;
        }
        int section = 0;
        u32 filled = 0;
        for (;;) {
            const long n = ov_read(&vf, block.data() + filled, int(Block - filled), 0, 2, 1, &section);
            if (n <= 0)
                break;
            filled += u32(n);
            if (filled == Block) {
                bytes += Block;
                filled = 0;
            }
        }
        benchmark::DoNotOptimize(block[0]);
        ov_clear(&vf);
    }
    finish(state, bytes);
}

} // namespace

BENCHMARK(bm_oggstream_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_ov_read_direct)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
