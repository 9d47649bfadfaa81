// Fuzz target of the texture atlas loader: every input is the payload of a compiled "TextureAtlas" record,
// loaded into an atlas (its page textures looked up in the process's resource cache, which has none). The
// load may fail; it must not crash, hang or touch memory it does not own. An atlas that loaded answers a
// pattern over all its images, and its dump, whatever its pages and names.
#include "Core/io/io_MemStream.h"
#include "fuzz_Record.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/video/video_TextureAtlas.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(TextureAtlas::FormatVersion, data, size);
    InMemStream stream(record.data(), u32(record.size()));
    TextureAtlas atlas("fuzz");
    if (!atlas.load(stream))
        return 0;
    Array<TextureImage::Frame> frames;
    const u32 matched = atlas.get_frames("*", &frames);
    if (matched > atlas.image_count() || frames.count() > matched)
        std::abort();
    atlas.get_frames("a*b", &frames);
    atlas.dump(0);
    return 0;
}
