// Vertex declarations, vertex programs and fragment shaders from compiled "DX9 " records made by the
// package builder: the record checks, the limits, the device calls and the binding.
#include "Core/ct/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "tools/package_builder.h"

#include "VideoTestSupport.h"

#include <functional>

namespace {

using video_test::RenderRig;

// Token values written from the Direct3D 9 byte-code encoding: version tokens 0xFFFE0000 | major << 8 | minor
// (vertex) and 0xFFFF0000 | ... (pixel), nop 0, a comment block 0xFFFE | length << 16, the end 0x0000FFFF.
constexpr u32 Vs11 = 0xFFFE0101, Ps11 = 0xFFFF0101, Nop = 0, End = 0x0000FFFF;
u32 comment_token(u32 length) {
    return 0xFFFE | length << 16;
}

// A vs_1_1 program (dcl_position v0; dcl_color v1; m4x4 r9, v0, c3; mov oPos, r9; mov oD0, v1) and a
// ps_1_1 shader (mov r0, v0), as the D3D9 encoding writes them.
const std::vector<u32> s_vertex_code = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                                        0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                                        0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
const std::vector<u32> s_pixel_code = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};

std::vector<u8> le_tokens(const std::vector<u32>& tokens) {
    std::vector<u8> out;
    for (u32 t : tokens)
        out.insert(out.end(), {u8(t), u8(t >> 8), u8(t >> 16), u8(t >> 24)});
    return out;
}

// D3DVERTEXELEMENT9 records: stream and offset little-endian 16 bits, then type, method, usage, usage index.
std::vector<u8> le_elements(const std::vector<D3DVERTEXELEMENT9>& elements) {
    std::vector<u8> out;
    for (const D3DVERTEXELEMENT9& e : elements)
        out.insert(out.end(), {u8(e.Stream), u8(e.Stream >> 8), u8(e.Offset), u8(e.Offset >> 8), e.Type, e.Method,
                               e.Usage, e.UsageIndex});
    return out;
}

const std::vector<D3DVERTEXELEMENT9> s_elements = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
    D3DDECL_END(),
};

// The payload: the render class and the data.
std::vector<u8> payload_of(const std::vector<u8>& data, const char* render_class = "DX9 ") {
    std::vector<u8> out(render_class, render_class + 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The one record of a package the builder wrote: stored, it is the package's last 20 + payload bytes.
std::vector<u8> built_record(const char* class_name, const char* name, const std::vector<u8>& payload,
                             u8 version = 11) {
    tp25::Package package;
    package.add(class_name, name, version, payload);
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
    const size_t size = ResourceHeader::Size + payload.size();
    if (bytes.size() < size)
        return {};
    return std::vector<u8>(bytes.end() - std::ptrdiff_t(size), bytes.end());
}

bool load_record(Resource& resource, const std::vector<u8>& record) {
    InMemStream stream(record.data(), u32(record.size()));
    return resource.load(stream);
}

// The elements a declaration holds on the device, end element included.
std::vector<D3DVERTEXELEMENT9> device_elements(IDirect3DVertexDeclaration9* decl) {
    UINT count = 0;
    if (!decl || FAILED(decl->GetDeclaration(nullptr, &count)))
        return {};
    std::vector<D3DVERTEXELEMENT9> out(count);
    decl->GetDeclaration(out.data(), &count);
    return out;
}

bool same_elements(const std::vector<D3DVERTEXELEMENT9>& a, const std::vector<D3DVERTEXELEMENT9>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Stream != b[i].Stream || a[i].Offset != b[i].Offset || a[i].Type != b[i].Type ||
            a[i].Method != b[i].Method || a[i].Usage != b[i].Usage || a[i].UsageIndex != b[i].UsageIndex)
            return false;
    return true;
}

template <class Shader9> std::vector<u32> device_tokens(Shader9* shader) {
    UINT size = 0;
    if (!shader || FAILED(shader->GetFunction(nullptr, &size)))
        return {};
    std::vector<u32> out(size / 4);
    shader->GetFunction(out.data(), &size);
    return out;
}

u32 calls_of(const d3d9::NullBackend& null, d3d9::Method method) {
    u32 n = 0;
    for (u32 i = 0; i < null.call_count(); ++i)
        n += null.call(i).method == method;
    return n;
}

std::string with_text(const char* prefix, HRESULT code) {
    return std::string(prefix) + Direct3D9::error_text(code) + "\n";
}

TEST(VertexDeclDX9, ADeclarationLoadsWithItsElementsAndBinds) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexDeclDX9 decl("mesh:vdecl", rig.device());
    EXPECT_EQ(Handle::get(decl.ref().handle), static_cast<VertexDecl*>(&decl));
    ASSERT_TRUE(load_record(decl, built_record("VertexDecl", "mesh:vdecl", payload_of(le_elements(s_elements)))));
    EXPECT_TRUE(same_elements(device_elements(decl.d3d_decl()), s_elements));
    EXPECT_EQ(decl.device_memory(), 32u);
    EXPECT_EQ(decl.system_memory(), sizeof(VertexDeclDX9));
    EXPECT_EQ(decl.reserved(1, 2), 0);

    rig.null->clear_calls();
    EXPECT_TRUE(decl.set());
    EXPECT_EQ(static_cast<void*>(rig.null->declaration()), static_cast<void*>(decl.d3d_decl()));
    rig.device()->SetVertexDeclaration(nullptr);
    EXPECT_TRUE(decl.unload());
    EXPECT_EQ(decl.d3d_decl(), nullptr);

    // In a big-endian stream the elements' 16-bit fields are big-endian.
    std::vector<u8> record = built_record("VertexDecl", "mesh:vdecl", payload_of(le_elements(s_elements)));
    for (size_t at = ResourceHeader::Size + 4; at + 8 <= record.size(); at += 8) {
        std::swap(record[at], record[at + 1]);
        std::swap(record[at + 2], record[at + 3]);
    }
    InMemStream big(record.data(), u32(record.size()));
    big._byte_order = byteOrderBigEndian;
    ASSERT_TRUE(decl.load(big));
    EXPECT_TRUE(same_elements(device_elements(decl.d3d_decl()), s_elements));
    EXPECT_TRUE(video_test::errors(log, "VertexDeclDX9").empty());

    const Handle handle = decl.ref().handle;
    {
        VertexDeclDX9 other("other", rig.device());
        EXPECT_NE(other.ref().handle.value(), handle.value());
    }
    EXPECT_EQ(Handle::get(handle), static_cast<VertexDecl*>(&decl));
}

