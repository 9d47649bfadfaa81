// The font baker against FreeType driven directly from Python (font_reference.py): the metrics, hinted
// advances, bitmap offsets, kerning and glyph bitmaps of the baked lists, loaded through the resource
// cache, are FreeType's for the same font files.
#include "FontTestSupport.h"

#include <filesystem>

namespace {

using namespace font_test;

// The glyph's coverage as it lies on its baked page.
std::vector<u8> page_coverage(const tp25::BakedFontList& baked, const tp25::FontGlyphRecord& g) {
    const u32 first_page = u32(baked.list.names.size() - baked.pages.size());
    const tp25::GlyphPage& page = baked.pages.at(g.texture - first_page);
    const u32 x0 = u32(g.ua * f32(page.width)), y0 = u32(g.va * f32(page.height));
    const u32 x1 = u32(g.ub * f32(page.width)), y1 = u32(g.vb * f32(page.height));
    std::vector<u8> out;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x)
            out.push_back(page.bgra[(size_t(y) * page.width + x) * 4 + 3]);
    return out;
}

struct Case {
    const char* list;
    const char* font;
    const char* file;
    u32 pixels;
};

TEST(FontBaker, BakedListsHaveFreeTypesMetricsAdvancesOffsetsKerningAndBitmaps) {
    for (const Case& c : {Case{"dejavu", "dejavu.normal", DejaVu, 16}, Case{"hud", "hud.big", DejaVu, 24},
                          Case{"fixed", "fixed.normal", Fixed7x13, 13}}) {
        SCOPED_TRACE(c.font);
        FontRig r;
        ASSERT_TRUE(r.load_baked(c.list));
        const Font* font = Font::resolve(FontList::get_font(c.font));
        ASSERT_NE(font, nullptr);
        const Reference ref = reference(c.file, c.pixels, 32, 126);
        EXPECT_EQ(font->ascent(), ref.ascent);
        EXPECT_EQ(font->descent(), ref.descent);
        EXPECT_EQ(font->line_gap(), ref.height - ref.ascent - ref.descent);
        EXPECT_EQ(font->metric(0), i32(c.pixels));
        i32 largest = 0;
        ASSERT_EQ(font->glyph_count(), ref.glyphs.size());
        for (const auto& [code, g] : ref.glyphs) {
            const Glyph* glyph = font->find_glyph(u16(code));
            ASSERT_NE(glyph, nullptr) << code;
            EXPECT_EQ(glyph->_advance, g.advance) << code;
            EXPECT_EQ(glyph->_x_offset, g.left) << code;
            EXPECT_EQ(glyph->_y_offset, -g.top) << code;
            largest = std::max(largest, g.advance);
        }
        EXPECT_EQ(font->metric(1), largest);
        EXPECT_EQ(font->metric(2), 0);
        EXPECT_EQ(font->metric(3), 0);
        // Every pair of codes, the absent ones 0.
        for (u32 a = 32; a <= 126; ++a)
            for (u32 b = 32; b <= 126; ++b) {
                const auto k = ref.kerning.find({a, b});
                ASSERT_EQ(font->kerning(u16(a), u16(b)), k == ref.kerning.end() ? 0 : k->second) << a << " " << b;
            }
        // The bitmaps, from the baker's own pages.
        const tp25::BakedFontList& baked = font_test::baked(c.list);
        const tp25::FontRecord& record = baked.list.fonts[std::string(c.font) == "hud.big" ? 1 : 0];
        for (const tp25::FontGlyphRecord& g : record.glyphs) {
            const Reference::GlyphRef& expected = ref.glyphs.at(g.code);
            EXPECT_EQ(page_coverage(baked, g), expected.coverage) << g.code;
        }
        EXPECT_TRUE(r.asserts.failures().empty());
    }
}

