// The render device's texture factories and its white texture.
#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Debug.h"
#include "Driver/video/video_TextureDX9.h"

#include <cstring>
#include <new>

TextureDX9* RenderDX9::create_texture(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) TextureDX9(name, this, false);
}

TextureDX9* RenderDX9::create_dynamic_texture(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) TextureDX9(name, this, true);
}

TextureDX9* RenderDX9::override_texture() {
    return s_white_texture;
}

bool RenderDX9::create_white_texture() {
    if (s_white_texture)
        return true;
    TextureDX9* white = create_texture("RenderDX9:white-texture");
    if (!white)
        return false;
    u32 pitch = 0;
    u8* bits = nullptr;
    if (white->create(Texture::type2D, D3DFMT_A8R8G8B8, 8, 8, 1))
        bits = static_cast<u8*>(white->lock(0, &pitch));
    if (!bits) {
        delete white;
        return false;
    }
    memset(bits, 0xFF, pitch * 8);
    white->unlock(0);
    s_white_texture = white;
    return true;
}

void RenderDX9::destroy_white_texture() {
    delete s_white_texture;
    s_white_texture = nullptr;
}
