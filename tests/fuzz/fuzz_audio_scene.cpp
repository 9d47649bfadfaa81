// Fuzz target of the audio scene and buffer set loaders. Every input is read by both: as a payload behind
// a record header of the class's version (the buffer set also from a big-endian stream), and as a whole
// record of its own. A load may fail; it must not crash, allocate for counts the bytes cannot hold or
// touch memory it does not own. What loads holds no more records than the bytes can, and dumps.
#include "Core/io/io_MemStream.h"
#include "Engine/Sound3D/a_AudioBufferSet.h"
#include "Engine/Sound3D/a_AudioScene.h"
#include "fuzz_Record.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void load_scene(const u8* data, size_t size) {
    AudioScene scene("fuzz");
    InMemStream stream(data, u32(size));
    if (!scene.load(stream))
        return;
    const u64 used = u64(scene.ambient_count()) * AudioScene::AmbientRecordBytes +
                     u64(scene.music_count()) * AudioScene::MusicRecordBytes;
    if (used > size)
        std::abort();
    scene.dump(0);
}

void load_set(const u8* data, size_t size, u32 order) {
    AudioBufferSet set("fuzz");
    InMemStream stream(data, u32(size));
    stream._byte_order = order;
    if (!set.load(stream))
        return;
    u64 used = 0;
    for (u32 i = 0; i < set.entry_count(); ++i)
        used += AudioBufferSet::EntryHeaderBytes + u64(set.entry(i).buffers.count()) * 4;
    if (used > size)
        std::abort();
    set.dump(0);
    set.unload();
    if (set.entry_count() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> scene = fuzz::record_of(AudioScene::Version, data, size);
    load_scene(scene.data(), scene.size());
    load_scene(data, size);
    const std::vector<u8> set = fuzz::record_of(AudioBufferSet::Version, data, size);
    load_set(set.data(), set.size(), byteOrderLittleEndian);
    load_set(set.data(), set.size(), byteOrderBigEndian);
    load_set(data, size, byteOrderLittleEndian);
    return 0;
}