TEST(FontBaker, DejaVuSans16KernsAVAndTo) {
    FontRig r;
    ASSERT_TRUE(r.load_baked("dejavu"));
    const Font* font = Font::resolve(FontList::get_font("dejavu"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kerning('A', 'V'), -1);
    EXPECT_EQ(font->kerning('T', 'o'), -2);
    EXPECT_EQ(font->kerning('V', 'V'), 0);
}

// Pages are white with the coverage as alpha, and no two glyphs come closer than one texel.
TEST(FontBaker, PagesAreWhiteAndGlyphsKeepATexelApart) {
    const tp25::BakedFontList& baked = font_test::baked("hud");
    ASSERT_FALSE(baked.pages.empty());
    for (const tp25::GlyphPage& page : baked.pages)
        for (size_t t = 0; t < page.bgra.size(); t += 4)
            ASSERT_EQ(page.bgra[t] & page.bgra[t + 1] & page.bgra[t + 2], 255) << t;
    struct Box {
        u32 page, x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const tp25::FontRecord& font : baked.list.fonts)
        for (const tp25::FontGlyphRecord& g : font.glyphs) {
            const tp25::GlyphPage& page = baked.pages.at(g.texture - (baked.list.names.size() - baked.pages.size()));
            const f32 w = f32(page.width), h = f32(page.height);
            Box b{g.texture, u32(g.ua * w), u32(g.va * h), u32(g.ub * w), u32(g.vb * h)};
            if (b.x1 > b.x0 && b.y1 > b.y0)
                boxes.push_back(b);
        }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            const bool apart =
                a.page != b.page || a.x1 + 1 <= b.x0 || b.x1 + 1 <= a.x0 || a.y1 + 1 <= b.y0 || b.y1 + 1 <= a.y0;
            ASSERT_TRUE(apart) << i << " " << j;
        }
}

