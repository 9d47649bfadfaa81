// The OpenGL backend on Mesa's llvmpipe through SDL's offscreen driver: clears against the target
// script's references, the GL state behind viewports and scissor rectangles, resets, resizes, the
// scripted loss, captures, the adapter, swap intervals, GL error checks and clean failures.
#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "Platform/d3d9/d3d9_Control.h"

#include <algorithm>
#include <memory>

namespace {

using d3d9_test::GLRig;
using d3d9_test::TargetCase;

class GLBackendTest : public testing::Test {
protected:
    void TearDown() override {
        if (rig && rig->gl) {
            rig->gl->check_gl("the test's end");
            EXPECT_EQ(rig->gl->gl_errors(), expected_gl_errors) << errors();
        }
        rig.reset();
    }

    // Makes the rig; the test fails at once, never skips, when no device can be made on the backend.
    bool open(D3DPRESENT_PARAMETERS parameters = d3d9_test::gl_parameters(64, 48), int window_width = 64,
              int window_height = 48) {
        rig = std::make_unique<GLRig>(parameters, window_width, window_height);
        if (!rig->ready())
            ADD_FAILURE() << "no device on the OpenGL backend (CreateDevice 0x" << std::hex << u32(rig->created)
                          << "): " << errors();
        return rig->ready();
    }

    std::string errors() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                text += line;
        return text;
    }

    std::string references(const std::vector<TargetCase>& cases) {
        const std::string folder = test::cwd() + "/ref";
        EXPECT_TRUE(d3d9_test::make_references(cases, folder));
        return folder;
    }

    test::LogSession log;
    std::unique_ptr<GLRig> rig;
    u32 expected_gl_errors = 0;
};

const std::vector<TargetCase> s_clears = {
    {"whole", 64, 48, "X8R8G8B8", "D16", "colour", {"clear 3 0xFF336699 1 0"}},
    {"viewport",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "colour",
     {"clear 1 0xFF000000 0 0", "viewport 8 4 32 24 0 1", "clear 1 0xFFFF8000 0 0"}},
    {"viewport_and_scissor",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "colour",
     {"clear 1 0xFF000000 0 0", "viewport 8 4 40 30 0 1", "scissor 20 10 60 20", "scissor_test 1",
      "clear 1 0xFF00FF00 0 0", "scissor_test 0", "viewport 0 40 5 8 0 1", "clear 1 0xFF0000FF 0 0"}},
    {"scissor_off",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "colour",
     {"clear 1 0xFF000000 0 0", "scissor 1 1 2 2", "clear 1 0xFF808080 0 0"}},
    {"rectangles",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "colour",
     {"clear 1 0xFF000000 0 0", "viewport 4 4 56 40 0 1", "scissor 0 0 30 48", "scissor_test 1",
      "clear 1 0xFFFF0000 0 0 0 0 16 16 20 20 20 30 24 30 70 60"}},
    {"alpha",
     32,
     16,
     "A8R8G8B8",
     "D16",
     "colour",
     {"clear 1 0x80FF0000 0 0", "viewport 8 4 8 8 0 1", "clear 1 0x00010203 0 0"}},
    {"depth_alone_colour",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "colour",
     {"clear 3 0xFF0000FF 1 0", "viewport 16 8 32 24 0.25 0.75", "clear 2 0x00000000 0.25 0"}},
    {"depth_alone",
     64,
     48,
     "X8R8G8B8",
     "D16",
     "depth",
     {"clear 3 0xFF0000FF 1 0", "viewport 16 8 32 24 0.25 0.75", "clear 2 0x00000000 0.25 0"}},
    {"depth_24_with_stencil",
     40,
     30,
     "X8R8G8B8",
     "D24S8",
     "depth",
     {"clear 7 0xFF000000 0.5 3", "scissor 0 0 20 15", "scissor_test 1", "clear 6 0x00000000 1 7"}},
};

