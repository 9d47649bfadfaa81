// One frame of a scene of 1,000 static meshes (spheres of 200 triangles sharing 16 data resources, each with its
// own lit material: 12 opaque and 4 alpha-blended; every fourth node sways), drawn by the visual world's Opaque
// and Transparent passes, against a replay of that frame's calls recorded once.
//
// Two phases in one run: on the OpenGL backend (Mesa's llvmpipe, LP_NUM_THREADS=2, SDL's offscreen driver,
// 256 x 256), where the peer is the frame's GL calls, recorded through the backend's table of entry points and
// replayed through the real ones (BenchGLRecord.h; our layers above GL take no part in it), and each frame ends
// with glFinish so that the rasteriser's work is inside it; then on the null backend (call log and read-only
// checks off), where only the processor's work is left: the scene walk, culling, sorting, materials, the state
// cache and the submission against the device core alone, and the peer is the frame's Direct3D 9 device calls
// issued directly on the same device. Those calls are recorded by a device that forwards every call to the real
// one, attached to the video system's render for the whole null phase (so the engine's rows pay one forwarding
// call per device call, the replay none). Both sides reuse their memory: the render list, the recorded lists and
// the device's objects persist. Before timing, the GL phase checks that the replay draws the frame's picture
// (within 2/255 in every channel) and stops the program when it does not. Every row has its own name; with
// --benchmark_out both phases' rows go into the one file.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_GL.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_GLHook.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "tools/package_builder.h"

#include "BenchGL.h"
#include "BenchGLRecord.h"
#include "BenchMain.h"
#include "BenchStaticMesh.h"
#include "BenchVideo.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 Size = 256;
constexpr u32 Nodes = 1000, Columns = 40;
constexpr u32 Kinds = 16, BlendedFrom = 12;

// One recorded device call.
struct Op {
    enum Kind : u8 {
        opBeginScene,
        opEndScene,
        opClear,
        opViewport,
        opScissor,
        opRenderState,
        opSamplerState,
        opStageState,
        opTexture,
        opDeclaration,
        opVertexShader,
        opPixelShader,
        opVertexConstants,
        opPixelConstants,
        opStream,
        opIndices,
        opDraw,
        opDrawIndexed,
        opRenderTarget,
        opDepthStencil,
    };
    Kind kind;
    u32 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    void* object = nullptr;
    f32 z = 0.0f;
};

// Forwards every call to the real device; while recording, keeps the calls that change the device or draw.
// Calls it cannot replay (user-memory draws, state blocks) are counted.
class RecordingDevice final : public IDirect3DDevice9 {
public:
    explicit RecordingDevice(IDirect3DDevice9* real) : _real(real) {}
    IDirect3DDevice9* real() const { return _real; }

    bool recording = false;
    std::vector<Op> ops;
    std::vector<f32> floats;
    std::vector<D3DVIEWPORT9> viewports;
    std::vector<RECT> rects;
    u32 unreplayable = 0;

