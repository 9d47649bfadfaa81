#include "Driver/video/video_TextureDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_PixelFormat.h"
#include "Driver/video/video_RenderDX9.h"

namespace {

constexpr const char* Channel = "TextureDX9";
constexpr u32 HandleType = 1;

Array<TextureDX9*>& texture_list() {
    static Array<TextureDX9*>* s_list = new Array<TextureDX9*>(MemoryManager::default_allocator());
    return *s_list;
}

template <class T> void release_object(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

bool is_depth_format(u32 format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D16;
}

} // namespace

// ---- life ----

TextureDX9::TextureDX9(const char* name, RenderDX9* render, bool dynamic) : Texture(name), _render9(render) {
    if (dynamic)
        _flags |= flagDynamic;
    enter_list();
}

TextureDX9::TextureDX9(IDirect3DSurface9* surface, RenderDX9* render)
    : Texture("TextureDX9:SURF"), _render9(render), _surf9(surface) {
    _flags = 0;
    enter_list();
    D3DSURFACE_DESC desc = {};
    if (!surface || FAILED(surface->GetDesc(&desc)))
        return;
    _width = desc.Width;
    _height = desc.Height;
    _format = desc.Format;
    if (_format == D3DFMT_D24S8 || _format == D3DFMT_D24X8 || _format == D3DFMT_D16)
        _type = typeDepthStencil;
    else
        _type = _height == 1 ? type1D : type2D;
    set_device_memory(device_bytes(_format, _width, _height, 1));
}

TextureDX9::~TextureDX9() {
    release();
    Array<TextureDX9*>& list = texture_list();
    for (TextureDX9*& entry : list)
        if (entry == this) {
            list.erase(&entry);
            break;
        }
    if (!_handle.is_null())
        Handle::release(_handle);
}

void TextureDX9::enter_list() {
    set_system_memory(u32(sizeof(TextureDX9)));
    Handle::create(_handle, static_cast<Texture*>(this), HandleType);
    if (texture_list().push_back(this) == Array<TextureDX9*>::npos)
        Log::error(Channel, "out of memory for the list of textures\n");
}

u32 TextureDX9::count() {
    return texture_list().count();
}

TextureDX9* TextureDX9::at(u32 index) {
    Array<TextureDX9*>& list = texture_list();
    return index < list.count() ? list[index] : nullptr;
}

void TextureDX9::dump(u32 detail) {
    if (detail == 0)
        Log::print("%s   %u x %u  %s\n", name().text(), _width, _height, PixelFormat::name(_format));
}

bool TextureDX9::_is_depthstencil() const {
    return is_depth_format(_format);
}

IDirect3DDevice9* TextureDX9::device() const {
    return _render9 ? _render9->d3d_device() : nullptr;
}

u32 TextureDX9::device_bytes(u32 format, u32 width, u32 height, u32 levels) {
    u32 per_pixel = 0, per_block = 0;
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
        per_pixel = 4;
        break;
    case D3DFMT_DXT1:
        per_block = 8;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        per_block = 16;
        break;
    default:
        return 0;
    }
    const u32 limit = levels == 0 ? 32 : levels;
    u64 total = 0;
    for (u32 level = 0; level < limit && width && height; ++level) {
        if (per_pixel)
            total += u64(width) * height * per_pixel;
        else
            total += u64(width / 4 > 1 ? width / 4 : 1) * (height / 4 > 1 ? height / 4 : 1) * per_block;
        if (width == 1 || height == 1)
            break;
        width /= 2;
        height /= 2;
    }
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(total);
}

// ---- creation ----

bool TextureDX9::release() {
    release_object(_surf9);
    release_object(_basetex9);
    release_object(_tex9);
    release_object(_cubetex9);
    return true;
}

bool TextureDX9::release_for_reset() {
    // Dynamic textures live in the default pool too, which a reset refuses to keep.
    if (is_render_target() || _type == typeDepthStencil || is_dynamic())
        release();
    return true;
}