// A list larger than one page goes on to further pages; a glyph larger than a page is refused.
TEST(FontBaker, FillsFurtherPagesAndRefusesWhatCannotBeBaked) {
    tp25::FontBakeOptions options;
    options.list = "many";
    options.page_size = 64;
    options.fonts = {{"normal", DejaVu, 24, {{32, 126}}}};
    tp25::BakedFontList out;
    std::string error;
    ASSERT_TRUE(tp25::bake_fonts(options, out, error)) << error;
    EXPECT_GT(out.pages.size(), 1u);
    EXPECT_EQ(out.list.names.back(), "many/page" + std::to_string(out.pages.size() - 1));

    const std::pair<tp25::FontBakeOptions, const char*> cases[] = {
        {{"x", {{"normal", DejaVu, 64, {{87, 87}}}}, 32}, "a glyph of "},
        {{"x", {{"normal", "/nonexistent.ttf", 16, {{65, 65}}}}, 256}, "cannot open the font file"},
        {{"x", {{"normal", Fixed7x13, 20, {{65, 65}}}}, 256}, "has no size of 20 pixels"},
        {{"x", {}, 256}, "a font list needs a name and at least one font"},
    };
    for (const auto& [bad, reason] : cases) {
        EXPECT_FALSE(tp25::bake_fonts(bad, out, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    std::vector<std::pair<u32, u32>> ranges;
    EXPECT_TRUE(tp25::parse_ranges("32-126,160,200-255", ranges));
    EXPECT_EQ(ranges, (std::vector<std::pair<u32, u32>>{{32, 126}, {160, 160}, {200, 255}}));
    for (const char* text : {"", "32-", "a", "40-30", "70000", "32,,33"})
        EXPECT_FALSE(tp25::parse_ranges(text, ranges)) << text;
}

// fontbake writes a package that loads as users load packages.
// The baked texels of a glyph on its page, channel 3 (alpha) or 0 (grey).
std::vector<u8> page_bytes(const tp25::BakedFontList& baked, const tp25::FontGlyphRecord& g, u32 channel) {
    const u32 first_page = u32(baked.list.names.size() - baked.pages.size());
    const tp25::GlyphPage& page = baked.pages.at(g.texture - first_page);
    const u32 x0 = u32(g.ua * f32(page.width)), y0 = u32(g.va * f32(page.height));
    const u32 x1 = u32(g.ub * f32(page.width)), y1 = u32(g.vb * f32(page.height));
    std::vector<u8> out;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x)
            out.push_back(page.bgra[(size_t(y) * page.width + x) * 4 + channel]);
    return out;
}

std::vector<u8> from_hex(const std::string& hex) {
    std::vector<u8> out;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out.push_back(u8(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(FontBaker, AnOutlinedFontIsFreeTypesOutsideBorderInBlackUnderTheGlyphInWhiteWithThePlainAdvances) {
    const char* bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    tp25::FontBakeOptions options;
    options.list = "menu";
    options.fonts = {{"normal", bold, 24, {{32, 90}, {1040, 1045}}},
                     {"outlined", bold, 24, {{32, 90}, {1040, 1045}}, 2}};
    tp25::BakedFontList baked;
    std::string error;
    ASSERT_TRUE(tp25::bake_fonts(options, baked, error)) << error;
    const tp25::FontRecord& plain = baked.list.fonts[0];
    const tp25::FontRecord& outlined = baked.list.fonts[1];
    ASSERT_EQ(plain.glyphs.size(), outlined.glyphs.size());
    EXPECT_TRUE(std::equal(plain.metrics, plain.metrics + 7, outlined.metrics));
    EXPECT_EQ(plain.kerning.size(), outlined.kerning.size());
    for (const auto& [first, last] : {std::pair<u32, u32>{32, 90}, {1040, 1045}}) {
        std::istringstream in(output_of(reference_command(std::string("outlined '") + bold + "' 24 2 " +
                                                          std::to_string(first) + " " + std::to_string(last))));
        u32 seen = 0;
        for (std::string kind; in >> kind;) {
            ASSERT_EQ(kind, "outlined");
            u32 code, width, rows;
            i32 advance, left, top;
            std::string alpha, grey;
            in >> code >> advance >> left >> top >> width >> rows >> alpha >> grey;
            SCOPED_TRACE(code);
            const auto g = std::find_if(outlined.glyphs.begin(), outlined.glyphs.end(),
                                        [&](const tp25::FontGlyphRecord& r) { return r.code == code; });
            ASSERT_NE(g, outlined.glyphs.end());
            const tp25::FontGlyphRecord& p = plain.glyphs[size_t(g - outlined.glyphs.begin())];
            EXPECT_EQ(g->advance, advance);
            EXPECT_EQ(g->advance, p.advance) << "the plain font's advance";
            EXPECT_EQ(g->x_offset, left);
            EXPECT_EQ(g->y_offset, -top);
            EXPECT_EQ(page_bytes(baked, *g, 3), from_hex(alpha));
            EXPECT_EQ(page_bytes(baked, *g, 0), from_hex(grey));
            EXPECT_EQ(page_bytes(baked, *g, 1), from_hex(grey));
            ++seen;
        }
        EXPECT_EQ(seen, first == 32 ? 59u : 6u);
    }
    // The plain font stays white.
    for (const tp25::FontGlyphRecord& g : plain.glyphs)
        for (u8 b : page_bytes(baked, g, 0))
            ASSERT_EQ(b, 255) << g.code;
}

TEST(FontBaker, FontbakeTakesAStrokeAfterThePixelsAndRefusesABadOneOrABitmapFont) {
    const std::string dir = ::testing::TempDir() + "fontbake_stroke_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string bake = std::string("'") + TARVOS_FONTBAKE + "' '" + dir + "/out.tp25' ui ";
    EXPECT_TRUE(test::run_command(bake + "outlined:16+2:65-70:" + DejaVu));
    for (const char* bad : {"16+0", "16+", "16+x", "16+-1", "+2"}) {
        const std::string out = output_of(bake + "o:" + bad + ":65-70:" + DejaVu + " 2>&1; echo status $?");
        EXPECT_NE(out.find("is not font:pixels[+stroke]:ranges:file\nstatus 2\n"), std::string::npos) << bad << out;
    }
    const std::string fixed = output_of(bake + "o:13+1:65-70:" + Fixed7x13 + " 2>&1; echo status $?");
    EXPECT_NE(fixed.find("cannot be outlined at code 65 (outline fonts only)\nstatus 1\n"), std::string::npos) << fixed;
    std::filesystem::remove_all(dir);
}

TEST(FontBaker, FontbakeWritesAPackageThatLoads) {
    const std::string dir = ::testing::TempDir() + "fontbake_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(test::run_command(std::string("'") + TARVOS_FONTBAKE + "' '" + dir +
                                  "/fonts.tp25' ui normal:16:32-126:" + DejaVu +
                                  " small:13:32-126,160-255:" + Fixed7x13));
    FontRig r;
    r.cache->search_paths().add(dir.c_str());
    ASSERT_TRUE(r.cache->load_package("fonts"));
    const Font* normal = Font::resolve(FontList::get_font("ui"));
    const Font* small = Font::resolve(FontList::get_font("ui.small"));
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(normal->line_height(), 19);
    EXPECT_EQ(small->line_height(), 13);
    EXPECT_NE(small->find_glyph(0xE9), nullptr); // e acute, from the second range
    EXPECT_NE(output_of(std::string("'") + TARVOS_FONTBAKE + "' out.tp25 ui bad 2>&1; echo status $?")
                  .find("fontbake: \"bad\" is not font:pixels[+stroke]:ranges:file\nstatus 2\n"),
              std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
