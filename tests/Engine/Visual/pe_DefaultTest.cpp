// The post effect on the null backend: its resources and the fall-backs when the device refuses them, its
// parameters and their configuration file, and what its passes send to the device.
#include "Engine/Visual/pe_Default.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "TestSupport.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Floats = std::vector<f32>;

// The null backend with a main window of width x height, the video system up and, when asked, the program's
// own "post-effect" package loaded.
class PostRig {
public:
    explicit PostRig(u32 width = 320, u32 height = 200, bool shaders = true) : session(width, height) {
        cache->initialize();
        const std::string package = TARVOS_POST_EFFECT_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        EXPECT_TRUE(video->initialize(nullptr));
        render = video->render();
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
        if (shaders) {
            EXPECT_TRUE(cache->load_package("post-effect"));
        }
    }
    ~PostRig() {
        effect.release_resources();
        cache->unload_all_packages();
        video->uninitialize();
        cache->uninitialize();
    }
    PostRig(const PostRig&) = delete;
    PostRig& operator=(const PostRig&) = delete;

    bool ready() const { return render && null; }
    // Makes the effect's resources; whether it is enabled.
    bool create() {
        effect.create_resources(*render);
        return effect.enabled();
    }

    // The names of the device calls since the log was last cleared ("DrawPrimitive"), the log cleared.
    Lines calls() {
        Lines out;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const std::string text = null->call_text(i);
            out.push_back(text.substr(0, text.find('(')));
        }
        null->clear_calls();
        return out;
    }
    Floats ps(u32 reg) const {
        const float* v = null->constants(false, reg);
        return v ? Floats(v, v + 4) : Floats();
    }
    Floats vs(u32 reg) const {
        const float* v = null->constants(true, reg);
        return v ? Floats(v, v + 4) : Floats();
    }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    pe_Default effect;
};

Floats row(const f32* v) {
    return Floats(v, v + 4);
}

// The colour matrix of a hue rotation h (degrees), saturation s and value v, as the material's colour
// correction defines it, in double precision.
std::vector<Floats> hsv_rows(double h, double s, double v) {
    const double a = h * 3.14159265358979323846 / 180.0, U = v * s * std::cos(a), W = v * s * std::sin(a);
    return {{f32(0.299 * v + 0.701 * U + 0.168 * W), f32(0.587 * v - 0.587 * U + 0.330 * W),
             f32(0.114 * v - 0.114 * U - 0.497 * W), 0},
            {f32(0.299 * v - 0.299 * U - 0.328 * W), f32(0.587 * v + 0.413 * U + 0.035 * W),
             f32(0.114 * v - 0.114 * U + 0.292 * W), 0},
            {f32(0.299 * v - 0.300 * U + 1.25 * W), f32(0.587 * v - 0.588 * U - 1.05 * W),
             f32(0.114 * v + 0.886 * U - 0.203 * W), 0}};
}

void expect_rows_near(const pe_Default& effect, const std::vector<Floats>& rows) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(effect.color_matrix_row(r)[c], rows[r][c], 1e-5) << "row " << r << " column " << c;
}

