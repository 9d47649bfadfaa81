// Text through Render2D: the font-list pool that Render2D's initialisation registers, glyph quads queued in
// its image batches (the scaled layout's vertices with and without snap, from FreeType's numbers by the
// layout rules), and "Hello, AV" in DejaVu Sans 16 px on the OpenGL backend against the picture that
// font_reference.py composes from FreeType's bitmaps at the expected pen positions.
#include "Render2DGLSupport.h"

#include "Engine/Render2D/GlyphQuads.h"
#include "FontTestSupport.h"
#include "ImageTestSupport.h"
#include "Render2DTestSupport.h"

namespace {

using namespace font_test;

TEST(Render2DText, InitialisationRegistersTheFontListPool) {
    r2d_test::Rig r;
    ASSERT_TRUE(r.ready());
    EXPECT_TRUE(FontList::is_pool_registered());
    ASSERT_TRUE(read_baked(r.cache, "dejavu"));
    EXPECT_FALSE(FontList::get_font("dejavu").is_null());
    r.r2d->uninitialize();
    EXPECT_FALSE(FontList::is_pool_registered());
}

// The first two vertices (top-left, bottom-right) of each glyph quad of "AV" at 1.5 x, from (10.25, 20.5).
TEST(Render2DText, DrawTextQueuesScaledGlyphQuadsWithAndWithoutSnap) {
    const Reference ref = reference(DejaVu, 16, 65, 86);
    const Reference::GlyphRef &a = ref.glyphs.at('A'), &v = ref.glyphs.at('V');
    const i32 kern = ref.kerning.count({65, 86}) ? ref.kerning.at({65, 86}) : 0;
    for (bool snap : {false, true}) {
        SCOPED_TRACE(snap);
        r2d_test::Rig r;
        ASSERT_TRUE(r.ready());
        ASSERT_TRUE(read_baked(r.cache, "dejavu"));
        Render2DGlyphs target(r.r2d);
        FontRenderer renderer(&target);
        renderer.set_font(FontList::get_font("dejavu"));
        r.r2d->begin();
        renderer.draw_text(10.25f, 20.5f, 7, 1.5f, 1.5f, 0, 200, 100, u"AV", 0xFF808080, nullptr, 0, 0, 0, snap);
        ASSERT_EQ(r.r2d->draw_list_count(), 1u);
        const Drawable2D* batch = r.r2d->draw_list_entry(0);
        ASSERT_EQ(batch->primitive_count(), 4u);
        const Vertex2D* out = static_cast<const Vertex2D*>(batch->vertices());
        // The layout rules: baseline y + ascent x 1.5; the pen after A is the whole part of its end.
        const f32 x = 10.25f, y = 20.5f, s = 1.5f, baseline = y + f32(ref.ascent) * s;
        const f32 pa = x, pv = std::max(x, std::trunc(pa + f32(a.advance) * s)) + f32(kern) * s;
        auto whole = [snap](f32 value) { return snap ? std::trunc(value) : value; };
        const struct {
            f32 p;
            const Reference::GlyphRef& g;
        } glyphs[] = {{pa, a}, {pv, v}};
        for (u32 i = 0; i < 2; ++i) {
            const f32 dx = whole(glyphs[i].p) - whole(x) + whole(s * f32(glyphs[i].g.left));
            const f32 dy = whole(baseline) - whole(y) + whole(-s * f32(glyphs[i].g.top));
            const f32 left = x + dx - 0.5f * s, top = y + dy - 0.5f * s;
            const Vertex2D& tl = out[6 * i];
            const Vertex2D& br = out[6 * i + 1];
            EXPECT_NEAR(tl.x, left, 1e-4f) << i;
            EXPECT_NEAR(tl.y, -top, 1e-4f) << i;
            EXPECT_NEAR(br.x, left + s * f32(glyphs[i].g.width), 1e-4f) << i;
            EXPECT_NEAR(br.y, -(top + s * f32(glyphs[i].g.rows)), 1e-4f) << i;
            EXPECT_EQ(tl.colour, 0xFF808080u);
            EXPECT_FLOAT_EQ(tl.z, Render2D::layer_depth(7));
        }
        r.r2d->end();
    }
}

TEST(Render2DText, HelloAVOnTheOpenGLBackendIsFreeTypesPicture) {
    constexpr u32 Width = 96, Height = 24;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    test::Image frame;
    {
        r2d_test::Rig r(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && r.ready() && d3d9::GLBackend::of(r.render->d3d_device())) << r.log.raw_text();
        ASSERT_TRUE(read_baked(r.cache, "dejavu"));
        Render2DGlyphs target(r.r2d);
        FontRenderer renderer(&target);
        renderer.set_font(FontList::get_font("dejavu"));
        ASSERT_TRUE(r.render->begin());
        ASSERT_TRUE(r.render->clear(0xFF202020u, 1.0f));
        r.r2d->begin();
        renderer.print(4, 2, 0, f32(Width), f32(Height), "Hello, AV", 0xFFFFFFFF, 0, 0);
        r.r2d->end();
        ASSERT_TRUE(r.render->end());
        frame = d3d9_test::read_back_colour(r.render->d3d_device());
    }
    win32::shutdown();
    ASSERT_TRUE(test::run_command(reference_command(std::string("compose '") + DejaVu +
                                                    "' 16 4 2 'Hello, AV' 96 24 202020 FFFFFFFF hello-expected.png")));
    EXPECT_TRUE(test::matches_png(frame, "hello-expected.png", "hello"));
}

// Glyphs past the room their batch has left are dropped with the batch's one warning a frame; those that fit
// are queued.
TEST(Render2DText, GlyphsPastTheBatchRoomAreDroppedWithOneWarning) {
    r2d_test::Rig r;
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(read_baked(r.cache, "dejavu"));
    const Font2D font = FontList::get_font("dejavu");
    const Glyph* a = Font::resolve(font)->find_glyph('A');
    ASSERT_NE(a, nullptr);
    test::AssertRecorder asserts;
    r.r2d->begin();
    Render2D::ImageBatch* batch = r.r2d->insert_drawable(5, a->texture(), blendAlpha);
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(batch->add_triangles(Render2D::MaxVertices / 3 - 6), nullptr); // room for three quads
    r.log.clear();
    r.r2d->print(font, 0, 0, 5, Vector2(1000, 1000), 0xFFFFFFFF, halignLeft, valignTop, "AAAAA");
    EXPECT_EQ(batch->primitive_count(), Render2D::MaxVertices / 3);
    u32 warnings = 0;
    for (const std::string& text : r.log.lines())
        warnings += text.rfind("warning|Render2D|", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
    r.r2d->end();
}

// A font list that is not loaded: the lookup logs it once; each of Render2D's text calls with the null handle it
// gave then draws nothing, frame after frame, without an assertion.
TEST(Render2DText, AMissingFontIsLoggedOnceAtItsLookupAndItsTextsAreSkipped) {
    r2d_test::Rig r;
    ASSERT_TRUE(r.ready());
    test::AssertRecorder asserts;
    r.log.clear();
    const Font2D font = FontList::get_font("absent.normal");
    EXPECT_TRUE(font.is_null());
    for (u32 frame = 0; frame < 3; ++frame) {
        r.r2d->begin();
        TextStyle2D style;
        style.font = font;
        style.width = 300, style.height = 40;
        r.r2d->text(style, u"text");
        r.r2d->text_printf(style, "%s", "text_printf");
        r.r2d->print(font, 0, 0, 5, Vector2(300, 40), 0xFFFFFFFF, halignLeft, valignTop, "print");
        r.r2d->text_w(font, 0, 0, 5, Vector2(300, 40), 0xFFFFFFFF, halignLeft, valignTop, u"text_w");
        r.r2d->print_in_box(font, 0, 0, 5, 300, 40, 0xFFFFFFFF, halignLeft, valignTop, "%s", "print_in_box");
        r.r2d->text_in_box(font, 0, 0, 5, 300, 40, 0xFFFFFFFF, halignLeft, valignTop, u"text_in_box");
        for (u32 i = 0; i < r.r2d->draw_list_count(); ++i)
            EXPECT_EQ(r.r2d->draw_list_entry(i)->primitive_count(), 0u);
        r.r2d->end();
    }
    EXPECT_EQ(asserts.count(), 0u);
    u32 lines = 0;
    for (const std::string& text : r.log.lines())
        lines += text.find("font-list \"absent.normal\" not found") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u) << r.log.raw_text();
}

} // namespace
