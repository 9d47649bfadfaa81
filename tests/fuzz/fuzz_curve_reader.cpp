// Fuzz target of the curve reader: the input is a curve stream. A read may fail; it must not crash, hang
// or touch memory it does not own. A curve that reads is queried the way its users query it (positions
// and tangents along it, inside and outside its length, and closest points with a search distance that
// reaches every part), and each part is written back, which must take exactly the bytes it says.
#include "Core/io/io_Stream.h"
#include "Core/math/Curve.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InMemStream in(data, u32(size));
    Curve curve;
    if (!curve.read(&in))
        return 0;
    const f32 length = curve.length();
    const f32 positions[] = {0.0f, length * 0.37f, length, -length * 1.5f, length * 2.25f, 1.0e6f, -3.0f};
    for (const f32 pos : positions) {
        int part = -1;
        u32 segment = 0;
        f32 t = 0;
        curve.point_at(pos, 0, &part, &segment, &t);
        curve.tangent_at(pos, 0, &part, &segment);
        f32 at = pos;
        curve.find_part(&at, curve.part_count() ? curve.part_count() - 1 : 0);
    }
    // Closest points near the first parts, each query asking a part and its two neighbours.
    for (u32 i = 0; i < curve.part_count() && i < 4; ++i) {
        const Vector3 probe = curve.entry(i).part->bounds().center + Vector3(1.0f, -2.0f, 0.5f);
        for (const f32 reach : {1.0e30f, 0.5f}) {
            int part = -1, segment = -1;
            f32 t = 0;
            curve.closest_point(probe, reach, 2.0f, i, &part, &segment, &t);
        }
    }
    for (u32 i = 0; i < curve.part_count(); ++i) {
        const Curve::Part* p = curve.entry(i).part;
        p->curvature_at(p->length() * 0.5f, nullptr);
        std::vector<u8> out(p->stream_size() + 8);
        OutMemStream s(out.data(), u32(out.size()));
        if (!p->write(s) || s.position() != p->stream_size())
            std::abort();
    }
    return 0;
}