TEST_F(GLBackendTest, ClearsMatchTheirReferences) {
    const std::string folder = references(s_clears);
    for (const TargetCase& c : s_clears) {
        SCOPED_TRACE(c.name);
        if (!open(d3d9_test::gl_parameters(c.width, c.height, d3d9_test::format_named(c.format),
                                           d3d9_test::format_named(c.depth)),
                  c.width, c.height))
            return;
        ASSERT_EQ(rig->device->BeginScene(), D3D_OK);
        ASSERT_TRUE(d3d9_test::run_ops(rig->device, c.ops));
        ASSERT_EQ(rig->device->EndScene(), D3D_OK);
        const test::Image actual = std::string(c.output) == "depth" ? rig->read_depth() : rig->read_back();
        EXPECT_TRUE(test::matches_png(actual, folder + "/" + c.name + ".png", c.name));
        TearDown();
    }
}

// An unlock uploads the bytes its lock gave out to write, counted at the GL entry points: none after a
// read-only lock, the range of a partial lock, the whole buffer after a whole lock.
TEST_F(GLBackendTest, AnUnlockUploadsTheBytesItsLockGaveOut) {
    if (!open())
        return;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(rig->device->CreateVertexBuffer(4096, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(rig->device->CreateIndexBuffer(600, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    struct Case {
        UINT offset, size;
        DWORD flags;
        u64 uploaded;
    };
    const Case cases[] = {
        {0, 0, D3DLOCK_READONLY, 0},
        {64, 256, D3DLOCK_READONLY, 0},
        {64, 256, 0, 256},
        {4000, 0, 0, 96},
        {0, 0, 0, 4096},
        {0, 4096, D3DLOCK_NOOVERWRITE, 4096},
    };
    d3d9_test::GLCallCounter counter(rig->gl->entry_points());
    for (const Case& c : cases) {
        counter.reset();
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(c.offset, c.size, &data, c.flags), D3D_OK);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        EXPECT_EQ(counter.buffer_bytes(), c.uploaded) << c.offset << "+" << c.size << " flags " << c.flags;
    }
    // The sort of a mesh's triangles reads its indices under a read-only lock: nothing goes to GL.
    counter.reset();
    void* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &indices, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(counter.total_without_errors(), 0u);
    ASSERT_EQ(ib->Lock(0, 0, &indices, 0), D3D_OK);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(counter.buffer_bytes(), 600u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(GLBackendTest, ViewportScissorAndDepthRangeReachGLInD3DsTerms) {
    if (!open())
        return;
    const D3DVIEWPORT9 viewport = {4, 6, 40, 30, 0.25f, 0.75f};
    ASSERT_EQ(rig->device->SetViewport(&viewport), D3D_OK);
    const RECT scissor = {10, 20, 50, 45};
    ASSERT_EQ(rig->device->SetScissorRect(&scissor), D3D_OK);
    ASSERT_EQ(rig->device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    // The backend reads the state at its next clear or draw.
    ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0, 0), D3D_OK);
    ASSERT_TRUE(rig->gl->make_current());
    auto get_integers = d3d9_test::gl_function<void (*)(GLenum, GLint*)>("glGetIntegerv");
    auto get_floats = d3d9_test::gl_function<void (*)(GLenum, GLfloat*)>("glGetFloatv");
    auto is_enabled = d3d9_test::gl_function<GLboolean (*)(GLenum)>("glIsEnabled");
    ASSERT_TRUE(get_integers && get_floats && is_enabled);
    GLint box[4] = {};
    get_integers(GL_VIEWPORT, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{4, 6, 40, 30}));
    GLfloat range[2] = {};
    get_floats(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
    // Right and bottom are exclusive: the box is 40 x 25.
    get_integers(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 20, 40, 25}));
    EXPECT_TRUE(is_enabled(GL_SCISSOR_TEST));
    // Clip space has a lower-left origin (the vertex programs turn D3D's y) and D3D's depth range.
    GLint origin = 0, depth_mode = 0;
    get_integers(GL_CLIP_ORIGIN, &origin);
    get_integers(GL_CLIP_DEPTH_MODE, &depth_mode);
    EXPECT_EQ(origin, GL_LOWER_LEFT);
    EXPECT_EQ(depth_mode, GL_ZERO_TO_ONE);

    ASSERT_EQ(rig->device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    // A clear ignores the write masks and leaves them as the states say.
    ASSERT_EQ(rig->device->SetRenderState(D3DRS_COLORWRITEENABLE, 0), D3D_OK);
    ASSERT_EQ(rig->device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE), D3D_OK);
    ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 0.5f, 0), D3D_OK);
    EXPECT_FALSE(is_enabled(GL_SCISSOR_TEST));
    GLboolean colour_mask[4] = {1, 1, 1, 1};
    GLboolean depth_mask = 1;
    auto get_booleans = d3d9_test::gl_function<void (*)(GLenum, GLboolean*)>("glGetBooleanv");
    get_booleans(GL_COLOR_WRITEMASK, colour_mask);
    get_booleans(GL_DEPTH_WRITEMASK, &depth_mask);
    EXPECT_EQ(colour_mask[0] | colour_mask[1] | colour_mask[2] | colour_mask[3], GL_FALSE);
    EXPECT_EQ(depth_mask, GL_FALSE);
    const test::Image image = rig->read_back();
    ASSERT_EQ(image.width, 64u);
    EXPECT_EQ(image.at(4, 6)[1], 255);
    EXPECT_EQ(image.at(3, 6)[1], 0);
}