bool TextureDX9::restore() {
    // Only what is missing is made: a texture that kept its objects keeps them.
    bool made = true;
    if (is_render_target() && _type != typeNone && !_surf9)
        made = create_render_target(_type, _format, _width, _height);
    else if (_type == typeDepthStencil && !_surf9)
        made = create(typeDepthStencil, _format, _width, _height, 0);
    else if (is_dynamic() && !is_render_target() && _type != typeNone && !_basetex9)
        made = create(_type, _format, _width, _height, _levels);
    if (_tex9)
        _tex9->PreLoad();
    return made;
}

void TextureDX9::release_all_for_reset() {
    Array<TextureDX9*>& list = texture_list();
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->release_for_reset();
}

void TextureDX9::restore_all() {
    Array<TextureDX9*>& list = texture_list();
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->restore();
}

bool TextureDX9::create(u32 type, u32 format, u32 width, u32 height, i32 levels) {
    release();
    if (!create_d3d(type, format, width, height, levels, false))
        return false;
    _levels = levels;
    return true;
}

bool TextureDX9::create_d3d(u32 t, u32 format, u32 width, u32 height, i32 levels, bool render_target) {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()"))
        return false;
    DWORD usage = render_target ? D3DUSAGE_RENDERTARGET : 0;
    if (is_dynamic())
        usage |= D3DUSAGE_DYNAMIC;
    D3DPOOL pool = render_target || is_dynamic() ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    const bool automatic = levels == -1;
    u32 level_count = levels < 0 ? 0 : u32(levels);
    if (render_target)
        level_count = 1;
    if (is_depth_format(format)) {
        if (!ASSERT(t == typeDepthStencil))
            return false;
        usage = D3DUSAGE_DEPTHSTENCIL;
        pool = D3DPOOL_DEFAULT;
    }
    HRESULT hr = E_FAIL;
    switch (t) {
    case type1D:
        height = 1;
        level_count = 1;
        usage = 0;
        Log::write("1D texture (%ix%i) format: %i\n", i32(width), 1, i32(format));
        hr = d3d->CreateTexture(width, height, level_count, usage, D3DFORMAT(format), pool, &_tex9, nullptr);
        break;
    case type2D:
        if (automatic) {
            usage |= D3DUSAGE_AUTOGENMIPMAP;
            level_count = 0;
        }
        hr = d3d->CreateTexture(width, height, level_count, usage, D3DFORMAT(format), pool, &_tex9, nullptr);
        if (FAILED(hr))
            Log::error(Channel, "failed to create texture:\n%s\n", Direct3D9::error_text(hr));
        break;
    case typeCube:
        if (!_render9->caps()[capsMipCubeMap])
            level_count = 1;
        hr = d3d->CreateCubeTexture(width, level_count, usage, D3DFORMAT(format), pool, &_cubetex9, nullptr);
        break;
    case typeDepthStencil:
        hr = d3d->CreateDepthStencilSurface(width, height, D3DFORMAT(format), D3DMULTISAMPLE_NONE, 0, TRUE, &_surf9,
                                            nullptr);
        break;
    default:
        break;
    }
    if (FAILED(hr)) {
        Log::error(Channel, "CreateTexture failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    if (t != typeDepthStencil) {
        IUnknown* made = _tex9 ? static_cast<IUnknown*>(_tex9) : static_cast<IUnknown*>(_cubetex9);
        hr = made->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&_basetex9));
        if (FAILED(hr)) {
            Log::error(Channel, "basetex query-interface failed:\n%s\n", Direct3D9::error_text(hr));
            release();
            return false;
        }
        if (automatic && t == type2D)
            _basetex9->SetAutoGenFilterType(D3DTEXF_LINEAR);
        if (is_dynamic() && _tex9 && !_surf9)
            _tex9->GetSurfaceLevel(0, &_surf9);
    }
    _type = t;
    _format = format;
    _width = width;
    _height = height;
    set_device_memory(device_bytes(format, width, height, level_count));
    return true;
}

bool TextureDX9::create_render_target(u32 type, u32 format, u32 width, u32 height) {
    if (!ASSERT(!_tex9) || !ASSERT(!_surf9))
        return false;
    if (!create_d3d(type, format, width, height, 0, true))
        return false;
    HRESULT hr = D3D_OK;
    if (_tex9 && !_surf9)
        hr = _tex9->GetSurfaceLevel(0, &_surf9);
    else if (_cubetex9)
        hr = _cubetex9->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Z, 0, &_surf9);
    if (FAILED(hr)) {
        Log::error(Channel, "CreateTexture failed:\n%s\n", Direct3D9::error_text(hr));
        release();
        return false;
    }
    _flags |= flagRenderTarget;
    return true;
}