TEST(VertexDeclDX9, TheDataMustBeUnder1024BytesAndHoldItsEndElement) {
    // Filler after the end element is never read by the device.
    auto padded = [](std::vector<D3DVERTEXELEMENT9> elements, size_t bytes) {
        std::vector<u8> data = le_elements(elements);
        data.resize(bytes, 0x5A);
        return data;
    };
    std::vector<D3DVERTEXELEMENT9> no_end(s_elements.begin(), s_elements.end() - 1);
    std::vector<u8> half_end = le_elements(no_end);
    half_end.insert(half_end.end(), {0xFF, 0x00, 0x00, 0x00}); // an end element cut after 4 bytes
    std::vector<D3DVERTEXELEMENT9> bad_type = s_elements;
    bad_type[1].Type = 99;
    struct Case {
        const char* name;
        std::vector<u8> data;
        bool loads;
        const char* assertion; // null: none
        std::string error;     // "" for none; device refusals end with the result text
    };
    const std::string none;
    const Case cases[] = {
        {"1,016 bytes (127 elements' room)", padded(s_elements, 1016), true, nullptr, none},
        {"1,024 bytes (128 elements' room)", padded(s_elements, 1024), false, "size < (sizeof(data)/sizeof(data[0]))",
         none},
        {"no end element", le_elements(no_end), false, nullptr,
         "vertex declaration \"decl\" has no D3DDECL_END within its 24 bytes\n"},
        {"an end element cut short", half_end, false, nullptr,
         "vertex declaration \"decl\" has no D3DDECL_END within its 28 bytes\n"},
        {"no data", {}, false, nullptr, "vertex declaration \"decl\" has no D3DDECL_END within its 0 bytes\n"},
        {"an element the device refuses", le_elements(bad_type), false, nullptr,
         with_text("failed to create DX9 vdecl:\n", D3DERR_INVALIDCALL)},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AssertRecorder asserts;
        log.clear();
        rig.null->clear_calls();
        VertexDeclDX9 decl("decl", rig.device());
        EXPECT_EQ(load_record(decl, built_record("VertexDecl", "decl", payload_of(c.data))), c.loads);
        EXPECT_EQ(decl.d3d_decl() != nullptr, c.loads);
        if (c.assertion)
            EXPECT_TRUE(asserts.fired(c.assertion));
        else
            EXPECT_EQ(asserts.count(), 0u);
        const bool device_asked = c.loads || c.error.rfind("failed to create", 0) == 0;
        EXPECT_EQ(calls_of(*rig.null, d3d9::methodCreateVertexDeclaration), device_asked ? 1u : 0u);
        EXPECT_EQ(video_test::errors(log, "VertexDeclDX9"),
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        if (c.loads) {
            EXPECT_TRUE(same_elements(device_elements(decl.d3d_decl()), s_elements));
        }
    }
}

// The record checks the three classes share, each class on its channel.
TEST(ShadersDX9Records, TheHeaderVersionPayloadLengthAndRenderClassAreChecked) {
    using Tamper = std::function<void(std::vector<u8>&)>;
    struct Case {
        const char* name;
        u8 version;
        const char* render_class;
        Tamper tamper;
        const char* error; // %s: the resource name
    };
    const Tamper none = [](std::vector<u8>&) {};
    const Case cases[] = {
        {"version 10", 10, "DX9 ", none, "version mismatch in \"%s\": need 11, got 10; package must be rebuilt\n"},
        {"version 12", 12, "DX9 ", none, "version mismatch in \"%s\": need 11, got 12; package must be rebuilt\n"},
        {"render class DX8", 11, "DX8 ", none, "unexpected render-class \"DX8 \", must be \"DX9 \"\n"},
        {"render class dx9", 11, "dx9 ", none, "unexpected render-class \"dx9 \", must be \"DX9 \"\n"},
        {"a payload longer than the record", 11, "DX9 ", [](std::vector<u8>& r) { r[16] += 1; },
         "payload of %P bytes in \"%s\" runs past the %R bytes that remain\n"},
        {"a payload without its render class", 11, "DX9 ",
         [](std::vector<u8>& r) { r[16] = 3, r[17] = r[18] = r[19] = 0; },
         "payload of 3 bytes in \"%s\" has no room for its render-class\n"},
        {"a record cut inside its header", 11, "DX9 ", [](std::vector<u8>& r) { r.resize(12); },
         "record of \"%s\" is cut short: 12 bytes, its header needs 20\n"},
    };
    struct Class {
        const char* class_name;
        const char* channel;
        std::vector<u8> data;
        std::function<std::unique_ptr<Resource>(IDirect3DDevice9*)> make;
    };
    const Class classes[] = {
        {"VertexDecl", "VertexDeclDX9", le_elements(s_elements),
         [](IDirect3DDevice9* d) { return std::make_unique<VertexDeclDX9>("record", d); }},
        {"VertexProg", "VertexProgDX9", le_tokens(s_vertex_code),
         [](IDirect3DDevice9* d) { return std::make_unique<VertexProgDX9>("record", d); }},
        {"FragmentShader", "FragmentShaderDX9", le_tokens(s_pixel_code),
         [](IDirect3DDevice9* d) { return std::make_unique<FragmentShaderDX9>("record", d); }},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Class& k : classes) {
        // The untouched record loads.
        std::unique_ptr<Resource> good = k.make(rig.device());
        EXPECT_TRUE(load_record(*good, built_record(k.class_name, "record", payload_of(k.data)))) << k.class_name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.class_name) + ": " + c.name);
            std::vector<u8> record =
                built_record(k.class_name, "record", payload_of(k.data, c.render_class), c.version);
            c.tamper(record);
            std::string error = c.error;
            const auto replace = [&error](const std::string& key, const std::string& value) {
                const size_t at = error.find(key);
                if (at != std::string::npos)
                    error.replace(at, key.size(), value);
            };
            replace("%s", "record");
            replace("%P", std::to_string(4 + k.data.size() + 1));
            replace("%R", std::to_string(4 + k.data.size()));
            log.clear();
            rig.null->clear_calls();
            std::unique_ptr<Resource> object = k.make(rig.device());
            EXPECT_FALSE(load_record(*object, record));
            EXPECT_EQ(video_test::errors(log, k.channel), std::vector<std::string>{error});
            EXPECT_EQ(rig.null->call_count(), 0u);
        }
    }
}