TEST_F(GLBackendTest, ResetAndResizeKeepClearsAndPresentsWorking) {
    const std::vector<TargetCase> cases = {
        {"after_reset",
         96,
         40,
         "X8R8G8B8",
         "D16",
         "colour",
         {"clear 1 0xFF101010 0 0", "viewport 60 10 36 30 0 1", "clear 1 0xFFFFFF00 0 0"}},
        {"after_resize",
         96,
         40,
         "X8R8G8B8",
         "D16",
         "colour",
         {"clear 1 0xFF00FFFF 0 0", "scissor 0 0 48 20", "scissor_test 1", "clear 1 0xFFFF00FF 0 0"}},
    };
    const std::string folder = references(cases);
    if (!open())
        return;
    IDirect3DDevice9* d = rig->device;
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3DPRESENT_PARAMETERS bigger = d3d9_test::gl_parameters(96, 40);
    ASSERT_EQ(d->Reset(&bigger), D3D_OK);
    D3DVIEWPORT9 viewport = {};
    ASSERT_EQ(d->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 96u);
    EXPECT_EQ(viewport.Height, 40u);
    ASSERT_TRUE(d3d9_test::run_ops(d, cases[0].ops));
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/after_reset.png", "after_reset"));
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The window grows; the back buffer keeps its size and Present scales it.
    ASSERT_TRUE(SetWindowPos(rig->window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_EQ(d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    const D3DVIEWPORT9 whole = {0, 0, 96, 40, 0, 1};
    ASSERT_EQ(d->SetViewport(&whole), D3D_OK);
    ASSERT_TRUE(d3d9_test::run_ops(d, cases[1].ops));
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/after_resize.png", "after_resize"));
}

TEST_F(GLBackendTest, ScriptedLossRunsTheResetCycle) {
    if (!open())
        return;
    IDirect3DDevice9* d = rig->device;
    d3d9::script_device_loss(d, 1);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS same = rig->params;
    ASSERT_EQ(d->Reset(&same), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1, 0), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const test::Image image = rig->read_back();
    ASSERT_EQ(image.width, 64u);
    EXPECT_EQ(std::vector<u8>(image.at(63, 47), image.at(63, 47) + 4), (std::vector<u8>{0x20, 0x40, 0x60, 0xFF}));
}

// The top half red and the bottom half blue.
void two_bands(IDirect3DDevice9* d, UINT width, UINT height) {
    const D3DVIEWPORT9 top = {0, 0, width, height / 2, 0, 1};
    const D3DVIEWPORT9 bottom = {0, height / 2, width, height - height / 2, 0, 1};
    ASSERT_EQ(d->SetViewport(&top), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 0, 0), D3D_OK);
    ASSERT_EQ(d->SetViewport(&bottom), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
}

// The pixels ImageMagick decodes from a PNG.
bool decode_with_imagemagick(const std::string& png, u32 width, u32 height, test::Image& out) {
    const std::string raw = png + ".rgba";
    if (!test::run_command("convert '" + png + "' -depth 8 'rgba:" + raw + "'"))
        return false;
    const std::string bytes = test::read_file(raw);
    if (bytes.size() != size_t(width) * height * 4)
        return false;
    out = test::Image(width, height);
    std::copy(bytes.begin(), bytes.end(), out.rgba.begin());
    return true;
}

TEST_F(GLBackendTest, CapturedFramesDecodeToTheFramesReadBack) {
    if (!open(d3d9_test::gl_parameters(48, 32, D3DFMT_A8R8G8B8)))
        return;
    IDirect3DDevice9* d = rig->device;
    EXPECT_FALSE(rig->gl->write_presented_frame("nothing.png"));
    rig->gl->keep_presented_frames(true);
    two_bands(d, 48, 32);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const test::Image presented = rig->read_back();
    // What is drawn after Present is not in the capture.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0), D3D_OK);
    const std::string path = test::cwd() + "/kept.png";
    ASSERT_TRUE(rig->gl->write_presented_frame(path.c_str()));
    test::Image decoded;
    ASSERT_TRUE(decode_with_imagemagick(path, 48, 32, decoded));
    EXPECT_EQ(decoded.rgba, presented.rgba);
    EXPECT_EQ(decoded.at(0, 0)[0], 255);
    EXPECT_EQ(decoded.at(0, 31)[2], 255);
    TearDown();

    // With the environment variable, the last frame presented is written when the device goes.
    const std::string env_path = test::cwd() + "/env.png";
    setenv("TARVOS_CAPTURE", env_path.c_str(), 1);
    const bool opened = open(d3d9_test::gl_parameters(40, 20));
    unsetenv("TARVOS_CAPTURE");
    if (!opened)
        return;
    ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808000, 0, 0), D3D_OK);
    ASSERT_EQ(rig->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    two_bands(rig->device, 40, 20);
    ASSERT_EQ(rig->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const test::Image last = rig->read_back();
    TearDown();
    ASSERT_TRUE(decode_with_imagemagick(env_path, 40, 20, decoded));
    EXPECT_EQ(decoded.rgba, last.rgba);
}

TEST_F(GLBackendTest, ARequestedCaptureIsTheNextPresentedFrameOnly) {
    if (!open(d3d9_test::gl_parameters(40, 20)))
        return;
    IDirect3DDevice9* d = rig->device;
    const std::string first = test::cwd() + "/first.png", replaced = test::cwd() + "/replaced.png";
    d3d9::request_frame_capture(replaced.c_str());
    d3d9::request_frame_capture(first.c_str());
    two_bands(d, 40, 20);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const test::Image presented = rig->read_back();
    // The next frames are not written: the request was served.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0), D3D_OK);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    test::Image decoded;
    ASSERT_TRUE(decode_with_imagemagick(first, 40, 20, decoded));
    EXPECT_EQ(decoded.rgba, presented.rgba);
    EXPECT_FALSE(std::filesystem::exists(replaced));
    // Withdrawn, nothing is written.
    const std::string withdrawn = test::cwd() + "/withdrawn.png";
    d3d9::request_frame_capture(withdrawn.c_str());
    d3d9::request_frame_capture(nullptr);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(std::filesystem::exists(withdrawn));
}

TEST_F(GLBackendTest, AdapterAndModesComeFromGLAndSDL) {
    if (!open())
        return;
    ASSERT_TRUE(rig->gl->make_current());
    auto get_string = d3d9_test::gl_function<const GLubyte* (*)(GLenum)>("glGetString");
    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(rig->d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, reinterpret_cast<const char*>(get_string(GL_RENDERER)));
    EXPECT_STREQ(id.Driver, reinterpret_cast<const char*>(get_string(GL_VERSION)));
    EXPECT_EQ(rig->d3d->GetAdapterCount(), 1u);

    D3DCAPS9 caps = {};
    ASSERT_EQ(rig->d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP),
              D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP);
    EXPECT_EQ(caps.AlphaCmpCaps, 0xFFu);
    GLint largest = 0;
    d3d9_test::gl_function<void (*)(GLenum, GLint*)>("glGetIntegerv")(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_LE(caps.MaxTextureWidth, DWORD(largest));
    EXPECT_GE(caps.MaxTextureWidth, 4096u);

    // SDL's modes of display 0 with a size, each once, all as X8R8G8B8.
    std::vector<std::string> expected;
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            const std::string text =
                std::to_string(mode.w) + "x" + std::to_string(mode.h) + "@" + std::to_string(mode.refresh_rate);
            if (std::find(expected.begin(), expected.end(), text) == expected.end())
                expected.push_back(text);
        }
    }
    std::vector<std::string> listed;
    for (UINT i = 0; i < rig->d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); ++i) {
        D3DDISPLAYMODE mode = {};
        ASSERT_EQ(rig->d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        listed.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" +
                         std::to_string(mode.RefreshRate));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(rig->d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE current = {};
    ASSERT_EQ(rig->d3d->GetAdapterDisplayMode(0, &current), D3D_OK);
    EXPECT_EQ(current.Format, D3DFMT_X8R8G8B8);
}

TEST_F(GLBackendTest, PresentationIntervalBecomesTheSwapInterval) {
    const struct {
        UINT interval;
        int swap;
    } cases[] = {{D3DPRESENT_INTERVAL_IMMEDIATE, 0}, {D3DPRESENT_INTERVAL_ONE, 1}, {D3DPRESENT_INTERVAL_DEFAULT, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        D3DPRESENT_PARAMETERS p = d3d9_test::gl_parameters(32, 32);
        p.PresentationInterval = c.interval;
        if (!open(p, 32, 32))
            return;
        EXPECT_EQ(SDL_GL_GetSwapInterval(), c.swap);
        // A reset takes the interval anew.
        p.PresentationInterval = c.swap ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
        ASSERT_EQ(rig->device->Reset(&p), D3D_OK);
        EXPECT_EQ(SDL_GL_GetSwapInterval(), c.swap ? 0 : 1);
        TearDown();
    }
}

TEST_F(GLBackendTest, GLErrorsAreLoggedAndCounted) {
    if (!open())
        return;
    ASSERT_TRUE(rig->gl->make_current());
    EXPECT_EQ(rig->gl->gl_errors(), 0u);
    d3d9_test::gl_function<void (*)(GLenum)>("glEnable")(0xFFFF); // not a capability
    ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0), D3D_OK);
    EXPECT_EQ(rig->gl->gl_errors(), 1u);
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(),
                        "error|Direct3D9|OpenGL error 0x0500 (GL_INVALID_ENUM) in Clear\n"),
              log.lines().end());
    expected_gl_errors = 1;
}