bool TextureDX9::stretch_rect(Texture_ref dest) {
    TextureDX9* target = static_cast<TextureDX9*>(static_cast<Texture*>(Handle::get(dest.handle)));
    IDirect3DSurface9* dst = target ? target->_surf9 : nullptr;
    if (!ASSERT_TEXT(_surf9, "src") || !ASSERT(dst))
        return false;
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()"))
        return false;
    const HRESULT hr = d3d->StretchRect(_surf9, nullptr, dst, nullptr, D3DTEXF_LINEAR);
    if (FAILED(hr)) {
        Log::error(Channel, "failed to stretch-rect:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

// ---- locks ----

void* TextureDX9::lock(u32 level, u32* pitch) {
    if (pitch)
        *pitch = 0;
    if (!ASSERT(_tex9))
        return nullptr;
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = _tex9->LockRect(level, &locked, nullptr, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "LockRect failed:\n%s\n", Direct3D9::error_text(hr));
        return nullptr;
    }
    if (pitch)
        *pitch = u32(locked.Pitch);
    return locked.pBits;
}

bool TextureDX9::unlock(u32 level) {
    if (!ASSERT(_tex9))
        return true;
    const HRESULT hr = _tex9->UnlockRect(level);
    if (FAILED(hr))
        Log::error(Channel, "UnlockRect failed:\n%s\n", Direct3D9::error_text(hr));
    return true;
}

void* TextureDX9::lock_face(u32 face, u32 level, u32* pitch) {
    if (pitch)
        *pitch = 0;
    if (!ASSERT(_cubetex9))
        return nullptr;
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = _cubetex9->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "LockRect failed:\n%s\n", Direct3D9::error_text(hr));
        return nullptr;
    }
    if (pitch)
        *pitch = u32(locked.Pitch);
    return locked.pBits;
}

bool TextureDX9::unlock_face(u32 face, u32 level) {
    if (!ASSERT(_cubetex9))
        return true;
    const HRESULT hr = _cubetex9->UnlockRect(D3DCUBEMAP_FACES(face), level);
    if (FAILED(hr))
        Log::error(Channel, "UnlockRect failed:\n%s\n", Direct3D9::error_text(hr));
    return true;
}

// ---- binding ----

bool TextureDX9::bind(u32 stage) {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()"))
        return false;
    if (stream_state() == streamDone) {
        TextureDX9* white = _render9->override_texture();
        if (white && white != this && white->_basetex9)
            white->bind(stage);
        else
            d3d->SetTexture(stage, nullptr);
        return true;
    }
    if (!ASSERT(_basetex9))
        return false;
    const HRESULT hr = d3d->SetTexture(stage, _basetex9);
    if (FAILED(hr)) {
        Log::error(Channel, "SetTexture failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool TextureDX9::bind_as_render_target() {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()"))
        return false;
    const HRESULT hr = d3d->SetRenderTarget(0, _surf9);
    if (FAILED(hr)) {
        Log::error(Channel, "SetRenderTarget failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool TextureDX9::bind_face_as_render_target(u32 face) {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()") || !ASSERT(_cubetex9))
        return false;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = _cubetex9->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface);
    if (FAILED(hr)) {
        Log::error(Channel, "GetCubeMapSurface failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    release_object(_surf9);
    _surf9 = surface;
    hr = d3d->SetRenderTarget(0, _surf9);
    if (FAILED(hr)) {
        Log::error(Channel, "SetRenderTarget failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool TextureDX9::bind_as_depth_stencil() {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()") || !ASSERT(_surf9) || !ASSERT(_is_depthstencil()))
        return false;
    const HRESULT hr = d3d->SetDepthStencilSurface(_surf9);
    if (FAILED(hr)) {
        Log::error(Channel, "SetDepthStencilSurface failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}
