// TextureDX9: a texture on the render device's Direct3D 9 device: a 1D or 2D texture, a cube texture, a
// render target (2D or cube), a depth-stencil surface, or a wrapper of one of the device's own surfaces.
//
// Every TextureDX9 takes a handle in the global handle table when it is constructed (its Texture_ref)
// and joins one process-wide list, in construction order; the destructor leaves both. Around a device
// reset, release_all_for_reset and restore_all walk that list: render targets, depth-stencil textures
// and dynamic textures (all of the default pool) are released before the reset and made again after it
// with their type, format and size (their contents are lost); managed textures keep theirs.
//
// Device failures are logged as errors on channel "TextureDX9" with the result code's text, and the
// operation answers false or null. Missing objects are assertion failures named after the member.
// Sections of the implementation: video_TextureDX9.cpp (life, creation, locks, binding, the reset),
// video_TextureDX9_file.cpp (the compiled record and DDS loading, DDS and TGA saving).
#pragma once

#include "Core/ct/Handle.h"
#include "Driver/video/video_Texture.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

class InStream;
class OutStream;
class RenderDX9;

class TextureDX9 : public Texture {
public:
    enum Flags : u8 { flagDynamic = 1, flagRenderTarget = 2, flagFirstLoad = 4 };
    // The payload format version of a compiled "Texture" record.
    static constexpr u8 FormatVersion = 16;

    // A texture without device objects yet, on the render's device; dynamic textures live in the
    // default pool and can be locked every frame.
    TextureDX9(const char* name, RenderDX9* render, bool dynamic);
    // A wrapper of one of the device's surfaces (back buffer, depth stencil), named "TextureDX9:SURF". It
    // takes over the reference passed in. Its type follows the format and height: depth-stencil for
    // D24S8, D24X8 and D16, 1D for a height of 1, otherwise 2D.
    TextureDX9(IDirect3DSurface9* surface, RenderDX9* render);
    ~TextureDX9() override;

    // Prints "<name>   <width> x <height>  <format name>" for detail 0; nothing otherwise.
    void dump(u32 detail) override;

    // Releases every device object; true.
    bool release();
    // What a device reset loses: render targets, depth-stencil and dynamic textures release their
    // objects; true.
    bool release_for_reset();
    // Makes again what release_for_reset released, then preloads a managed texture. True unless the
    // creation failed.
    bool restore();

    bool create(u32 type, u32 format, u32 width, u32 height, i32 levels) override;
    bool create_render_target(u32 type, u32 format, u32 width, u32 height) override;
    bool stretch_rect(Texture_ref dest) override;
    void* lock(u32 level, u32* pitch) override;
    bool unlock(u32 level) override;
    void* lock_face(u32 face, u32 level, u32* pitch) override;
    bool unlock_face(u32 face, u32 level) override;
    bool save(const char* path) override;

    // Binds to a texture stage; a texture whose loading is deferred (stream-in state 2) binds the
    // render's white texture instead and answers true.
    bool bind(u32 stage);
    bool bind_as_render_target();
    // Level 0 of a cube face (D3DCUBEMAP_FACES) becomes the surface held and render target 0.
    bool bind_face_as_render_target(u32 face);
    bool bind_as_depth_stencil();

    // Slot 4 or slot 5 of every texture of the list, in list order.
    static void release_all_for_reset();
    static void restore_all();
    // The list, for those who walk it.
    static u32 count();
    static TextureDX9* at(u32 index);

    Texture_ref ref() const { return {_handle}; }
    u32 type() const { return _type; }
    u32 format() const { return _format; }
    u32 width() const { return _width; }
    u32 height() const { return _height; }
    u32 address_u() const { return _address_u; }
    u32 address_v() const { return _address_v; }
    u32 min_filter() const { return _min_filter; }
    u32 mag_filter() const { return _mag_filter; }
    u32 mip_filter() const { return _mip_filter; }
    u8 flags() const { return _flags; }
    bool is_dynamic() const { return (_flags & flagDynamic) != 0; }
    bool is_render_target() const { return (_flags & flagRenderTarget) != 0; }
    bool _is_depthstencil() const;
    IDirect3DBaseTexture9* base_texture() const { return _basetex9; }
    IDirect3DTexture9* texture() const { return _tex9; }
    IDirect3DCubeTexture9* cube_texture() const { return _cubetex9; }
    IDirect3DSurface9* surface() const { return _surf9; }

    // The bytes of all levels of a texture of that format and size (0 levels: up to 32): 4 per pixel for
    // R8G8B8, A8R8G8B8 and A8B8G8R8, 8 (DXT1) or 16 (DXT2 to DXT5) per 4x4 block with at least one block
    // each way, 0 for every other format. A cube texture counts one face.
    static u32 device_bytes(u32 format, u32 width, u32 height, u32 levels);

protected:
    bool do_load(InStream& stream) override;
    bool do_unload() override { return release(); }
    bool do_release_device_objects() override { return release_for_reset(); }
    bool do_restore_device_objects() override { return restore(); }
    bool do_stream_in() override { return release(); }

private:
    IDirect3DDevice9* device() const;
    bool create_d3d(u32 type, u32 format, u32 width, u32 height, i32 levels, bool render_target);
    void enter_list();

    // video_TextureDX9_file.cpp
    bool load_dds(InStream& stream);
    bool read_uncompressed(InStream& stream, const u8* header, u32 type, u32 levels);
    bool read_compressed(InStream& stream, const u8* header, u32 type, u32 format, u32 levels);
    bool save_texture(OutStream& out);
    bool save_render_target(const char* path);

    Handle _handle;
    u32 _address_u = 1; // D3DTADDRESS_WRAP
    u32 _address_v = 1;
    u32 _min_filter = 2; // D3DTEXF_LINEAR
    u32 _mag_filter = 2;
    u32 _mip_filter = 2;
    u32 _type = typeNone;
    u32 _format = 0;
    u32 _width = 0;
    u32 _height = 0;
    i32 _levels = 0; // as asked of create, for re-making a dynamic texture after a reset
    RenderDX9* _render9;
    IDirect3DBaseTexture9* _basetex9 = nullptr;
    IDirect3DTexture9* _tex9 = nullptr;
    IDirect3DCubeTexture9* _cubetex9 = nullptr;
    IDirect3DSurface9* _surf9 = nullptr;
    u8 _flags = flagFirstLoad;
};