TEST(VertexProgDX9, TheShaderIsMadeAtTheFirstBindOnlyAndTheCodeIsDroppedThen) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexProgDX9 prog("mesh:vprog", rig.device());
    rig.null->clear_calls();
    ASSERT_TRUE(load_record(prog, built_record("VertexProg", "mesh:vprog", payload_of(le_tokens(s_vertex_code)))));
    EXPECT_EQ(rig.null->call_count(), 0u);
    EXPECT_EQ(prog.code_size(), 72u);
    EXPECT_EQ(prog.device_memory(), 72u);
    ASSERT_NE(prog.code(), nullptr);
    EXPECT_EQ(std::vector<u32>(prog.code(), prog.code() + 18), s_vertex_code);

    EXPECT_TRUE(prog.set());
    EXPECT_TRUE(prog.set());
    EXPECT_EQ(calls_of(*rig.null, d3d9::methodCreateVertexShader), 1u);
    EXPECT_EQ(calls_of(*rig.null, d3d9::methodSetVertexShader), 2u);
    EXPECT_EQ(prog.code(), nullptr);
    EXPECT_EQ(device_tokens(prog.d3d_shader()), s_vertex_code);
    EXPECT_EQ(static_cast<void*>(rig.null->vertex_shader()), static_cast<void*>(prog.d3d_shader()));
    EXPECT_TRUE(video_test::errors(log, "VertexProgDX9").empty());

    // Unloaded after its first bind it has no code to make the shader from; loading again brings it back.
    rig.device()->SetVertexShader(nullptr);
    EXPECT_TRUE(prog.unload());
    {
        test::AssertRecorder asserts;
        EXPECT_FALSE(prog.set());
        EXPECT_TRUE(asserts.fired("_vs9"));
    }
    ASSERT_TRUE(load_record(prog, built_record("VertexProg", "mesh:vprog", payload_of(le_tokens(s_vertex_code)))));
    EXPECT_TRUE(prog.set());
    rig.device()->SetVertexShader(nullptr);

    log.clear();
    prog.dump(0);
    EXPECT_EQ(log.raw_text(), "  [VertexProgram] \"mesh:vprog\":\n    code size = 72 bytes\n");
    EXPECT_EQ(Handle::get(prog.ref().handle), static_cast<VertexProg*>(&prog));
}

