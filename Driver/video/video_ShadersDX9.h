// VertexDeclDX9, VertexProgDX9 and FragmentShaderDX9: the Direct3D 9 vertex declaration, vertex shader
// and pixel shader behind the engine's VertexDecl, VertexProg and FragmentShader (video_Shaders.h).
//
// Compiled record (format version 11; integers in the stream's byte order):
//   0   the 20-byte record header (rc_Resource.h); byte 12 the version, the u32 at 16 the payload length
//   20  the render class, the four characters "DX9 "
//   24  payload length - 4 bytes of data:
//       VertexDecl      D3DVERTEXELEMENT9 records of 8 bytes (stream and offset 16 bits, then type, method,
//                       usage and usage index 8 bits each) up to and with D3DDECL_END, under 1,024 bytes
//       VertexProg      vertex shader byte code
//       FragmentShader  pixel shader byte code, under 2,048 bytes
// The device reads a declaration up to its end element and code up to its end token without being told
// a length, so the loaders check both before any device call: a payload longer than the bytes that
// remain, a declaration without an element of stream 0xFF among its whole elements, or code that is not
// whole 32-bit tokens starting with the version token of its kind (0xFFFE.... vertex, 0xFFFF.... pixel)
// and reaching the end token 0x0000FFFF inside the data (comment blocks skipped whole) is refused with
// an error. A load replaces what an earlier load of the object made.
//
// Errors go to the class's channel ("VertexDeclDX9", "VertexProgDX9", "FragmentShaderDX9"). These
// objects live outside the default pool and are untouched by device resets. Main thread only.
#pragma once

#include "Driver/video/video_Shaders.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

class VertexDeclDX9 : public VertexDecl {
public:
    static constexpr u32 Version = 11;
    // Declarations of this many bytes or more are refused.
    static constexpr u32 MaxBytes = 1024;

    // The device must outlive the object.
    VertexDeclDX9(const char* name, IDirect3DDevice9* device);
    ~VertexDeclDX9() override;

    // SetVertexDeclaration; false, with "SetVertexDeclaration failed:\n%s\n", when refused.
    bool set();
    // A declaration from element descriptors of four words each: declarations come only from compiled
    // vertex-declaration resources, so every list is refused (false, nothing made).
    virtual bool build(const u32 (*)[4], u32) { return false; }

    IDirect3DVertexDeclaration9* d3d_decl() const { return _vdecl9; }

protected:
    // The declaration is made at once; "failed to create DX9 vdecl:\n%s\n" when the device refuses.
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    IDirect3DDevice9* _d3d_device;
    IDirect3DVertexDeclaration9* _vdecl9 = nullptr;
};

class VertexProgDX9 : public VertexProg {
public:
    static constexpr u32 Version = 11;

    VertexProgDX9(const char* name, IDirect3DDevice9* device);
    ~VertexProgDX9() override;

    // Prints "  [VertexProgram] \"%s\":\n" and "    code size = %u bytes\n" as raw log text.
    void dump(u32 detail) override;

    // Creates the shader from the loaded code at the first call and frees the code, whether the creation
    // succeeded or not; then SetVertexShader. A failed creation logs "failed to create DX9 vprog:\n%s\n",
    // and so does every later call, which has no code left to try; those calls then fail the assertion
    // "_vs9". True only when the shader exists and SetVertexShader succeeded ("SetVertexShader
    // failed:\n%s\n" otherwise).
    bool set();

    IDirect3DVertexShader9* d3d_shader() const { return _vs9; }
    // The code kept until the first set (null afterwards) and its size in bytes.
    const DWORD* code() const { return _code; }
    u32 code_size() const { return _code_size; }

protected:
    // Keeps a copy of the code; no Direct3D object is made until the first set.
    bool do_load(InStream& stream) override;
    // Releases the shader and keeps the code, if any is left.
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    void free_code();

    IDirect3DDevice9* _d3d_device;
    IDirect3DVertexShader9* _vs9 = nullptr;
    DWORD* _code = nullptr;
    u32 _code_size = 0;
};

class FragmentShaderDX9 : public FragmentShader {
public:
    static constexpr u32 Version = 11;
    // Code of this many bytes or more is refused.
    static constexpr u32 MaxBytes = 2048;

    FragmentShaderDX9(const char* name, IDirect3DDevice9* device);
    ~FragmentShaderDX9() override;

    // Prints "  [FragmentShader] \"%s\":\n" and "    code size = %u bytes\n" as raw log text.
    void dump(u32 detail) override;

    // SetPixelShader; false, with "SetPixelShader failed:\n%s\n", when refused.
    bool set();

    IDirect3DPixelShader9* d3d_shader() const { return _ps9; }
    u32 code_size() const { return _code_size; }

protected:
    // The shader is made at once; "failed to create DX9 pixel-shader:\n%s\n" when the device refuses.
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    IDirect3DDevice9* _d3d_device;
    IDirect3DPixelShader9* _ps9 = nullptr;
    u32 _code_size = 0;
};
