// The font renderer: measuring, whole-pixel layout (kerning, missing glyphs, spaces, alignment and
// clipping in a box, colour ranges, scale and rotation) and the scaled layout with and without snap.
// The expected pen positions follow the layout rules by hand from the synth font's numbers
// (FontTestSupport.h), and for DejaVu Sans from FreeType's (font_reference.py layout).
#include "FontTestSupport.h"

#include <cmath>

namespace {

using namespace font_test;

struct Placed {
    u32 code;
    f32 x, y; // the transform's translation
};

std::vector<Placed> placed(const Font& font, const Recorder& rec) {
    std::vector<Placed> out;
    for (const Quad& q : rec.quads) {
        u32 code = 0;
        for (u32 i = 0; i < font.glyph_count(); ++i)
            if (font.glyph_at(i)->image().frame(0).ua == q.frame.ua &&
                font.glyph_at(i)->image().frame(0).va == q.frame.va &&
                font.glyph_at(i)->texture().handle == q.frame.texture.handle)
                code = font.glyph_at(i)->code();
        out.push_back({code, q.transform.m[2], q.transform.m[5]});
    }
    return out;
}

std::string text_of(const std::vector<Placed>& p) {
    std::string s;
    for (const Placed& q : p)
        s += std::string(1, char(q.code)) + "(" + std::to_string(i32(std::lround(q.x))) + "," +
             std::to_string(i32(std::lround(q.y))) + ") ";
    return s;
}

struct SynthRig : FontRig {
    SynthRig() {
        EXPECT_TRUE(load_synth(synth_list()));
        font = Font::resolve(FontList::get_font("synth"));
        EXPECT_NE(font, nullptr);
        renderer.set_font(FontList::get_font("synth"));
    }
    std::string layout(const char16_t* text, f32 x, f32 y, f32 w, f32 h, u32 halign = 0, u32 valign = 0) {
        rec.quads.clear();
        renderer.draw_glyphs(x, y, 3, 1, 1, 0, w, h, text, 0xFF102030, nullptr, 0, halign, valign);
        return text_of(placed(*font, rec));
    }
    // The same through print, the text's units as bytes.
    std::string layout_print(const char16_t* text, f32 x, f32 y, f32 w, f32 h, u32 halign = 0, u32 valign = 0) {
        rec.quads.clear();
        const std::u16string units(text);
        renderer.print(x, y, 3, w, h, std::string(units.begin(), units.end()).c_str(), 0xFF102030, halign, valign);
        return text_of(placed(*font, rec));
    }
    Font* font = nullptr;
    Recorder rec;
    FontRenderer renderer{&rec};
};

// A font asked for again by its list's name, with a face or without, is found without a block of memory.
TEST(FontRenderer, AFontFoundAgainByNameAllocatesNothing) {
    SynthRig r;
    const i64 before = test::allocation_calls();
    for (const char* name : {"synth", "synth.normal", "synth"})
        EXPECT_EQ(Font::resolve(FontList::get_font(name)), r.font) << name;
    EXPECT_EQ(test::allocation_calls() - before, 0);
}

TEST(FontRenderer, MeasuresWidthsAndHeights) {
    SynthRig r;
    const std::pair<const char16_t*, i32> widths[] = {
        {u"AB", 18},    {u"AV", 17},    {u"VA", 10}, {u"ACV", 17}, {u"A A", 28},
        {u"A\nBB", 16}, {u"AV\nB", 17}, {u"", 0},    {u"C", 0},
    };
    for (const auto& [text, width] : widths)
        EXPECT_EQ(r.renderer.text_width(text), width) << std::u16string(text).size();
    EXPECT_EQ(r.renderer.text_height(u"A\nBB"), 32);
    EXPECT_EQ(r.renderer.text_height(u"A"), 16);
    // The widest reached counts, also where a negative kerning takes the width back.
    EXPECT_EQ(r.renderer.text_width(u"VAB"), 16);
    // A line feed keeps the previous character for the kerning: V then A across lines.
    EXPECT_EQ(r.renderer.text_width(u"V\nA"), 10);

    ASSERT_TRUE(r.load_baked("fixed"));
    FontRenderer fixed(nullptr);
    fixed.set_font(FontList::get_font("fixed"));
    EXPECT_EQ(fixed.text_width(u"Hello"), 35);
    EXPECT_EQ(fixed.text_height(u"A\nB"), 26);
    fixed.set_font(Font2D());
    EXPECT_EQ(fixed.text_width(u"Hello"), 0);
}

TEST(FontRenderer, LaysOutGlyphsByThePenRules) {
    SynthRig r;
    const struct {
        const char16_t* text;
        f32 x, y, w, h;
        u32 halign, valign;
        const char* expected;
    } cases[] = {
        // A missing glyph adds nothing and kerning continues from the character before it.
        {u"ACV", 0, 0, 100, 100, 0, 0, "A(1,2) V(7,2) "},
        // A space without a glyph advances half a line height and forgets the previous character.
        {u"A A", 0, 0, 100, 100, 0, 0, "A(1,2) A(19,2) "},
        // Narrow box: right and centre alignment start the wide line at x and leave out what ends past the
        // box; the next line is aligned on its own.
        {u"AB\nB", 5, 0, 12, 100, 1, 0, "A(6,2) B(9,19) "},
        {u"AB\nB", 5, 0, 12, 100, 2, 0, "A(6,2) B(7,19) "},
        {u"AB\nB", 5, 0, 100, 100, 1, 0, "A(88,2) B(97,3) B(97,19) "},
        // Lines whose bottom (from the first baseline) passes the box height are left out.
        {u"A\nA\nA\nA", 0, 0, 100, 40, 0, 0, "A(1,2) A(1,18) A(1,34) "},
        {u"A\nA", 0, 0, 100, 100, 0, 1, "A(1,70) A(1,86) "},
        {u"A\nA", 0, 0, 100, 100, 0, 2, "A(1,36) A(1,52) "},
        // A negative kerning draws the glyph at its kerned place; the pen does not move back.
        {u"VAB", 0, 0, 100, 100, 0, 0, "V(0,2) A(-1,2) B(10,3) "},
        // Alignment values past 2 act as left and top.
        {u"A", 10, 20, 100, 100, 7, 9, "A(11,22) "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.layout(c.text, c.x, c.y, c.w, c.h, c.halign, c.valign), c.expected)
            << std::u16string(c.text).size() << " " << c.halign << " " << c.valign;
        // An ASCII text printed is laid out from its bytes by the same rules.
        EXPECT_EQ(r.layout_print(c.text, c.x, c.y, c.w, c.h, c.halign, c.valign), c.expected)
            << std::u16string(c.text).size() << " " << c.halign << " " << c.valign;
    }
    for (const Quad& q : r.rec.quads) {
        EXPECT_EQ(q.layer, 3u);
        EXPECT_EQ(q.blend, Glyph::BlendAlpha);
        EXPECT_EQ(q.colour, 0xFF102030u);
    }
}

// Codes past 127 between codes below it: their kerning either way and the width they measure follow the same rules.
TEST(FontRenderer, KerningAndWidthsCrossBetweenCodesBelowAndPast127) {
    FontRig rig;
    tp25::FontListRecord list = synth_list();
    constexpr u16 S = 0x15A; // advance 9, offset (2, -10)
    list.fonts[0].glyphs.push_back({S, 1, 2, -10, 9, 0.25f, 0.25f, 0.5f, 0.5f});
    // A glyph for code 0 does not draw: the text ends there.
    list.fonts[0].glyphs.push_back({0, 1, 0, -10, 5, 0.5f, 0.5f, 0.75f, 0.75f});
    list.fonts[0].kerning.insert(list.fonts[0].kerning.end(), {{'A', S, -2}, {S, 'V', -4}, {S, S, -1}});
    ASSERT_TRUE(rig.load_synth(list));
    const Font* font = Font::resolve(FontList::get_font("synth"));
    ASSERT_NE(font, nullptr);
    Recorder rec;
    FontRenderer renderer(&rec);
    renderer.set_font(FontList::get_font("synth"));
    const char16_t text[] = {'A', S, 'V', S, S, 0};
    // Pens 0, 10 - 2, 17 - 4, 23 and 32 - 1: the widest reached is 40.
    EXPECT_EQ(renderer.text_width(text), 40);
    const u32 codes[] = {'A', S, 'V', S, S};
    const f32 xs[] = {1, 10, 13, 25, 33};
    for (u32 halign : {u32(halignLeft), u32(halignRight)}) {
        for (bool printed : {false, true}) {
            rec.quads.clear();
            if (printed)
                renderer.print(0, 0, 3, 100, 100, "A\xC5\x9AV\xC5\x9A\xC5\x9A", 0xFF102030, halign, 0);
            else
                renderer.draw_glyphs(0, 0, 3, 1, 1, 0, 100, 100, text, 0xFF102030, nullptr, 0, halign, 0);
            const std::vector<Placed> p = placed(*font, rec);
            ASSERT_EQ(p.size(), 5u) << halign << printed;
            for (u32 i = 0; i < 5; ++i) {
                EXPECT_EQ(p[i].code, codes[i]) << i;
                EXPECT_EQ(p[i].x, xs[i] + (halign == halignRight ? 60.0f : 0.0f)) << i << " " << halign << printed;
                EXPECT_EQ(p[i].y, 2.0f) << i;
            }
        }
    }
}

TEST(FontRenderer, ColourRangesColourTheirCharacters) {
    SynthRig r;
    const ColorRange2D ranges[] = {{1, 1, 0x80FF0000}, {1, 2, 0xFF00FF00}};
    r.renderer.draw_glyphs(0, 0, 0, 1, 1, 0, 100, 100, u"ABV", 0x40FFFFFF, ranges, 2, 0, 0);
    ASSERT_EQ(r.rec.quads.size(), 3u);
    EXPECT_EQ(r.rec.quads[0].colour, 0x40FFFFFFu);
    EXPECT_EQ(r.rec.quads[1].colour, 0x40FF0000u);
    EXPECT_EQ(r.rec.quads[2].colour, 0x4000FF00u);
    r.rec.quads.clear();
    // Scaled layout: the range's alpha times the call's (0x40 x 0x80 / 255 = 0x20).
    r.renderer.draw_text(0, 0, 0, 1, 1, 0, 100, 100, u"ABV", 0x40FFFFFF, ranges, 2, 0, 0, false);
    ASSERT_EQ(r.rec.quads.size(), 3u);
    EXPECT_EQ(r.rec.quads[1].colour, 0x20FF0000u);
    EXPECT_EQ(r.rec.quads[2].colour, 0x4000FF00u);
}

void expect_matrix(const Matrix3& m, const std::vector<f32>& rows) {
    for (u32 i = 0; i < 6; ++i)
        EXPECT_NEAR(m.m[i], rows[i], 1e-5f) << i;
}

TEST(FontRenderer, ScalesAndRotatesAboutTheBoxOrigin) {
    SynthRig r;
    r.renderer.draw_glyphs(10, 20, 0, 2, 3, 0, 100, 100, u"A", 0xFFFFFFFF, nullptr, 0, 0, 0);
    r.renderer.draw_glyphs(10, 20, 0, 2, 3, f32(M_PI / 2), 100, 100, u"A", 0xFFFFFFFF, nullptr, 0, 0, 0);
    ASSERT_EQ(r.rec.quads.size(), 2u);
    // Offset (1, 2) from (10, 20), scaled by (2, 3), then turned a quarter.
    expect_matrix(r.rec.quads[0].transform, {2, 0, 12, 0, 3, 26});
    expect_matrix(r.rec.quads[1].transform, {0, -3, 4, 2, 0, 22});
}

TEST(FontRenderer, DrawTextLaysOutInScaledUnitsWithAndWithoutSnap) {
    SynthRig r;
    r.renderer.draw_text(10.25f, 20.5f, 0, 1.5f, 1.5f, 0, 100, 100, u"AV", 0xFFFFFFFF, nullptr, 0, 0, 0, false);
    r.renderer.draw_text(10.25f, 20.5f, 0, 1.5f, 1.5f, 0, 100, 100, u"AV", 0xFFFFFFFF, nullptr, 0, 0, 0, true);
    ASSERT_EQ(r.rec.quads.size(), 4u);
    // Baseline 20.5 + 12 x 1.5; A at its offset (1.5, -15), V kerned by -3 x 1.5 from the pen at 25.
    expect_matrix(r.rec.quads[0].transform, {1.5f, 0, 11.75f, 0, 1.5f, 23.5f});
    expect_matrix(r.rec.quads[1].transform, {1.5f, 0, 20.5f, 0, 1.5f, 23.5f});
    // Snapped: p, x, the baseline, y and the scaled offsets each truncated before the offset is formed.
    expect_matrix(r.rec.quads[2].transform, {1.5f, 0, 11.25f, 0, 1.5f, 23.5f});
    expect_matrix(r.rec.quads[3].transform, {1.5f, 0, 20.25f, 0, 1.5f, 23.5f});
    // The recorded quad's top-left vertex.
    EXPECT_FLOAT_EQ(r.rec.quads[0].left(), 11.0f);
    EXPECT_FLOAT_EQ(r.rec.quads[0].top(), 22.75f);
    EXPECT_FLOAT_EQ(r.rec.quads[2].left(), 10.5f);

    // The box: a glyph whose start passes it, or whose baseline passes its height, is left out.
    r.rec.quads.clear();
    r.renderer.draw_text(0, 0, 0, 2, 2, 0, 19, 32, u"AB\nA\nA", 0xFFFFFFFF, nullptr, 0, 0, 0, false);
    // B starts at 20, past 19; the baselines are 24, 56 and 88 against 24 + 32.
    ASSERT_EQ(r.rec.quads.size(), 2u);
    EXPECT_FLOAT_EQ(r.rec.quads[0].transform.m[5], 4.0f);
    EXPECT_FLOAT_EQ(r.rec.quads[1].transform.m[5], 36.0f);
}

TEST(FontRenderer, PrintConvertsUtf8AndDrawingWithoutAFontDrawsNothing) {
    SynthRig r;
    r.renderer.print(0, 0, 1, 100, 100, "AB\xC3\xA9V", 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(text_of(placed(*r.font, r.rec)), "A(1,2) B(10,3) V(18,2) ");
    // At most MaxPrint (1023) characters are drawn, whether the text is all ASCII or has a multi-byte one
    // before the cut.
    for (const std::string& head : {std::string("A"), std::string("\xC3\xA9")}) {
        r.rec.quads.clear();
        const std::string text = head + std::string(1200, 'A');
        r.renderer.print(0, 0, 1, 1e6f, 100, text.c_str(), 0xFFFFFFFF, 0, 0);
        EXPECT_EQ(r.rec.quads.size(), head == "A" ? 1023u : 1022u) << head.size();
    }
    r.rec.quads.clear();
    r.renderer.print(0, 0, 1, 100, 100, "", 0xFFFFFFFF, 0, 0);
    r.renderer.print(0, 0, 1, 100, 100, nullptr, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(r.rec.quads.empty());
    r.renderer.set_font(Font2D());
    r.renderer.print_wide(0, 0, 1, 100, 100, u"AB", 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(r.rec.quads.empty());
    EXPECT_TRUE(r.asserts.fired("_font"));
}

// "Hello, AV" in DejaVu Sans 16 px: every bitmap's top-left where FreeType's numbers put it.
TEST(FontRenderer, DejaVuSansLayoutMatchesFreeTypesPenPositions) {
    FontRig r;
    ASSERT_TRUE(r.load_baked("dejavu"));
    Recorder rec;
    FontRenderer renderer(&rec);
    renderer.set_font(FontList::get_font("dejavu"));
    renderer.print(4, 2, 0, 256, 64, "Hello, AV", 0xFFFFFFFF, 0, 0);
    std::istringstream in(output_of(reference_command(std::string("layout '") + DejaVu + "' 16 4 2 'Hello, AV'")));
    const u32 page_height = baked("dejavu").pages.at(0).height;
    std::string kind;
    size_t i = 0;
    u32 code, width, rows;
    i32 left, top;
    while (in >> kind >> code >> left >> top >> width >> rows) {
        ASSERT_LT(i, rec.quads.size());
        EXPECT_EQ(rec.quads[i].transform.m[2], f32(left)) << code;
        EXPECT_EQ(rec.quads[i].transform.m[5], f32(top)) << code;
        EXPECT_EQ(std::lround((rec.quads[i].frame.ub - rec.quads[i].frame.ua) * 256), i32(width)) << code;
        EXPECT_EQ(std::lround((rec.quads[i].frame.vb - rec.quads[i].frame.va) * f32(page_height)), i32(rows)) << code;
        ++i;
    }
    EXPECT_EQ(i, 8u);
    EXPECT_EQ(rec.quads.size(), 8u);
}

} // namespace
