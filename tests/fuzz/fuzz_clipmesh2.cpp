// Fuzz target of the ClipMesh2 loader. The input is read twice: as a payload behind a record header of
// version 1, and as a whole record of its own. A load may fail; it must not crash, allocate for counts
// the bytes cannot hold or touch memory it does not own. A mesh that loads holds arrays of the sizes its
// counts state, every vertex index below the vertex count, and answers every query and its dump.
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_ClipMesh2.h"
#include "fuzz_Record.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(const ClipMesh2::Data& d, size_t size) {
    const u64 used = 8 + 4 + u64(d.tag_count()) * 16 + 4 + u64(d.material_count()) * 8 + 4 + 4 +
                     u64(d.vertex_count()) * 12 + 4 + u64(d.triangle_count()) * 13;
    if (used > size || d.triangle_materials.count() != d.triangle_count())
        std::abort();
    for (u32 index : d.triangles)
        if (index >= d.vertex_count())
            std::abort();
    u32 bits = 0;
    for (u32 t = 0; t <= d.tag_count(); ++t)
        for (u32 m = 0; m <= d.material_count(); ++m)
            bits ^= d.material_tag_value(m, t) ^ d.material_tags(m) ^ u32(d.material_has_tags(m, 0xFFFFFFFFu));
    for (u32 i = 0; i <= d.triangle_count(); ++i)
        bits ^= u32(d.triangle_material(i));
    for (const ClipMesh2::Tag& tag : d.tags)
        bits ^= d.tag_by_name(tag.name) ^ d.tag_mask(tag.name);
    d.dump();
    (void)bits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(ClipMesh2::Version, data, size);

    ClipMesh2 mesh("fuzz");
    InMemStream payload(record.data(), u32(record.size()));
    if (mesh.load(payload))
        check(mesh.data(), size);
    // The same mesh again from the raw input: a failure keeps what the first load gave.
    const u32 vertices = mesh.data().vertex_count();
    InMemStream raw(data, u32(size));
    if (mesh.load(raw))
        check(mesh.data(), size);
    else if (mesh.data().vertex_count() != vertices)
        std::abort();
    return 0;
}