    // Issues the recorded calls on the real device.
    void replay() const {
        IDirect3DDevice9* d = _real;
        for (const Op& o : ops) {
            switch (o.kind) {
            case Op::opBeginScene:
                d->BeginScene();
                break;
            case Op::opEndScene:
                d->EndScene();
                break;
            case Op::opClear:
                d->Clear(0, nullptr, o.a, o.b, o.z, o.c);
                break;
            case Op::opViewport:
                d->SetViewport(&viewports[o.a]);
                break;
            case Op::opScissor:
                d->SetScissorRect(&rects[o.a]);
                break;
            case Op::opRenderState:
                d->SetRenderState(D3DRENDERSTATETYPE(o.a), o.b);
                break;
            case Op::opSamplerState:
                d->SetSamplerState(o.a, D3DSAMPLERSTATETYPE(o.b), o.c);
                break;
            case Op::opStageState:
                d->SetTextureStageState(o.a, D3DTEXTURESTAGESTATETYPE(o.b), o.c);
                break;
            case Op::opTexture:
                d->SetTexture(o.a, static_cast<IDirect3DBaseTexture9*>(o.object));
                break;
            case Op::opDeclaration:
                d->SetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(o.object));
                break;
            case Op::opVertexShader:
                d->SetVertexShader(static_cast<IDirect3DVertexShader9*>(o.object));
                break;
            case Op::opPixelShader:
                d->SetPixelShader(static_cast<IDirect3DPixelShader9*>(o.object));
                break;
            case Op::opVertexConstants:
                d->SetVertexShaderConstantF(o.a, &floats[o.c], o.b);
                break;
            case Op::opPixelConstants:
                d->SetPixelShaderConstantF(o.a, &floats[o.c], o.b);
                break;
            case Op::opStream:
                d->SetStreamSource(o.a, static_cast<IDirect3DVertexBuffer9*>(o.object), o.b, o.c);
                break;
            case Op::opIndices:
                d->SetIndices(static_cast<IDirect3DIndexBuffer9*>(o.object));
                break;
            case Op::opDraw:
                d->DrawPrimitive(D3DPRIMITIVETYPE(o.a), o.b, o.c);
                break;
            case Op::opDrawIndexed:
                d->DrawIndexedPrimitive(D3DPRIMITIVETYPE(o.a), INT(o.b), o.c, o.d, o.e, o.f);
                break;
            case Op::opRenderTarget:
                d->SetRenderTarget(o.a, static_cast<IDirect3DSurface9*>(o.object));
                break;
            case Op::opDepthStencil:
                d->SetDepthStencilSurface(static_cast<IDirect3DSurface9*>(o.object));
                break;
            }
        }
    }

    // IUnknown: the render's references to this object are not counted; it lives as long as the benchmark.
    HRESULT QueryInterface(REFIID iid, void** out) override { return _real->QueryInterface(iid, out); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT TestCooperativeLevel() override { return _real->TestCooperativeLevel(); }
    HRESULT GetDirect3D(IDirect3D9** d3d) override { return _real->GetDirect3D(d3d); }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return _real->GetDeviceCaps(caps); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override { return _real->Reset(parameters); }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override {
        return _real->Present(source, dest, window, dirty);
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override {
        return _real->CreateTexture(w, h, levels, usage, format, pool, texture, shared);
    }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override {
        return _real->CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override {
        return _real->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override {
        return _real->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    }
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample, DWORD quality,
                                      BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override {
        return _real->CreateDepthStencilSurface(w, h, format, multisample, quality, discard, surface, shared);
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override {
        unreplayable += recording;
        return _real->StretchRect(source, source_rect, dest, dest_rect, filter);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override {
        return _real->GetRenderTargetData(target, dest);
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        keep(Op::opRenderTarget, index, 0, 0, surface);
        return _real->SetRenderTarget(index, surface);
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        return _real->GetRenderTarget(index, surface);
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        keep(Op::opDepthStencil, 0, 0, 0, surface);
        return _real->SetDepthStencilSurface(surface);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        return _real->GetDepthStencilSurface(surface);
    }
    HRESULT BeginScene() override {
        keep(Op::opBeginScene);
        return _real->BeginScene();
    }
    HRESULT EndScene() override {
        keep(Op::opEndScene);
        return _real->EndScene();
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects_, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        if (recording) {
            if (count)
                ++unreplayable;
            Op o{Op::opClear};
            o.a = flags;
            o.b = colour;
            o.c = stencil;
            o.z = z;
            ops.push_back(o);
        }
        return _real->Clear(count, rects_, flags, colour, z, stencil);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        if (recording && viewport) {
            viewports.push_back(*viewport);
            keep(Op::opViewport, u32(viewports.size() - 1));
        }
        return _real->SetViewport(viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return _real->GetViewport(viewport); }
    HRESULT SetScissorRect(const RECT* rect) override {
        if (recording && rect) {
            rects.push_back(*rect);
            keep(Op::opScissor, u32(rects.size() - 1));
        }
        return _real->SetScissorRect(rect);
    }
    HRESULT GetScissorRect(RECT* rect) override { return _real->GetScissorRect(rect); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        keep(Op::opRenderState, state, value);
        return _real->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return _real->GetRenderState(state, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        keep(Op::opSamplerState, sampler, type, value);
        return _real->SetSamplerState(sampler, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return _real->GetSamplerState(sampler, type, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        keep(Op::opStageState, stage, type, value);
        return _real->SetTextureStageState(stage, type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return _real->GetTextureStageState(stage, type, value);
    }
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override {
        keep(Op::opTexture, sampler, 0, 0, texture);
        return _real->SetTexture(sampler, texture);
    }
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override {
        return _real->GetTexture(sampler, texture);
    }
    HRESULT BeginStateBlock() override {
        unreplayable += recording;
        return _real->BeginStateBlock();
    }
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override { return _real->EndStateBlock(block); }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override {
        return _real->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
        keep(Op::opDeclaration, 0, 0, 0, declaration);
        return _real->SetVertexDeclaration(declaration);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override {
        return _real->GetVertexDeclaration(declaration);
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        return _real->CreateVertexShader(function, shader);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        keep(Op::opVertexShader, 0, 0, 0, shader);
        return _real->SetVertexShader(shader);
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override { return _real->GetVertexShader(shader); }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        keep_constants(Op::opVertexConstants, start, data, count);
        return _real->SetVertexShaderConstantF(start, data, count);
    }
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override {
        return _real->GetVertexShaderConstantF(start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        return _real->CreatePixelShader(function, shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        keep(Op::opPixelShader, 0, 0, 0, shader);
        return _real->SetPixelShader(shader);
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override { return _real->GetPixelShader(shader); }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        keep_constants(Op::opPixelConstants, start, data, count);
        return _real->SetPixelShaderConstantF(start, data, count);
    }
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override {
        return _real->GetPixelShaderConstantF(start, data, count);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        keep(Op::opStream, stream, offset, stride, buffer);
        return _real->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override {
        return _real->GetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
        keep(Op::opIndices, 0, 0, 0, buffer);
        return _real->SetIndices(buffer);
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override { return _real->GetIndices(buffer); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        keep(Op::opDraw, type, start, count);
        return _real->DrawPrimitive(type, start, count);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT min_index, UINT vertices, UINT start,
                                 UINT count) override {
        if (recording) {
            Op o{Op::opDrawIndexed};
            o.a = type;
            o.b = u32(base);
            o.c = min_index;
            o.d = vertices;
            o.e = start;
            o.f = count;
            ops.push_back(o);
        }
        return _real->DrawIndexedPrimitive(type, base, min_index, vertices, start, count);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override {
        unreplayable += recording;
        return _real->DrawPrimitiveUP(type, count, vertices, stride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT count,
                                   const void* indices, D3DFORMAT format, const void* vertices, UINT stride) override {
        unreplayable += recording;
        return _real->DrawIndexedPrimitiveUP(type, min_index, vertex_count, count, indices, format, vertices, stride);
    }

private:
    void keep(Op::Kind kind, u32 a = 0, u32 b = 0, u32 c = 0, void* object = nullptr) {
        if (!recording)
            return;
        Op o{kind};
        o.a = a;
        o.b = b;
        o.c = c;
        o.object = object;
        ops.push_back(o);
    }
    void keep_constants(Op::Kind kind, u32 start, const float* data, u32 count) {
        if (!recording || !data)
            return;
        Op o{kind};
        o.a = start;
        o.b = count;
        o.c = u32(floats.size());
        floats.insert(floats.end(), data, data + 4 * count);
        ops.push_back(o);
    }

    IDirect3DDevice9* _real;
};

// The visual world on one backend with the scene, the recording device attached to the video system's render
// and the frame recorded.
struct Stage {
    HWND window = nullptr;
    DataTree tree;
    cam::Camera camera;
    std::vector<u8> package;
    std::vector<std::unique_ptr<VisualStaticMesh>> nodes;
    VisualWorld3D::Scene* scene = nullptr;
    std::unique_ptr<RecordingDevice> recorder; // the null phase's
    bench::GLRecorder gl_recorder;             // the GL phase's
    RenderDX9* render = nullptr;
    d3d9::GLBackend* gl_backend = nullptr;
    d3d9::GL gl;
    bool ready = false;

    bool open(bool on_gl) {
        DataTree::Node* video = bench::open_video_window("Tarvos StaticMesh Bench", "frame", Size, window, tree);
        ResourceCache* cache = ResourceCache::Instance();
        const std::string base = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(base.substr(0, base.rfind('/')).c_str());
        d3d9::select_backend(on_gl ? d3d9::backendOpenGL : d3d9::backendNull);
        const bool video_ok = VideoSystem::Instance()->initialize(video);
        d3d9::select_backend(d3d9::backendNull);
        render = VideoSystem::Instance()->render();
        if (!video_ok || !render || !VisualWorld3D::Instance()->initialize(nullptr))
            return false;
        IDirect3DDevice9* real = render->d3d_device();
        if (on_gl) {
            gl_backend = d3d9::GLBackend::of(real);
            if (!gl_backend || !gl_backend->make_current() || !gl.load())
                return false;
        } else if (d3d9::NullBackend* null = d3d9::NullBackend::of(real)) {
            null->set_logging(false);
            null->set_readonly_checks(false);
        }
        if (!load_content() || !place_nodes())
            return false;
        return on_gl ? record_gl(real) : attach_recorder(real) && record();
    }

    bool load_content() {
        tp25::Package pkg;
        for (u32 k = 0; k < Kinds; ++k) {
            const f32 t = f32(k) / f32(Kinds);
            std::vector<u8> payload = bench::sphere_payload(
                10, 10, 0.4f, bench::lit_material(k >= BlendedFrom, 0.3f + 0.7f * t, 0.8f, 1.0f - 0.6f * t));
            if (payload.empty())
                return false;
            pkg.add(VisualStaticMesh::ClassName, "mesh/" + std::to_string(k), VisualStaticMesh::Version, payload);
        }
        std::string error;
        if (!tp25::write(pkg, package, error))
            return false;
        InMemStream stream(package.data(), u32(package.size()));
        return ResourceCache::Instance()->load_builtin_package(stream, "frame-meshes");
    }

    bool place_nodes() {
        VisualWorld3D* world = VisualWorld3D::Instance();
        scene = world->add_scene("bench");
        if (!scene)
            return false;
        camera.set_position(Vector3(0.0f, 0.0f, -30.0f));
        camera.look_at(Vector3(0.0f, 0.0f, 0.0f));
        camera.set_fov(70.0f);
        camera.set_clip_distances(1.0f, 100.0f);
        world->set_camera(&camera);
        world->set_ambient(Vector3(0.15f, 0.15f, 0.2f));
        for (u32 i = 0; i < 3; ++i) {
            const u32 id = world->add_light(VisualWorld3D::lightPoint);
            world->set_light_position(id, Vector3(-12.0f + 12.0f * f32(i), 4.0f, -3.0f));
            world->set_light_color(id, 0.8f, 0.5f + 0.2f * f32(i), 0.3f, 1.0f);
            world->set_light_range(id, 15.0f, 1.0f);
        }
        for (u32 i = 0; i < Nodes; ++i) {
            auto node = std::make_unique<VisualStaticMesh>();
            if (!node->set_mesh(("mesh/" + std::to_string(i % Kinds)).c_str()))
                return false;
            Matrix4 at;
            at.m[3] = -19.5f + f32(i % Columns);
            at.m[7] = -12.0f + f32(i / Columns);
            at.m[11] = 0.5f * f32(i % 3);
            node->set_local_xform(at);
            node->set_rigid(true);
            if (i % 4 == 0) {
                node->enable_sway(true);
                node->advance(0.5f + 0.01f * f32(i));
            }
            scene->insert(node.get());
            nodes.push_back(std::move(node));
        }
        return true;
    }

    bool attach_recorder(IDirect3DDevice9* real) {
        IDirect3D9* d3d = nullptr;
        if (real->GetDirect3D(&d3d) != D3D_OK)
            return false;
        recorder = std::make_unique<RecordingDevice>(real);
        real->AddRef(); // the render gives back its reference when another device is attached
        render->attach_device(d3d, recorder.get());
        d3d->Release();
        return true;
    }

    // Draws a few frames, then records one.
    bool record() {
        for (int i = 0; i < 3; ++i)
            if (!frame())
                return false;
        recorder->recording = true;
        const bool ok = frame();
        recorder->recording = false;
        std::fprintf(stderr, "bench_staticmesh_frame: %zu device calls recorded, %u not replayable\n",
                     recorder->ops.size(), recorder->unreplayable);
        return ok && recorder->unreplayable == 0;
    }

    // Draws a few frames, then records the GL calls of one.
    bool record_gl(IDirect3DDevice9* real) {
        d3d9::GL* table = d3d9::gl_entry_points(real);
        if (!table)
            return false;
        for (int i = 0; i < 3; ++i)
            if (!frame())
                return false;
        gl_recorder.attach(*table);
        gl_recorder.start();
        const bool ok = frame();
        gl_recorder.stop();
        gl_recorder.detach();
        finish();
        std::fprintf(stderr, "bench_staticmesh_frame: %zu GL calls recorded%s%s\n", gl_recorder.calls(),
                     gl_recorder.problem().empty() ? "" : "; not replayable: ", gl_recorder.problem().c_str());
        return ok && gl_recorder.problem().empty();
    }

    void replay() const {
        if (gl_backend)
            gl_recorder.replay();
        else
            recorder->replay();
    }

    bool frame() {
        VisualWorld3D* world = VisualWorld3D::Instance();
        const bool ok = render->begin() && render->clear(0xFF202030u, 1.0f);
        world->render(VisualWorld3D::passOpaque);
        world->render(VisualWorld3D::passTransparent);
        return render->end() && ok;
    }

    void finish() {
        if (gl_backend)
            gl.Finish();
    }

    // The GL replay draws what the recorded frame drew: the frame's picture, filled with another colour, is
    // drawn again by the replay, within 2/255 in every channel.
    bool replay_matches() {
        const GLuint picture = gl_recorder.picture_framebuffer();
        std::vector<u8> drawn, replayed;
        gl_recorder.read_pixels(picture, GLint(Size), GLint(Size), drawn);
        const GLfloat magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        gl_recorder.fill(picture, magenta);
        gl_recorder.replay();
        finish();
        gl_recorder.read_pixels(picture, GLint(Size), GLint(Size), replayed);
        u32 lit = 0, differing = 0;
        for (size_t i = 0; i + 3 < drawn.size(); i += 4)
            lit += drawn[i] != 0x20 || drawn[i + 1] != 0x20 || drawn[i + 2] != 0x30;
        for (size_t i = 0; i < drawn.size(); ++i)
            differing += std::abs(int(drawn[i]) - int(replayed[i])) > 2;
        const bool same = picture != 0 && differing == 0 && gl.GetError() == GL_NO_ERROR;
        std::fprintf(stderr, "bench_staticmesh_frame: %u of %u pixels covered; the replay %s the frame\n", lit,
                     Size * Size, same ? "draws" : "does NOT draw");
        return same;
    }

    void close() {
        if (recorder && render) {
            IDirect3DDevice9* real = recorder->real();
            IDirect3D9* d3d = nullptr;
            if (real->GetDirect3D(&d3d) == D3D_OK) {
                render->attach_device(d3d, real); // the render takes over the reference added above
                d3d->Release();
            }
        }
        VisualWorld3D* world = VisualWorld3D::Instance();
        if (scene)
            world->remove_scene(scene);
        world->set_camera(nullptr);
        nodes.clear();
        ResourceCache::Instance()->unload_all_packages();
        if (world->is_initialized())
            world->uninitialize();
        if (VideoSystem::Instance()->is_initialized())
            VideoSystem::Instance()->uninitialize();
        ResourceCache::Instance()->uninitialize();
    }
};

Stage* g_stage = nullptr;

void bm_frame(benchmark::State& state) {
    if (!g_stage || !g_stage->ready) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        if (!g_stage->frame()) {
            state.SkipWithError("the frame failed");
            break;
        }
        g_stage->finish();
    }
    state.SetItemsProcessed(state.iterations() * Nodes);
}

void bm_replay(benchmark::State& state) {
    if (!g_stage || !g_stage->ready) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        g_stage->replay();
        g_stage->finish();
    }
    state.SetItemsProcessed(state.iterations() * Nodes);
}

BENCHMARK(bm_frame)->Name("gl/scene_frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_replay)->Name("gl/replayed_gl_calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_frame)->Name("null/scene_frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_replay)->Name("null/replayed_device_calls")->Unit(benchmark::kMicrosecond);

// The rows of both phases on the console and, with --benchmark_out, in one file: the library opens and empties
// its own output file at every run, so the program keeps the file itself and writes its context and its end once.
class PhasesReporter : public benchmark::BenchmarkReporter {
public:
    PhasesReporter(benchmark::BenchmarkReporter& display, benchmark::BenchmarkReporter* file)
        : _display(display), _file(file) {}
    bool ReportContext(const Context& context) override {
        if (_file && !_file_started) {
            _file_started = true;
            _file->ReportContext(context);
        }
        return _display.ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        _display.ReportRuns(runs);
        if (_file)
            _file->ReportRuns(runs);
    }
    void Finalize() override { _display.Finalize(); }
    // Ends the file, after the last phase.
    void finish() {
        if (_file && _file_started)
            _file->Finalize();
    }

private:
    benchmark::BenchmarkReporter& _display;
    benchmark::BenchmarkReporter* _file;
    bool _file_started = false;
};

// Takes --benchmark_out=FILE and --benchmark_out_format=FORMAT off the command line.
std::vector<char*> take_output_options(int argc, char** argv, std::string& file, std::string& format) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--benchmark_out=", 0) == 0)
            file = a.substr(16);
        else if (a.rfind("--benchmark_out_format=", 0) == 0)
            format = a.substr(23);
        else
            rest.push_back(argv[i]);
    }
    return rest;
}

// The value of --benchmark_format (the library reads it too), "console" without one.
std::string display_format(int argc, char** argv) {
    std::string format = "console";
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--benchmark_format=", 0) == 0)
            format = a.substr(19);
    }
    return format;
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    bench::keep_c_heap_memory();
    std::string out_file, out_format = "json";
    std::vector<char*> args = take_output_options(argc, argv, out_file, out_format);
    // The measuring thread is pinned once the GL context and its rasteriser threads exist.
    if (!bench::initialize(int(args.size()), args.data(), bench::DefaultRepetitions, false))
        return 1;
    std::ofstream out;
    std::unique_ptr<benchmark::BenchmarkReporter> file_reporter;
    if (!out_file.empty()) {
        out.open(out_file);
        if (out_format == "json")
            file_reporter = std::make_unique<benchmark::JSONReporter>();
        else if (out_format == "console")
            file_reporter = std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
        if (!out || !file_reporter) {
            std::fprintf(stderr, "bench_staticmesh_frame: no output \"%s\" in the format \"%s\"\n", out_file.c_str(),
                         out_format.c_str());
            return 1;
        }
        file_reporter->SetOutputStream(&out);
        file_reporter->SetErrorStream(&std::cerr);
    }
    // One reporter for both phases (the library's default one does not outlive its first run), in the display
    // format asked for.
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    const std::string format = display_format(argc, argv);
    if (format == "csv") {
        // The library marks its CSV reporter deprecated but still makes it for this flag itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        display = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    } else if (format == "json") {
        display = std::make_unique<benchmark::JSONReporter>();
    } else {
        display = std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_Tabular);
    }
    PhasesReporter reporter(*display, file_reporter.get());
    for (const bool on_gl : {true, false}) {
        Stage stage;
        stage.ready = stage.open(on_gl) && (!on_gl || stage.replay_matches());
        if (on_gl)
            bench::pin_measuring_thread();
        if (!stage.ready) {
            std::fprintf(stderr, "bench_staticmesh_frame: the %s stage did not open, or its replay differs\n",
                         on_gl ? "GL" : "null");
            stage.close();
            return 1;
        }
        g_stage = &stage;
        benchmark::RunSpecifiedBenchmarks(&reporter, on_gl ? "^gl/" : "^null/");
        g_stage = nullptr;
        stage.close();
    }
    reporter.finish();
    benchmark::Shutdown();
    return 0;
}