TEST_F(GLBackendTest, DeviceCreationFailsCleanlyWithoutAWindowOrWithoutGL) {
    // No window: neither a focus window nor a device window.
    d3d9::select_backend(d3d9::backendOpenGL);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    d3d9::select_backend(d3d9::backendNull);
    ASSERT_NE(d3d, nullptr) << errors();
    const u32 leaks = d3d9::leaked_objects();
    D3DPRESENT_PARAMETERS p = d3d9_test::gl_parameters(32, 32);
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(errors().find("CreateDevice: no window to render into"), std::string::npos) << errors();
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(d3d9::leaked_objects(), leaks);
    win32::shutdown();

    // A video driver without GL: windows are made without it and the backend does not start.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string previous = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    win32::set_log_handler([](const char* text) { test::RecordingLogOutput::lines().push_back(text); });
    const HWND window = d3d9_test::make_gl_window(32, 32);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(win32::sdl_window(window)) & SDL_WINDOW_OPENGL);
    d3d9::select_backend(d3d9::backendOpenGL);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    d3d9::select_backend(d3d9::backendNull);
    EXPECT_EQ(d3d, nullptr);
    EXPECT_NE(errors().find("no OpenGL window on the \"dummy\" video driver"), std::string::npos) << errors();
    EXPECT_NE(errors().find("the \"opengl\" backend could not start"), std::string::npos) << errors();
    bool noted = false;
    for (const std::string& line : log.lines())
        noted = noted || line.find("no OpenGL in the \"dummy\" video driver") != std::string::npos;
    EXPECT_TRUE(noted);
    win32::set_log_handler(nullptr);
    win32::shutdown();
    if (driver)
        setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

} // namespace
