#include "Driver/video/video_ShadersDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_Direct3D9.h"

#include <cstring>

namespace {

constexpr const char* DeclChannel = "VertexDeclDX9";
constexpr const char* ProgChannel = "VertexProgDX9";
constexpr const char* FragmentChannel = "FragmentShaderDX9";
constexpr const char* RenderClass = "DX9 ";

constexpr DWORD VertexCodeKind = 0xFFFE0000u;
constexpr DWORD PixelCodeKind = 0xFFFF0000u;
constexpr DWORD EndToken = 0x0000FFFFu;

// The size check of the loaders' local blocks, with the text of the check.
#define TV_CHECK_DATA_SIZE(size, data)                                                                                 \
    ASSERT_TEXT((size) < sizeof(data) / sizeof((data)[0]), "size < (sizeof(data)/sizeof(data[0]))")

u16 load16(const u8* p, u32 order) {
    return order == byteOrderBigEndian ? streambytes::load_be16(p) : streambytes::load_le16(p);
}

u32 load32(const u8* p, u32 order) {
    return order == byteOrderBigEndian ? streambytes::load_be32(p) : streambytes::load_le32(p);
}

// Reads the record header and the render class. True when the version is the class's, the payload fits
// the bytes that remain and holds the render class "DX9 "; data_length is then the byte count of the
// data that follows, all of it in the stream.
bool read_record_start(InStream& stream, const char* channel, const char* name, u32 version, u32& data_length) {
    const u32 available = stream.remaining();
    ResourceHeader header;
    if (!header.read(stream)) {
        Log::error(channel, "record of \"%s\" is cut short: %u bytes, its header needs %u\n", name, available,
                   ResourceHeader::Size);
        return false;
    }
    if (!resource_version_matches(channel, name, version, header.version))
        return false;
    const u32 remaining = stream.remaining();
    if (header.payload_size > remaining) {
        Log::error(channel, "payload of %u bytes in \"%s\" runs past the %u bytes that remain\n", header.payload_size,
                   name, remaining);
        return false;
    }
    if (header.payload_size < 4) {
        Log::error(channel, "payload of %u bytes in \"%s\" has no room for its render-class\n", header.payload_size,
                   name);
        return false;
    }
    char render_class[5] = {};
    stream.read(4, render_class);
    if (memcmp(render_class, RenderClass, 4) != 0) {
        Log::error(channel, "unexpected render-class \"%s\", must be \"%s\"\n", render_class, RenderClass);
        return false;
    }
    data_length = header.payload_size - 4;
    return true;
}

bool whole_tokens(u32 bytes, const char* channel, const char* name) {
    if (bytes % 4 == 0 && bytes >= 8)
        return true;
    Log::error(channel, "code of \"%s\" is %u bytes, not a version token, whole 32-bit tokens and an end token\n", name,
               bytes);
    return false;
}

// Reads count tokens in the stream's byte order.
void read_tokens(InStream& stream, DWORD* out, u32 count) {
    u8 bytes[256];
    for (u32 done = 0; done < count;) {
        const u32 n = count - done < sizeof(bytes) / 4 ? count - done : u32(sizeof(bytes) / 4);
        stream.read(n * 4, bytes);
        for (u32 i = 0; i < n; ++i)
            out[done + i] = load32(bytes + i * 4, stream._byte_order);
        done += n;
    }
}

// Code of its kind that reaches its end token inside count tokens; comment blocks are skipped whole.
bool code_is_whole(const DWORD* code, u32 count, DWORD kind, const char* channel, const char* name) {
    if ((code[0] & 0xFFFF0000u) != kind) {
        Log::error(channel, "code of \"%s\" does not start with a %s shader version token (0x%08X)\n", name,
                   kind == VertexCodeKind ? "vertex" : "pixel", code[0]);
        return false;
    }
    for (u32 at = 1; at < count;) {
        const DWORD token = code[at];
        if (token == EndToken)
            return true;
        at += (token & 0xFFFF) == 0xFFFE ? 1 + ((token >> 16) & 0x7FFF) : 1;
    }
    Log::error(channel, "code of \"%s\" does not reach the end token 0x0000FFFF within its %u bytes\n", name,
               count * 4);
    return false;
}

template <class Object9> void release(Object9*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// ---- VertexDeclDX9 ----

VertexDeclDX9::VertexDeclDX9(const char* name, IDirect3DDevice9* device) : VertexDecl(name), _d3d_device(device) {
    set_system_memory(sizeof(*this));
}

VertexDeclDX9::~VertexDeclDX9() {
    release(_vdecl9);
}

bool VertexDeclDX9::do_load(InStream& stream) {
    release(_vdecl9);
    const char* text = name().text();
    u32 size = 0;
    if (!read_record_start(stream, DeclChannel, text, Version, size))
        return false;
    u8 data[MaxBytes];
    if (!TV_CHECK_DATA_SIZE(size, data))
        return false;
    stream.read(size, data);
    D3DVERTEXELEMENT9 elements[MaxBytes / 8];
    const u32 count = size / 8;
    bool ended = false;
    for (u32 i = 0; i < count && !ended; ++i) {
        const u8* e = data + i * 8;
        elements[i] = {load16(e, stream._byte_order), load16(e + 2, stream._byte_order), e[4], e[5], e[6], e[7]};
        ended = elements[i].Stream == 0xFF;
    }
    if (!ended) {
        Log::error(DeclChannel, "vertex declaration \"%s\" has no D3DDECL_END within its %u bytes\n", text, size);
        return false;
    }
    set_device_memory(size);
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->CreateVertexDeclaration(elements, &_vdecl9);
    if (FAILED(hr)) {
        Log::error(DeclChannel, "failed to create DX9 vdecl:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool VertexDeclDX9::do_unload() {
    release(_vdecl9);
    return true;
}

bool VertexDeclDX9::set() {
    if (!ASSERT(_d3d_device) || !ASSERT(_vdecl9))
        return false;
    const HRESULT hr = _d3d_device->SetVertexDeclaration(_vdecl9);
    if (FAILED(hr)) {
        Log::error(DeclChannel, "SetVertexDeclaration failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

// ---- VertexProgDX9 ----

VertexProgDX9::VertexProgDX9(const char* name, IDirect3DDevice9* device) : VertexProg(name), _d3d_device(device) {
    set_system_memory(sizeof(*this));
}

VertexProgDX9::~VertexProgDX9() {
    release(_vs9);
    free_code();
}

void VertexProgDX9::free_code() {
    if (_code)
        MemoryManager::default_allocator()->free(_code);
    _code = nullptr;
}

void VertexProgDX9::dump(u32) {
    Log::print("  [VertexProgram] \"%s\":\n", name().text());
    Log::print("    code size = %u bytes\n", _code_size);
}

bool VertexProgDX9::do_load(InStream& stream) {
    release(_vs9);
    free_code();
    const char* text = name().text();
    u32 size = 0;
    if (!read_record_start(stream, ProgChannel, text, Version, size) || !whole_tokens(size, ProgChannel, text))
        return false;
    DWORD* code = static_cast<DWORD*>(MemoryManager::default_allocator()->alloc(size));
    if (!code) {
        Log::error(ProgChannel, "out of memory for the %u bytes of code of \"%s\"\n", size, text);
        return false;
    }
    read_tokens(stream, code, size / 4);
    if (!code_is_whole(code, size / 4, VertexCodeKind, ProgChannel, text)) {
        MemoryManager::default_allocator()->free(code);
        return false;
    }
    _code = code;
    _code_size = size;
    set_device_memory(size);
    return true;
}

bool VertexProgDX9::do_unload() {
    release(_vs9);
    return true;
}

bool VertexProgDX9::set() {
    if (!ASSERT(_d3d_device))
        return false;
    if (!_vs9) {
        // Without code (freed after the first attempt, or never loaded) the device is not asked: it would
        // refuse a null function.
        const HRESULT hr = _code ? _d3d_device->CreateVertexShader(_code, &_vs9) : D3DERR_INVALIDCALL;
        if (FAILED(hr))
            Log::error(ProgChannel, "failed to create DX9 vprog:\n%s\n", Direct3D9::error_text(hr));
        free_code();
    }
    if (!ASSERT(_vs9))
        return false;
    const HRESULT hr = _d3d_device->SetVertexShader(_vs9);
    if (FAILED(hr)) {
        Log::error(ProgChannel, "SetVertexShader failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

// ---- FragmentShaderDX9 ----

FragmentShaderDX9::FragmentShaderDX9(const char* name, IDirect3DDevice9* device)
    : FragmentShader(name), _d3d_device(device) {
    set_system_memory(sizeof(*this));
}

FragmentShaderDX9::~FragmentShaderDX9() {
    release(_ps9);
}

void FragmentShaderDX9::dump(u32) {
    Log::print("  [FragmentShader] \"%s\":\n", name().text());
    Log::print("    code size = %u bytes\n", _code_size);
}

bool FragmentShaderDX9::do_load(InStream& stream) {
    release(_ps9);
    const char* text = name().text();
    u32 size = 0;
    if (!read_record_start(stream, FragmentChannel, text, Version, size))
        return false;
    u8 data[MaxBytes];
    if (!TV_CHECK_DATA_SIZE(size, data) || !whole_tokens(size, FragmentChannel, text))
        return false;
    stream.read(size, data);
    DWORD code[MaxBytes / 4];
    for (u32 i = 0; i < size / 4; ++i)
        code[i] = load32(data + i * 4, stream._byte_order);
    if (!code_is_whole(code, size / 4, PixelCodeKind, FragmentChannel, text))
        return false;
    _code_size = size;
    set_device_memory(size);
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->CreatePixelShader(code, &_ps9);
    if (FAILED(hr)) {
        Log::error(FragmentChannel, "failed to create DX9 pixel-shader:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool FragmentShaderDX9::do_unload() {
    release(_ps9);
    return true;
}

bool FragmentShaderDX9::set() {
    if (!ASSERT(_d3d_device) || !ASSERT(_ps9))
        return false;
    const HRESULT hr = _d3d_device->SetPixelShader(_ps9);
    if (FAILED(hr)) {
        Log::error(FragmentChannel, "SetPixelShader failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}
