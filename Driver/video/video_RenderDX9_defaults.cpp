// RenderDX9: the built-in default declaration, vertex program and fragment shader, made with the white
// texture.
#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Log.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = "RenderDX9";
constexpr u32 DefaultVersion = 11;

// Position (3 floats at 0) and colour (a D3DCOLOR at 12), then the end element.
constexpr D3DVERTEXELEMENT9 DefaultElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// vs_1_1: dcl_position v0; dcl_color v1; m4x4 r9, v0, c3; mov oPos, r9; mov oD0, v1.
constexpr DWORD DefaultVertexCode[] = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0001, 0x00000014, 0x800F0009,
    0x90E40000, 0xA0E40003, 0x00000001, 0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF,
};

// ps_1_1: mov r0, v0.
constexpr DWORD DefaultPixelCode[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};

constexpr u32 RecordBytes = ResourceHeader::Size + 4 + sizeof(DefaultVertexCode);

// A built-in record: the header (record size, class key, name index 0, version 11, stored, no flags,
// payload length), the render class "DX9 " and the data, little-endian.
class DefaultRecord {
public:
    DefaultRecord(const char* class_name, u32 data_size) : _size(ResourceHeader::Size + 4 + data_size) {
        ResourceHeader header;
        header.record_size = ResourceHeader::CountedSize + 4 + data_size;
        header.class_key = StringUtil::hash(class_name);
        header.version = DefaultVersion;
        header.payload_size = 4 + data_size;
        header.encode(_bytes);
        memcpy(_bytes + ResourceHeader::Size, "DX9 ", 4);
        _at = ResourceHeader::Size + 4;
    }
    void put16(u16 value) {
        streambytes::store_le16(_bytes + _at, value);
        _at += 2;
    }
    void put8(u8 value) { _bytes[_at++] = value; }
    void put32(u32 value) {
        streambytes::store_le32(_bytes + _at, value);
        _at += 4;
    }
    const u8* bytes() const { return _bytes; }
    u32 size() const { return _size; }

private:
    u8 _bytes[RecordBytes] = {};
    u32 _size;
    u32 _at;
};

// Constructs a default object on the device and loads it from its record; null, with the object
// destroyed, when the load fails.
template <class T> T* make_default(const char* name, const DefaultRecord& record, IDirect3DDevice9* device) {
    T* object = new (std::nothrow) T(name, device);
    if (!object) {
        Log::error(Channel, "out of memory for \"%s\"\n", name);
        return nullptr;
    }
    InMemStream stream(record.bytes(), record.size());
    if (!object->load(stream)) {
        delete object;
        return nullptr;
    }
    return object;
}

template <class T> void destroy_default(T*& object, T*& current) {
    if (!object)
        return;
    if (current == object)
        current = nullptr;
    object->unload();
    delete object;
    object = nullptr;
}

} // namespace

bool RenderDX9::create_defaults() {
    destroy_defaults();
    if (!ASSERT(_d3d_device))
        return false;

    DefaultRecord decl(VertexDecl::ClassName, sizeof(DefaultElements));
    for (const D3DVERTEXELEMENT9& e : DefaultElements) {
        decl.put16(e.Stream);
        decl.put16(e.Offset);
        decl.put8(e.Type);
        decl.put8(e.Method);
        decl.put8(e.Usage);
        decl.put8(e.UsageIndex);
    }
    _default_vdecl = make_default<VertexDeclDX9>("Default:vdecl", decl, _d3d_device);

    DefaultRecord prog(VertexProg::ClassName, sizeof(DefaultVertexCode));
    for (DWORD token : DefaultVertexCode)
        prog.put32(token);
    _default_vprog = make_default<VertexProgDX9>("Default:vprog", prog, _d3d_device);

    DefaultRecord fshader(FragmentShader::ClassName, sizeof(DefaultPixelCode));
    for (DWORD token : DefaultPixelCode)
        fshader.put32(token);
    _default_fshader = make_default<FragmentShaderDX9>("Default:fshader", fshader, _d3d_device);

    const bool white = create_white_texture();
    return _default_vdecl && _default_vprog && _default_fshader && white;
}

void RenderDX9::destroy_defaults() {
    destroy_default(_default_vdecl, _cur_vdecl);
    destroy_default(_default_vprog, _cur_vprog);
    destroy_default(_default_fshader, _cur_fshader);
    if (!s_white_texture || !_d3d_device)
        return;
    // The white texture is class-wide: only the render whose device made it lets it go.
    IDirect3DBaseTexture9* texture = s_white_texture->base_texture();
    IDirect3DDevice9* owner = nullptr;
    if (texture && SUCCEEDED(texture->GetDevice(&owner)) && owner)
        owner->Release();
    if (owner == _d3d_device)
        destroy_white_texture();
}
