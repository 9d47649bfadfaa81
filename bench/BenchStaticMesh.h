// What the static-mesh benchmarks share: "StaticMesh2" payloads (format 20) of generated geometry, laid out
// field by field: a band-and-segment sphere of radius r (position, normal, texture coordinate; 32 bytes a
// vertex, indexed with 16 bits) with one material of the given description, no proxy. The visual world must
// be initialised (the materials find "RP/base" and their textures) before such a record loads.
#pragma once

#include "Core/base/Types.h"
#include "tools/material_writer.h"
#include "tools/package_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// A lit opaque or alpha-blended material of the base class textured with the base package's default
// irradiance (any texture of the package would do).
inline std::string lit_material(bool blended, f32 r, f32 g, f32 b) {
    char colour[64];
    std::snprintf(colour, sizeof(colour), "%.3f %.3f %.3f %.3f", r, g, b, blended ? 0.6 : 1.0);
    return std::string("material { class = \"base\" lighting = \"PerVertex\" blending = \"") +
           (blended ? "Alpha" : "Opaque") +
           "\" reflection = \"None\" morphing = \"None\" bump = \"None\" detail = \"None\" diffuse_alpha = "
           "\"Opacity\" color = \"" +
           colour +
           "\" texture { slot = 0 name = \"def-irradiance\" } variable { name = \"VP__DIFFUSE_SPECULAR\" kind = "
           "\"VP\" value = \"1 0.5 8 0\" } }";
}

// The sphere's payload; 2 x bands x segments triangles. Where its vertex and index bytes start in the payload
// is put into vertex_at and index_at, and their sizes into vertex_bytes and index_bytes. Empty, with a line on
// stderr, when the material does not write.
inline std::vector<u8> sphere_payload(u32 bands, u32 segments, f32 radius, const std::string& material,
                                      u32* vertex_at = nullptr, u32* vertex_bytes = nullptr, u32* index_at = nullptr,
                                      u32* index_bytes = nullptr) {
    std::vector<u8> record;
    std::string error;
    if (!tp25::material_record(material, record, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return {};
    }
    std::vector<u8> out;
    tp25::put32(out, 0);
    for (f32 v : {0.0f, 0.0f, 0.0f, radius, -radius, -radius, -radius, radius, radius, radius, 10000.0f})
        tp25::put_f32(out, v);
    out.insert(out.end(), {'V', 'M', 'G', 'R'});
    tp25::put32(out, 1);
    out.insert(out.end(), record.begin(), record.end());
    tp25::put32(out, 0); // no proxy

    const u32 count = (bands + 1) * (segments + 1);
    out.insert(out.end(), {'V', 'M', 'S', 'H'});
    for (int i = 0; i < 3; ++i)
        tp25::put_f32(out, 0.0f); // pivot
    tp25::put32(out, 0);          // no descriptors: the content tools' layout
    tp25::put_f32(out, 1.0f);
    tp25::put32(out, count * 32);
    tp25::put32(out, 32);
    tp25::put32(out, count);
    tp25::put32(out, 0);
    tp25::put32(out, 0);
    if (vertex_at)
        *vertex_at = u32(out.size());
    if (vertex_bytes)
        *vertex_bytes = count * 32;
    for (u32 i = 0; i <= bands; ++i) {
        const f32 lat = -1.5707963f + 3.1415927f * f32(i) / f32(bands);
        for (u32 j = 0; j <= segments; ++j) {
            const f32 lon = 6.2831853f * f32(j) / f32(segments);
            const f32 n[3] = {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            for (f32 v : {n[0] * radius, n[1] * radius, n[2] * radius, n[0], n[1], n[2], f32(j) / f32(segments),
                          f32(i) / f32(bands)})
                tp25::put_f32(out, v);
        }
    }
    const u32 tris = 2 * bands * segments;
    tp25::put32(out, 1);
    tp25::put32(out, 0);
    tp25::put32(out, tris);
    tp25::put32(out, 0);
    tp25::put32(out, 0); // no sort groups
    tp25::put32(out, tris * 3);
    if (index_at)
        *index_at = u32(out.size());
    if (index_bytes)
        *index_bytes = tris * 6;
    const u32 row = segments + 1;
    for (u32 i = 0; i < bands; ++i)
        for (u32 j = 0; j < segments; ++j) {
            const u32 a = i * row + j, b = (i + 1) * row + j, c = b + 1, d = a + 1;
            for (u32 k : {a, c, b, a, d, c})
                tp25::put16(out, u16(k));
        }
    tp25::put32(out, 0); // no bones
    tp25::put32(out, 0); // no morph maps
    tp25::put32(out, 0);
    tp25::put32(out, 12);
    return out;
}

} // namespace bench