TEST(VertexProgDX9, AProgramThatFailedToBeMadeFailsAtEveryBindWithoutAskingAgain) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexProgDX9 prog("broken", rig.device());
    ASSERT_TRUE(load_record(prog, built_record("VertexProg", "broken", payload_of(le_tokens(s_vertex_code)))));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexShader, 1, D3DERR_OUTOFVIDEOMEMORY));
    rig.null->clear_calls();
    for (int bind = 0; bind < 3; ++bind)
        EXPECT_FALSE(prog.set()) << bind;
    EXPECT_EQ(calls_of(*rig.null, d3d9::methodCreateVertexShader), 1u);
    EXPECT_EQ(calls_of(*rig.null, d3d9::methodSetVertexShader), 0u);
    const std::vector<std::string> errors = video_test::errors(log, "VertexProgDX9");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], with_text("failed to create DX9 vprog:\n", D3DERR_OUTOFVIDEOMEMORY));
    for (const std::string& later : {errors[1], errors[2]})
        EXPECT_EQ(later, with_text("failed to create DX9 vprog:\n", D3DERR_INVALIDCALL));
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_TRUE(asserts.fired("_vs9"));
    EXPECT_EQ(prog.code(), nullptr);
}

// Code checks, for vertex programs (at load, before any device call) and fragment shaders.
TEST(ShadersDX9Code, CodeMustBeWholeTokensOfItsKindReachingItsEndToken) {
    std::vector<u32> big_pixel(511, Nop); // 2,044 bytes
    big_pixel.front() = Ps11;
    big_pixel.back() = End;
    std::vector<u32> too_big_pixel(512, Nop); // 2,048 bytes
    too_big_pixel.front() = Ps11;
    too_big_pixel.back() = End;
    auto bytes_minus = [](const std::vector<u32>& tokens, size_t cut) {
        std::vector<u8> out = le_tokens(tokens);
        out.resize(out.size() - cut);
        return out;
    };
    struct Case {
        const char* name;
        bool pixel;
        std::vector<u8> code;
        bool loads;
        std::string error;
        const char* assertion = nullptr;
    };
    const Case cases[] = {
        {"vertex code", false, le_tokens(s_vertex_code), true, ""},
        {"pixel code", true, le_tokens(s_pixel_code), true, ""},
        {"pixel code for a vertex program", false, le_tokens(s_pixel_code), false,
         "code of \"code\" does not start with a vertex shader version token (0xFFFF0101)\n"},
        {"vertex code for a fragment shader", true, le_tokens(s_vertex_code), false,
         "code of \"code\" does not start with a pixel shader version token (0xFFFE0101)\n"},
        {"no end token", false, le_tokens({Vs11, Nop, Nop}), false,
         "code of \"code\" does not reach the end token 0x0000FFFF within its 12 bytes\n"},
        {"an end token inside a comment only", false, le_tokens({Vs11, comment_token(2), End, End}), false,
         "code of \"code\" does not reach the end token 0x0000FFFF within its 16 bytes\n"},
        {"a comment running past the end", true, le_tokens({Ps11, comment_token(9), End}), false,
         "code of \"code\" does not reach the end token 0x0000FFFF within its 12 bytes\n"},
        {"a comment holding the end token, then the end", false, le_tokens({Vs11, comment_token(2), End, 7, End}), true,
         ""},
        {"a part token", false, bytes_minus(s_vertex_code, 1), false,
         "code of \"code\" is 71 bytes, not a version token, whole 32-bit tokens and an end token\n"},
        {"the version token alone", true, le_tokens({Ps11}), false,
         "code of \"code\" is 4 bytes, not a version token, whole 32-bit tokens and an end token\n"},
        {"2,044 bytes of pixel code", true, le_tokens(big_pixel), true, ""},
        {"2,048 bytes of pixel code", true, le_tokens(too_big_pixel), false, "",
         "size < (sizeof(data)/sizeof(data[0]))"},
        {"2,048 bytes of vertex code", false, le_tokens(too_big_pixel), false,
         "code of \"code\" does not start with a vertex shader version token (0xFFFF0101)\n"},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AssertRecorder asserts;
        log.clear();
        rig.null->clear_calls();
        const char* channel = c.pixel ? "FragmentShaderDX9" : "VertexProgDX9";
        const std::vector<u8> record =
            built_record(c.pixel ? "FragmentShader" : "VertexProg", "code", payload_of(c.code));
        if (c.pixel) {
            FragmentShaderDX9 shader("code", rig.device());
            EXPECT_EQ(load_record(shader, record), c.loads);
            EXPECT_EQ(shader.d3d_shader() != nullptr, c.loads);
            EXPECT_EQ(calls_of(*rig.null, d3d9::methodCreatePixelShader), c.loads ? 1u : 0u);
        } else {
            VertexProgDX9 prog("code", rig.device());
            EXPECT_EQ(load_record(prog, record), c.loads);
            EXPECT_EQ(prog.code() != nullptr, c.loads);
            if (c.loads) {
                EXPECT_TRUE(prog.set());
                rig.device()->SetVertexShader(nullptr);
            }
        }
        EXPECT_EQ(video_test::errors(log, channel),
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        if (c.assertion)
            EXPECT_TRUE(asserts.fired(c.assertion));
        else
            EXPECT_EQ(asserts.count(), 0u);
    }
}

TEST(FragmentShaderDX9, AShaderIsMadeAtLoadAndBinds) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    FragmentShaderDX9 shader("mesh:fshader", rig.device());
    EXPECT_EQ(shader.reserved(), -1);
    {
        test::AssertRecorder asserts;
        EXPECT_FALSE(shader.set());
        EXPECT_TRUE(asserts.fired("_ps9"));
    }
    ASSERT_TRUE(
        load_record(shader, built_record("FragmentShader", "mesh:fshader", payload_of(le_tokens(s_pixel_code)))));
    EXPECT_EQ(device_tokens(shader.d3d_shader()), s_pixel_code);
    EXPECT_EQ(shader.code_size(), 20u);
    EXPECT_EQ(shader.device_memory(), 20u);
    EXPECT_TRUE(shader.set());
    EXPECT_EQ(static_cast<void*>(rig.null->pixel_shader()), static_cast<void*>(shader.d3d_shader()));
    rig.device()->SetPixelShader(nullptr);
    log.clear();
    shader.dump(0);
    EXPECT_EQ(log.raw_text(), "  [FragmentShader] \"mesh:fshader\":\n    code size = 20 bytes\n");
    EXPECT_EQ(Handle::get(shader.ref().handle), static_cast<FragmentShader*>(&shader));
    EXPECT_TRUE(shader.unload());
    EXPECT_EQ(shader.d3d_shader(), nullptr);
}

