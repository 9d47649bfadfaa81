// The normalization cube map of the visual world (see v_World3D.h): a cube texture whose texel in a
// direction holds that direction's unit vector packed into the colour channels.
#include "Engine/Visual/v_World3D.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 FormatX8R8G8B8 = 22;

// Each component c of the unit vector as trunc((c + 1) x 127): -1 gives 0, +1 gives 254.
u32 encode(f64 x, f64 y, f64 z) {
    const f64 length = std::sqrt(x * x + y * y + z * z);
    const u32 r = u32((x / length + 1.0) * 127.0);
    const u32 g = u32((y / length + 1.0) * 127.0);
    const u32 b = u32((z / length + 1.0) * 127.0);
    return r << 16 | g << 8 | b;
}

// The direction of the texel at (u, v) of the face, u and v from -1 to 1 across its texel corners.
void face_direction(u32 face, f64 u, f64 v, f64* d) {
    switch (face) {
    case 0:
        d[0] = 1, d[1] = -v, d[2] = -u;
        break;
    case 1:
        d[0] = -1, d[1] = -v, d[2] = u;
        break;
    case 2:
        d[0] = u, d[1] = 1, d[2] = v;
        break;
    case 3:
        d[0] = u, d[1] = -1, d[2] = -v;
        break;
    case 4:
        d[0] = u, d[1] = -v, d[2] = 1;
        break;
    default:
        d[0] = -u, d[1] = -v, d[2] = -1;
        break;
    }
}

void fill_face(u8* texels, u32 pitch, u32 face, u32 edge) {
    const f64 last = f64(edge - 1);
    for (u32 r = 0; r < edge; ++r) {
        const f64 v = f64(r) / last * 2.0 - 1.0;
        u8* row = texels + size_t(r) * pitch;
        for (u32 c = 0; c < edge; ++c) {
            f64 d[3];
            face_direction(face, f64(c) / last * 2.0 - 1.0, v, d);
            const u32 texel = encode(d[0], d[1], d[2]);
            std::memcpy(row + size_t(c) * 4, &texel, 4);
        }
    }
}

} // namespace

bool VisualWorld3D::create_normalization_cubemap(u32 edge_sz, i32 levels) {
    // The texel step divides by edge_sz - 1.
    if (!ASSERT(edge_sz > 1))
        return false;
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render || !render->d3d_device())
        return _norm_cubemap != nullptr;
    destroy_normalization_cubemap();

    _norm_cubemap = render->create_texture(":norm-cubemap");
    if (!_norm_cubemap || !_norm_cubemap->create(TextureDX9::typeCube, FormatX8R8G8B8, edge_sz, edge_sz, levels)) {
        delete _norm_cubemap;
        _norm_cubemap = nullptr;
        Log::error(Channel, "failed to create normalization-cubemap\n");
        return false;
    }
    for (u32 face = 0; face < 6; ++face) {
        u32 pitch = 0;
        u8* texels = static_cast<u8*>(_norm_cubemap->lock_face(face, 0, &pitch));
        if (!texels) {
            delete _norm_cubemap;
            _norm_cubemap = nullptr;
            Log::error(Channel, "failed to create normalization-cubemap (can't lock face %u)\n", face);
            return false;
        }
        fill_face(texels, pitch, face, edge_sz);
        _norm_cubemap->unlock_face(face, 0);
    }
    return true;
}

void VisualWorld3D::destroy_normalization_cubemap() {
    if (!_norm_cubemap)
        return;
    _norm_cubemap->unload();
    delete _norm_cubemap;
    _norm_cubemap = nullptr;
}