// Whether a line of the log ends with the text (Log::write lines carry no channel).
bool logged_text(test::LogSession& log, const std::string& text) {
    for (const std::string& line : log.lines())
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// ---- resources ----

TEST(PostEffect, CreatesItsBuffersShadersAndQuadsAndIsEnabled) {
    test::LogSession log;
    PostRig rig(320, 200);
    ASSERT_TRUE(rig.ready());
    rig.effect.blur_size = 128;
    rig.effect.create_resources(*rig.render);
    ASSERT_TRUE(rig.effect.enabled());
    EXPECT_TRUE(logged_text(log, "using 320x200 post-effect main-buf\n"));
    struct Target {
        TextureDX9* texture;
        const char* name;
        u32 w, h;
    } targets[] = {{rig.effect.main_buffer(), "post.main-buf", 320, 200},
                   {rig.effect.blur_buffer(0), "post.blur-buf-1", 128, 64},
                   {rig.effect.blur_buffer(1), "post.blur-buf-2", 128, 64}};
    for (const Target& t : targets) {
        ASSERT_NE(t.texture, nullptr) << t.name;
        EXPECT_STREQ(t.texture->name().text(), t.name);
        EXPECT_TRUE(t.texture->is_render_target());
        EXPECT_EQ(t.texture->format(), 21u);
        EXPECT_EQ(t.texture->width(), t.w);
        EXPECT_EQ(t.texture->height(), t.h);
    }
    // The quads: the second moved half a pixel of the main buffer up and left.
    const f32 quad[6][5] = {{-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0},  {1, -1, 1, 1, 1},
                            {-1, 1, 1, 0, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}};
    for (u32 b = 0; b < 2; ++b) {
        VertexBufferDX9* vb = rig.effect.vertex_buffer(b);
        ASSERT_NE(vb, nullptr);
        u32 size = 0;
        const u8* bytes = d3d9::NullBackend::bytes_of(vb->d3d_buffer(), &size);
        ASSERT_EQ(size, 120u);
        for (u32 v = 0; v < 6; ++v) {
            f32 got[5];
            std::memcpy(got, bytes + v * 20, 20);
            const f32 want[5] = {quad[v][0] - (b ? 1.0f / 320 : 0), quad[v][1] + (b ? 1.0f / 200 : 0), quad[v][2],
                                 quad[v][3], quad[v][4]};
            for (u32 k = 0; k < 5; ++k)
                EXPECT_FLOAT_EQ(got[k], want[k]) << "buffer " << b << " vertex " << v << " element " << k;
        }
    }
    // The blur offsets use the blur width both ways.
    const f32 s = 128;
    const Floats h[4] = {{-1 / s, 0, 0, 0}, {-2 / s, 0, 0, 0}, {1 / s, 0, 0, 0}, {2 / s, 0, 0, 0}};
    const Floats v[4] = {{0, -1 / s, 0, 0}, {0, -2 / s, 0, 0}, {0, 1 / s, 0, 0}, {0, 2 / s, 0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(row(rig.effect.blur_offsets_h() + 4 * i), h[i]);
        EXPECT_EQ(row(rig.effect.blur_offsets_v() + 4 * i), v[i]);
    }
    EXPECT_EQ(row(rig.effect.blur_weights()), (Floats{0.25f, 0.2f, 0.25f, 0.2f}));
}

TEST(PostEffect, AMainBufferRefusedAtFullSizeFallsToPowersOfTwo) {
    struct Case {
        u32 w, h, used_w, used_h;
        const char* logged;
    } cases[] = {{1280, 720, 1024, 512, "using 1024x512 post-effect main-buf\n"},
                 {1024, 768, 512, 512, "using 512x512 post-effect main-buf\n"},
                 {1, 3, 1, 2, "using 1x2 post-effect main-buf\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        test::LogSession log;
        PostRig rig(c.w, c.h);
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY));
        rig.effect.create_resources(*rig.render);
        EXPECT_TRUE(rig.effect.enabled());
        EXPECT_TRUE(logged_text(log, c.logged));
        ASSERT_NE(rig.effect.main_buffer(), nullptr);
        EXPECT_EQ(rig.effect.main_buffer()->width(), c.used_w);
        EXPECT_EQ(rig.effect.main_buffer()->height(), c.used_h);
    }
}

TEST(PostEffect, AnyMissingPieceLeavesItDisabled) {
    struct Case {
        const char* what;
        d3d9::Method method;
        u32 count, after;
        bool shaders;
    } cases[] = {
        {"main buffer at both sizes", d3d9::methodCreateTexture, 2, 0, true},
        {"first blur buffer", d3d9::methodCreateTexture, 1, 1, true},
        {"second blur buffer", d3d9::methodCreateTexture, 1, 2, true},
        {"shaders", d3d9::methodCount, 0, 0, false},
        {"first vertex buffer", d3d9::methodCreateVertexBuffer, 1, 0, true},
        {"second vertex buffer", d3d9::methodCreateVertexBuffer, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogSession log;
        PostRig rig(320, 200, c.shaders);
        ASSERT_TRUE(rig.ready());
        if (c.count) {
            ASSERT_TRUE(d3d9::inject_failure(c.method, c.count, E_OUTOFMEMORY, c.after));
        }
        rig.effect.create_resources(*rig.render);
        EXPECT_FALSE(rig.effect.enabled());
        EXPECT_EQ(logged_text(log, "using 320x200 post-effect main-buf\n"),
                  std::string(c.what) != "main buffer at both sizes");
        // Disabled, the frame goes straight: nothing reaches the device.
        d3d9::clear_failures();
        TextureDX9* back = rig.render->render_target();
        rig.null->clear_calls();
        rig.effect.begin(*rig.render);
        rig.effect.end(*rig.render);
        rig.effect.render(*rig.render);
        EXPECT_EQ(rig.calls(), Lines{});
        EXPECT_EQ(rig.render->render_target(), back);
    }
}

TEST(PostEffect, ASecondCreationReleasesTheFirstAndReleaseDisables) {
    PostRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 textures = TextureDX9::count();
    rig.effect.create_resources(*rig.render);
    ASSERT_TRUE(rig.effect.enabled());
    EXPECT_EQ(TextureDX9::count(), textures + 3);
    rig.effect.create_resources(*rig.render);
    EXPECT_TRUE(rig.effect.enabled());
    EXPECT_EQ(TextureDX9::count(), textures + 3);
    rig.effect.release_resources();
    EXPECT_FALSE(rig.effect.enabled());
    EXPECT_EQ(TextureDX9::count(), textures);
    EXPECT_EQ(rig.effect.main_buffer(), nullptr);
    EXPECT_EQ(rig.effect.vertex_buffer(0), nullptr);
}

// ---- parameters ----

TEST(PostEffect, DefaultParametersAndTheToneMappingWhiteScale) {
    PostRig rig;
    ASSERT_TRUE(rig.ready());
    rig.effect.create_resources(*rig.render);
    const pe_Default& e = rig.effect;
    EXPECT_EQ(row(e.bloom_params()), (Floats{0.5f, 1, 0, 0}));
    EXPECT_EQ(row(e.bloom_color()), (Floats{1, 1, 1, 0}));
    expect_rows_near(e, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    EXPECT_EQ(row(e.tonemap_abcd()), (Floats{0.22f, 0.3f, 0.1f, 0.2f}));
    EXPECT_FLOAT_EQ(e.tonemap_ef()[0], 0.01f);
    EXPECT_FLOAT_EQ(e.tonemap_ef()[1], 0.3f);
    // f(11.2) = (11.2 (0.22 x 11.2 + 0.03) + 0.002) / (11.2 (0.22 x 11.2 + 0.3) + 0.06) - 1 / 30.
    const f32 abcdef[6] = {0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f};
    EXPECT_NEAR(pe_Default::tonemap_curve(11.2f, abcdef), 0.8673, 1e-4);
    EXPECT_NEAR(e.tonemap_ef()[2], 1.1530, 1e-4);
    EXPECT_EQ(e.tonemap_ef()[3], 0.0f);
}

TEST(PostEffect, HueSaturationValueReplacesTheMatrixOnlyWithBothSwitches) {
    pe_Default effect;
    pe_Default::Config config;
    config.color_matrix.r = {0.5f, 0.25f, 0.125f};
    config.color_matrix.g = {0.0f, 2.0f, 0.0f};
    config.color_matrix.b = {0.1f, 0.2f, 0.3f};
    const std::vector<Floats> configured = {{0.5f, 0.25f, 0.125f, 0}, {0, 2, 0, 0}, {0.1f, 0.2f, 0.3f, 0}};
    struct Case {
        bool enabled, override_rows;
        f32 hue, saturation, brightness;
        std::vector<Floats> rows;
    } cases[] = {
        {false, true, 40, 0.5f, 1, configured},
        {true, false, 40, 0.5f, 1, configured},
        {true, true, 40, 0.5f, 1.5f, hsv_rows(40, 0.5, 1.5)},
        // The hue is clamped, saturation and value are not.
        {true, true, 200, 3, 1, hsv_rows(180, 3, 1)},
        {true, true, -180.0005f, 1, 2.5f, hsv_rows(-180.0005, 1, 2.5)},
        {true, true, -250, 1, 1, hsv_rows(-180, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.override_rows << " hue " << c.hue);
        config.hsv_correction.enabled = c.enabled;
        config.hsv_correction.override_colormatrix = c.override_rows;
        config.hsv_correction.hue_shift = c.hue;
        config.hsv_correction.saturation = c.saturation;
        config.hsv_correction.brightness = c.brightness;
        effect.apply_params(config);
        expect_rows_near(effect, c.rows);
    }
}

TEST(PostEffect, TheConfigurationFileSetsWhatItNamesAndBadFilesChangeNothing) {
    test::LogSession log;
    write_file("post.tc", "pe_Default {\n bloom {\n threshold = 0.75\n color {\n y = 0.5\n }\n }\n"
                          " tonemap {\n linear_white_point = 4\n }\n color_matrix {\n g {\n x = 0.25\n }\n }\n}\n");
    write_file("other.tc", "post_effect {\n bloom {\n threshold = 0.1\n }\n}\n");
    // Binary by its signature, and cut short.
    write_file("broken.tc", std::string("TCB3\x01\x00\x00", 7));
    pe_Default effect;
    ASSERT_TRUE(effect.load_config("post.tc"));
    EXPECT_EQ(row(effect.bloom_params()), (Floats{0.75f, 1, 0, 0}));
    EXPECT_EQ(row(effect.bloom_color()), (Floats{1, 0.5f, 1, 0}));
    EXPECT_EQ(row(effect.color_matrix_row(1)), (Floats{0.25f, 1, 0, 0}));
    const f32 abcdef[6] = {0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f};
    EXPECT_FLOAT_EQ(effect.tonemap_ef()[2], 1.0f / pe_Default::tonemap_curve(4, abcdef));
    for (const char* bad : {"missing.tc", "other.tc", "broken.tc"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(effect.load_config(bad));
        EXPECT_EQ(row(effect.bloom_params()), (Floats{0.75f, 1, 0, 0}));
        EXPECT_EQ(row(effect.bloom_color()), (Floats{1, 0.5f, 1, 0}));
    }
    // The shipped file holds the defaults.
    pe_Default shipped;
    ASSERT_TRUE(shipped.load_config(TARVOS_POST_EFFECT_CONFIG));
    pe_Default::Config defaults;
    pe_Default reference;
    reference.apply_params(defaults);
    for (u32 r = 0; r < 3; ++r)
        EXPECT_EQ(row(shipped.color_matrix_row(r)), row(reference.color_matrix_row(r)));
    EXPECT_EQ(row(shipped.tonemap_abcd()), row(reference.tonemap_abcd()));
    EXPECT_EQ(row(shipped.tonemap_ef()), row(reference.tonemap_ef()));
    EXPECT_EQ(row(shipped.bloom_params()), row(reference.bloom_params()));
    EXPECT_EQ(row(shipped.bloom_color()), row(reference.bloom_color()));
}

TEST(PostEffect, TheAttributeTableNamesTheKeys) {
    const AttributeTable& table = pe_Default::Config::attribute_table();
    ASSERT_EQ(table.record_count(), 4u);
    const char* names[] = {"bloom", "hsv_correction", "color_matrix", "tonemap"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(table.record(i).name(), names[i]);
    pe_Default::Config config;
    AttributePath path;
    const char* paths[] = {"bloom.threshold", "bloom.color.x", "hsv_correction.hue_shift", "color_matrix.b.z",
                           "tonemap.linear_white_point"};
    const f32 values[] = {0.5f, 1.0f, 0.0f, 1.0f, 11.2f};
    for (u32 i = 0; i < 5; ++i) {
        split_attribute_path(path, paths[i]);
        EXPECT_FLOAT_EQ(table.get_float(&config, path.parts, path.count), values[i]) << paths[i];
    }
    split_attribute_path(path, "hsv_correction.override_colormatrix");
    EXPECT_TRUE(table.get_bool(&config, path.parts, path.count));
}

// ---- the frame ----

TEST(PostEffect, TheFrameRunsFourPassesAndComesBackToTheTarget) {
    test::AssertRecorder asserts;
    PostRig rig;
    ASSERT_TRUE(rig.ready() && rig.create());
    pe_Default::Config config;
    config.bloom.color = {0.5f, 0.25f, 1};
    rig.effect.apply_params(config);

    TextureDX9* back = rig.render->render_target();
    rig.effect.begin(*rig.render);
    EXPECT_EQ(rig.render->render_target(), rig.effect.main_buffer());
    rig.effect.end(*rig.render);
    EXPECT_EQ(rig.render->render_target(), back);
    rig.null->clear_calls();
    rig.effect.render(*rig.render);
    const Lines calls = rig.calls();
    EXPECT_EQ(video_test::count_prefixed(calls, "DrawPrimitive"), 4u);
    EXPECT_EQ(video_test::count_prefixed(calls, "BeginScene"), 4u);
    EXPECT_EQ(video_test::count_prefixed(calls, "EndScene"), 4u);
    EXPECT_EQ(rig.render->render_target(), back);
    // The last pass's constants: the matrix rows, the bloom colour and vector, the curve.
    EXPECT_EQ(rig.ps(0), (Floats{1, 0, 0, 0}));
    EXPECT_EQ(rig.ps(2), (Floats{0, 0, 1, 0}));
    EXPECT_EQ(rig.ps(3), (Floats{0.5f, 0.25f, 1, 0}));
    EXPECT_EQ(rig.ps(4), (Floats{0.5f, 1, 0, 0}));
    EXPECT_EQ(rig.ps(5), (Floats{0.22f, 0.3f, 0.1f, 0.2f}));
    EXPECT_NEAR(rig.ps(6)[2], 1.1530, 1e-4);
    // The vertical blur's offsets stayed in c56 to c59.
    EXPECT_EQ(rig.vs(57), (Floats{0, -2.0f / 256, 0, 0}));
    // Depth test and writes are on again (for the next draw to send), the stages unbound.
    rig.render->flush_states();
    IDirect3DDevice9* device = rig.render->d3d_device();
    DWORD z = 0, zwrite = 0;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(z, 1u);
    EXPECT_EQ(zwrite, 1u);
    for (DWORD stage : {0u, 1u}) {
        IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        device->GetTexture(stage, &bound);
        EXPECT_EQ(bound, nullptr) << stage;
        if (bound)
            bound->Release();
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(PostEffect, EndWithoutBeginAssertsAndChangesNothing) {
    test::AssertRecorder asserts;
    PostRig rig;
    ASSERT_TRUE(rig.ready() && rig.create());
    TextureDX9* back = rig.render->render_target();
    rig.null->clear_calls();
    rig.effect.end(*rig.render);
    EXPECT_TRUE(asserts.fired("_cur_rt"));
    EXPECT_EQ(rig.calls(), Lines{});
    EXPECT_EQ(rig.render->render_target(), back);
}

} // namespace