TEST(ShadersDX9Failures, RefusedCreationsAndBindingsAreLoggedWithTheResultText) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    VertexDeclDX9 decl("decl", rig.device());
    FragmentShaderDX9 shader("shader", rig.device());
    VertexProgDX9 prog("prog", rig.device());
    const std::vector<u8> decl_record = built_record("VertexDecl", "decl", payload_of(le_elements(s_elements)));
    const std::vector<u8> shader_record = built_record("FragmentShader", "shader", payload_of(le_tokens(s_pixel_code)));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexDeclaration, 1, E_OUTOFMEMORY));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreatePixelShader, 1, E_OUTOFMEMORY));
    EXPECT_FALSE(load_record(decl, decl_record));
    EXPECT_FALSE(load_record(shader, shader_record));
    EXPECT_EQ(video_test::errors(log, "VertexDeclDX9"),
              std::vector<std::string>{with_text("failed to create DX9 vdecl:\n", E_OUTOFMEMORY)});
    EXPECT_EQ(video_test::errors(log, "FragmentShaderDX9"),
              std::vector<std::string>{with_text("failed to create DX9 pixel-shader:\n", E_OUTOFMEMORY)});

    ASSERT_TRUE(load_record(decl, decl_record));
    ASSERT_TRUE(load_record(shader, shader_record));
    ASSERT_TRUE(load_record(prog, built_record("VertexProg", "prog", payload_of(le_tokens(s_vertex_code)))));
    log.clear();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetVertexDeclaration, 1, E_FAIL));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetPixelShader, 1, E_FAIL));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetVertexShader, 1, E_FAIL));
    EXPECT_FALSE(decl.set());
    EXPECT_FALSE(shader.set());
    EXPECT_FALSE(prog.set());
    EXPECT_NE(prog.d3d_shader(), nullptr); // made; only the binding failed
    EXPECT_EQ(video_test::errors(log, "VertexDeclDX9"),
              std::vector<std::string>{with_text("SetVertexDeclaration failed:\n", E_FAIL)});
    EXPECT_EQ(video_test::errors(log, "FragmentShaderDX9"),
              std::vector<std::string>{with_text("SetPixelShader failed:\n", E_FAIL)});
    EXPECT_EQ(video_test::errors(log, "VertexProgDX9"),
              std::vector<std::string>{with_text("SetVertexShader failed:\n", E_FAIL)});
    EXPECT_TRUE(prog.set());
    rig.device()->SetVertexShader(nullptr);
}

