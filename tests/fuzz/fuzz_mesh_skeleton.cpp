// Fuzz target of the MeshSkeleton loader. The input is read twice: as a payload behind a record header of
// version 5, and as a whole record of its own. A load may fail; it must not crash, allocate for counts the
// bytes cannot hold or touch memory it does not own. A skeleton that loads has parents that reach roots,
// mirrors, aliases and locators on its bones, and poses, skins, answers every look-up and dumps.
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "fuzz_Record.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(const MeshSkeleton::Data& d, size_t size) {
    const u32 count = d.bone_count();
    const u64 used = 8 + 4 + u64(count) * MeshSkeleton::BoneBytes + 4 + u64(d.aliases.count()) * 8 + 4 +
                     u64(d.locators.count()) * MeshSkeleton::LocatorBytes;
    if (used > size || d.bone_inv_bind.count() != count)
        std::abort();
    for (u32 i = 0; i < count; ++i) {
        if (d.bones[i].mirror != -1 && (d.bones[i].mirror < 0 || u32(d.bones[i].mirror) >= count))
            std::abort();
        u32 steps = 0;
        for (i32 p = d.bones[i].parent; p != -1; p = d.bones[u32(p)].parent)
            if (p < 0 || u32(p) >= count || ++steps > count)
                std::abort();
    }
    for (const MeshSkeleton::Alias& a : d.aliases)
        if (a.bone >= count)
            std::abort();
    for (const MeshSkeleton::Locator& l : d.locators)
        if (l.bone != MeshSkeleton::NoBone && (l.bone < 0 || u32(l.bone) >= count))
            std::abort();

    MeshSkeleton skeleton;
    if (!skeleton.construct(&d))
        std::abort();
    std::vector<Matrix4> skin(count);
    skeleton.skin_xforms(skin.data(), count);
    if (count)
        skeleton.set_motive_part(true, count - 1);
    i32 bits = 0;
    for (u32 i = 0; i <= count; ++i) {
        Matrix4 full;
        skeleton.full_part_xform(i, &full);
        Vector3 p, t;
        skeleton.bone_position(&p, i32(i));
        skeleton.bone_tip(&t, i32(i));
        bits ^= skeleton.find_part(skeleton.part_name(i)) ^ skeleton.part_parent(i) ^ skeleton.part_mirror(i);
        bits ^= d.find_bone(skeleton.part_label(i));
    }
    for (const MeshSkeleton::Locator& l : d.locators)
        bits ^= d.find_locator(l.name);
    (void)bits;
    const_cast<MeshSkeleton::Data&>(d).dump(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(MeshSkeleton::Version, data, size);

    MeshSkeleton::Data skeleton("fuzz");
    InMemStream payload(record.data(), u32(record.size()));
    if (skeleton.load(payload))
        check(skeleton, size);
    // The same skeleton again from the raw input: a failure keeps what the first load gave.
    const u32 bones = skeleton.bone_count();
    InMemStream raw(data, u32(size));
    if (skeleton.load(raw))
        check(skeleton, size);
    else if (skeleton.bone_count() != bones)
        std::abort();
    skeleton.unload();
    if (skeleton.find_locator("fuzz") != -1 || skeleton.find_bone("fuzz") != -1)
        std::abort();
    return 0;
}
