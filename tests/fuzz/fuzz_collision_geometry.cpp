// Fuzz target of the CollisionGeometry2 loader. The input is read twice: as a payload behind a record
// header of version 1, and as a whole record of its own. A load may fail; it must not crash, allocate
// for counts the bytes cannot hold or touch memory it does not own, and a geometry that loads holds
// exactly the vertices and indices its counts state.
#include "Core/io/io_MemStream.h"
#include "fuzz_Record.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(const CollisionGeometry& g) {
    // Touch every element, so that a short array shows.
    f32 sum = 0.0f;
    for (u32 i = 0; i < g.vertex_count() * 3; ++i)
        sum += g.vertices()[i];
    u32 bits = 0;
    for (u32 i = 0; i < g.index_count(); ++i)
        bits ^= g.indices()[i];
    (void)sum;
    (void)bits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(CollisionGeometry::Version, data, size);

    CollisionGeometry geometry("fuzz");
    InMemStream payload(record.data(), u32(record.size()));
    if (geometry.load(payload)) {
        const u64 used = 4 + u64(geometry.vertex_count()) * 12 + 4 + u64(geometry.index_count()) * 4;
        if (used > size)
            std::abort();
        check(geometry);
    }
    // The same geometry again from the raw input: a failure keeps what the first load gave.
    const u32 vertices = geometry.vertex_count();
    InMemStream raw(data, u32(size));
    if (geometry.load(raw))
        check(geometry);
    else if (geometry.vertex_count() != vertices)
        std::abort();
    return 0;
}