// The pool the video system will register for a class: objects on the render's device, loaded from the
// records a package brings.
template <class T> class DevicePool : public ResourcePool {
public:
    DevicePool(const char* class_name, IDirect3DDevice9* device) : ResourcePool(class_name), _device(device) {}
    ~DevicePool() override { destroy_all(); }

    bool create(const char* name, const char* package, InStream& stream) override {
        T* resource = new T(name, _device);
        if (!static_cast<Resource*>(resource)->load(stream)) {
            delete resource;
            return false;
        }
        return enter(resource, package, 0);
    }
    bool recreate(const char* name, const char* package, InStream& stream) override {
        if (auto* entry = _entries.find(HString(name).hash()))
            return entry->value.resource->load(stream);
        return create(name, package, stream);
    }

private:
    IDirect3DDevice9* _device;
};

TEST(ShadersDX9Packages, ThePackageBuildersRecordsLoadThroughTheResourceCache) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    {
        DevicePool<VertexDeclDX9> decls("VertexDecl", rig.device());
        DevicePool<VertexProgDX9> progs("VertexProg", rig.device());
        DevicePool<FragmentShaderDX9> shaders("FragmentShader", rig.device());
        cache->register_class(&decls);
        cache->register_class(&progs);
        cache->register_class(&shaders);

        tp25::Package package;
        package.add("VertexDecl", "scene:vdecl", u8(tp25::class_version("VertexDecl")),
                    payload_of(le_elements(s_elements)), tp25::methodLZ4);
        package.add("VertexProg", "scene:vprog", u8(tp25::class_version("VertexProg")),
                    payload_of(le_tokens(s_vertex_code)), tp25::methodLZF);
        package.add("FragmentShader", "scene:fshader", u8(tp25::class_version("FragmentShader")),
                    payload_of(le_tokens(s_pixel_code)));
        package.add("FragmentShader", "scene:old", 10, payload_of(le_tokens(s_pixel_code)));
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(cache->load_builtin_package(stream, "scene"));

        auto* decl = static_cast<VertexDeclDX9*>(decls.find(HString("scene:vdecl")));
        auto* prog = static_cast<VertexProgDX9*>(progs.find(HString("scene:vprog")));
        auto* shader = static_cast<FragmentShaderDX9*>(shaders.find(HString("scene:fshader")));
        ASSERT_TRUE(decl && prog && shader);
        EXPECT_TRUE(same_elements(device_elements(decl->d3d_decl()), s_elements));
        ASSERT_TRUE(prog->set());
        EXPECT_EQ(device_tokens(prog->d3d_shader()), s_vertex_code);
        EXPECT_EQ(device_tokens(shader->d3d_shader()), s_pixel_code);
        EXPECT_EQ(shaders.find(HString("scene:old")), nullptr);
        EXPECT_EQ(
            video_test::errors(log, "FragmentShaderDX9"),
            std::vector<std::string>{"version mismatch in \"scene:old\": need 11, got 10; package must be rebuilt\n"});
        rig.device()->SetVertexShader(nullptr);

        cache->unload_package("scene");
        cache->unregister_class(&shaders);
        cache->unregister_class(&progs);
        cache->unregister_class(&decls);
    }
    cache->uninitialize();
}

