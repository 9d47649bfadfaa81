// Fuzz target of the Ogg Vorbis decoder over an engine stream: every input is a whole file, opened with a
// small block and decoded to its end, then rewound and decoded once more. Opens and fills may fail; they
// must not crash, hang, leak or touch memory they do not own.
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_OggStream.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr u32 Block = 4096;
// Far more blocks than an input of the fuzzer's length decodes to.
constexpr u32 MaxFills = 1u << 16;

void decode_to_end(OggStream& ogg) {
    for (u32 fills = 0; ogg.fill(); ++fills)
        if (fills > MaxFills)
            std::abort();
}

} // namespace

// vorbisfile itself loses a few bytes on some malformed headers even after ov_clear (seen driving it
// directly, without our code); only its own leaks are let through.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InMemStream stream(data, u32(size));
    OggStream ogg;
    if (!ogg.open(&stream, Block))
        return 0;
    if (ogg.sample_rate() == 0 || ogg.data() == nullptr)
        std::abort();
    decode_to_end(ogg);
    if (ogg.rewind())
        decode_to_end(ogg);
    return 0;
}
