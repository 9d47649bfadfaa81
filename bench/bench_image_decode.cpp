// Decoding a 2048 x 2048 PNG and JPEG through Image32::load against calling stb_image and libjpeg
// directly on the same bytes, in the same run, pinned to one core. ImageMagick writes the two files once
// (a fractal plasma, so neither compresses to nothing) into a temporary folder, and both peers decode
// from the file bytes in memory. The Image32 is reused across iterations (its buffer is reused when
// the size repeats; a JPEG decodes into a fresh block that the heap hands back after the first
// iteration); stb_image allocates and frees its output each call, as callers of it do; the direct
// libjpeg decode writes into one RGB buffer allocated before the loop.
#include "Core/io/io_Stream.h"
#include "Engine/Utility/Image/Image32.h"

#include "BenchMain.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <stb/stb_image.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<u8>;

struct Files {
    Bytes png, jpeg;
};

Files g_files;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void prepare() {
    char folder[] = "/tmp/bench_image_XXXXXX";
    if (!mkdtemp(folder))
        return;
    const std::string dir = folder;
    const std::string command = "convert -seed 7 -size 2048x2048 plasma:fractal '" + dir + "/big.ppm' && convert '" +
                                dir + "/big.ppm' png24:'" + dir + "/big.png' && convert '" + dir +
                                "/big.ppm' -quality 90 '" + dir + "/big.jpg'";
    if (std::system(command.c_str()) == 0) {
        g_files.png = read_file(dir + "/big.png");
        g_files.jpeg = read_file(dir + "/big.jpg");
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

void decode_through_loader(benchmark::State& state, const Bytes& file) {
    if (file.empty()) {
        state.SkipWithError("no test image (ImageMagick missing?)");
        return;
    }
    Image32 image;
    for (auto _ : state) {
        InMemStream in(file.data(), u32(file.size()));
        if (!image.load(&in)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels());
    }
    state.counters["MB_file"] = f64(file.size()) / 1e6;
}

void bm_png_image32(benchmark::State& state) {
    decode_through_loader(state, g_files.png);
}

void bm_png_stb_image(benchmark::State& state) {
    if (g_files.png.empty()) {
        state.SkipWithError("no test image (ImageMagick missing?)");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(g_files.png.data(), int(g_files.png.size()), &w, &h, &n, 4);
        if (!pixels) {
            state.SkipWithError("stb_image failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.counters["MB_file"] = f64(g_files.png.size()) / 1e6;
}

void bm_jpeg_image32(benchmark::State& state) {
    decode_through_loader(state, g_files.jpeg);
}

struct JpegJump {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void on_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegJump*>(cinfo->err)->jump, 1);
}

// A plain libjpeg decode into RGB rows.
bool decode_libjpeg(const Bytes& file, u8* rgb) {
    jpeg_decompress_struct cinfo;
    JpegJump errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_error;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void bm_jpeg_libjpeg(benchmark::State& state) {
    if (g_files.jpeg.empty()) {
        state.SkipWithError("no test image (ImageMagick missing?)");
        return;
    }
    std::vector<u8> rgb(size_t(2048) * 2048 * 3);
    for (auto _ : state) {
        if (!decode_libjpeg(g_files.jpeg, rgb.data())) {
            state.SkipWithError("libjpeg failed");
            break;
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["MB_file"] = f64(g_files.jpeg.size()) / 1e6;
}

BENCHMARK(bm_png_image32)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_png_stb_image)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_jpeg_image32)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_jpeg_libjpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