// The shader tools' fixtures, assembled and written by tp25pack when the tests are built: every record
// loads and binds, and the default ones are the tokens and elements the device's own defaults use.
TEST(ShadersDX9Packages, TheAssembledFixturesLoadThroughTheLoaders) {
    const std::string bytes = test::read_file(TARVOS_SHADER_FIXTURE_PACKAGE);
    ASSERT_FALSE(bytes.empty()) << TARVOS_SHADER_FIXTURE_PACKAGE;
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    {
        DevicePool<VertexDeclDX9> decls("VertexDecl", rig.device());
        DevicePool<VertexProgDX9> progs("VertexProg", rig.device());
        DevicePool<FragmentShaderDX9> shaders("FragmentShader", rig.device());
        cache->register_class(&decls);
        cache->register_class(&progs);
        cache->register_class(&shaders);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(cache->load_builtin_package(stream, "shader_fixtures"));
        for (const char* channel : {"VertexDeclDX9", "VertexProgDX9", "FragmentShaderDX9", "ResourceCache"})
            EXPECT_TRUE(video_test::errors(log, channel).empty()) << channel;

        Array<Resource*> all;
        ASSERT_GT(progs.collect_all(all), 0u);
        for (Resource* r : all) {
            EXPECT_TRUE(static_cast<VertexProgDX9*>(r)->set()) << r->name().text();
            rig.device()->SetVertexShader(nullptr);
        }
        ASSERT_GT(shaders.collect_all(all), 0u);
        for (Resource* r : all) {
            EXPECT_TRUE(static_cast<FragmentShaderDX9*>(r)->set()) << r->name().text();
            rig.device()->SetPixelShader(nullptr);
        }
        ASSERT_GT(decls.collect_all(all), 0u);
        for (Resource* r : all) {
            EXPECT_TRUE(static_cast<VertexDeclDX9*>(r)->set()) << r->name().text();
            rig.device()->SetVertexDeclaration(nullptr);
        }

        auto* decl = static_cast<VertexDeclDX9*>(decls.find(HString("default")));
        auto* prog = static_cast<VertexProgDX9*>(progs.find(HString("default")));
        auto* shader = static_cast<FragmentShaderDX9*>(shaders.find(HString("default")));
        ASSERT_TRUE(decl && prog && shader);
        const std::vector<D3DVERTEXELEMENT9> default_elements = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END(),
        };
        EXPECT_TRUE(same_elements(device_elements(decl->d3d_decl()), default_elements));
        EXPECT_EQ(device_tokens(prog->d3d_shader()), s_vertex_code);
        EXPECT_EQ(device_tokens(shader->d3d_shader()), s_pixel_code);

        cache->unload_package("shader_fixtures");
        cache->unregister_class(&shaders);
        cache->unregister_class(&progs);
        cache->unregister_class(&decls);
    }
    cache->uninitialize();
}

} // namespace
