// The flat ground the benchmarks that walk or fly over one share: 40 x 40 quads of 2 m at y = 0 over [-40, 40] in x
// and z, as two triangles each, packed as the "ClipMesh2" record "bench/ground" by the ClipMesh2 writer.
#pragma once

#include "Core/base/Types.h"
#include "tools/clipmesh2_writer.h"
#include "tools/package_builder.h"

#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The ground's mesh as the text the ClipMesh2 writer reads.
inline std::string ground_obj() {
    std::ostringstream text;
    u32 n = 0;
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 40; ++k) {
            const f32 x0 = f32(i) * 2.0f - 40.0f, z0 = f32(k) * 2.0f - 40.0f, x1 = x0 + 2.0f, z1 = z0 + 2.0f;
            text << "v " << x0 << " 0 " << z0 << "\nv " << x0 << " 0 " << z1 << "\nv " << x1 << " 0 " << z1 << "\nv "
                 << x1 << " 0 " << z0 << "\n";
            text << "f " << n + 1 << " " << n + 2 << " " << n + 3 << "\nf " << n + 1 << " " << n + 3 << " " << n + 4
                 << "\n";
            n += 4;
        }
    return text.str();
}

// The package holding the ground as "bench/ground" (one material "ground", tags "0"), written into bytes; false when
// the writer refuses it.
inline bool write_ground_package(std::vector<u8>& bytes) {
    std::vector<u8> payload;
    std::string error;
    if (!tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" tags = \"0\" } }",
                                 ground_obj(), payload, error))
        return false;
    tp25::Package package;
    package.add("ClipMesh2", "bench/ground", 1, payload);
    return tp25::write(package, bytes, error);
}

} // namespace bench
