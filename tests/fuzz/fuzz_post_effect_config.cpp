// Fuzz target of the post effect's configuration: every input is written as the configuration file and
// read by pe_Default::load_config, whatever form the parser detects in it. The read may fail; it must not
// crash, hang or touch memory it does not own, and whatever it applies stays readable.
#include "Engine/Visual/pe_Default.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Outside the working folder, one file per process (targets run side by side), removed at the end of the run.
    static const std::string path = "/tmp/fuzz_post_effect_" + std::to_string(getpid()) + ".tc";
    static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removed_at_exit;
    const char* const File = path.c_str();
    FILE* out = std::fopen(File, "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    static pe_Default effect;
    effect.load_config(File);
    volatile f32 sum = 0;
    for (u32 r = 0; r < 3; ++r)
        sum = sum + effect.color_matrix_row(r)[0];
    sum = sum + effect.tonemap_ef()[2] + effect.bloom_params()[0] + effect.bloom_color()[1];
    return 0;
}
