// Font lists: finding fonts by name, the safe forms on load (a damaged list is refused whole), glyphs
// whose texture is missing, kerning pairs listed twice and the dumps.
#include "FontTestSupport.h"

namespace {

using namespace font_test;

bool logged(test::LogSession& log, const std::string& line) {
    for (const std::string& l : log.lines())
        if (l == line)
            return true;
    return false;
}

TEST(FontList, GetFontFindsFontsByListAndName) {
    FontRig r;
    ASSERT_TRUE(r.load_baked("hud"));
    const Font2D normal = FontList::get_font("hud"), big = FontList::get_font("hud.big");
    ASSERT_NE(Font::resolve(normal), nullptr);
    ASSERT_NE(Font::resolve(big), nullptr);
    EXPECT_STREQ(Font::resolve(normal)->name().text(), "hud.normal");
    EXPECT_EQ(FontList::get_font("hud.normal"), normal);
    EXPECT_STREQ(Font::resolve(big)->name().text(), "hud.big");
    EXPECT_EQ(Font::resolve(big)->line_height(), 28);
    EXPECT_EQ(FontRig::list("hud")->font_count(), 2u);

    r.log.clear();
    EXPECT_TRUE(FontList::get_font("menu.normal").is_null());
    EXPECT_TRUE(logged(r.log, "warning|Font2D|font-list \"menu.normal\" not found\n"));
    // Asked for again (a draw asks every frame): not said again.
    r.log.clear();
    EXPECT_TRUE(FontList::get_font("menu.normal").is_null());
    EXPECT_TRUE(r.log.lines().empty());
    EXPECT_TRUE(FontList::get_font("hud.tiny").is_null());
    EXPECT_TRUE(logged(r.log, "warning|Font2D|font-list \"hud\" has no font named \"hud.tiny\"\n"));
    EXPECT_TRUE(FontList::get_font(std::string(64, 'l').c_str()).is_null());

    // Unloading the package takes the fonts; their handles resolve to nothing.
    ASSERT_TRUE(r.cache->unload_package("hud-package"));
    EXPECT_EQ(Font::resolve(big), nullptr);
}

TEST(FontList, AGlyphWhoseTextureIsNotLoadedIsLeftOut) {
    FontRig r;
    ASSERT_TRUE(r.load_synth(synth_list(), tp25::FontListVersion, false));
    const Font* font = Font::resolve(FontList::get_font("synth"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyph_count(), 0u);
    EXPECT_TRUE(r.asserts.fired("tp != Texture_ref::Null()"));
    EXPECT_TRUE(logged(r.log, "error|FontList|font \"synth.normal\": texture \"synth/page\" of glyph 0041 is not "
                              "loaded, the glyph is left out\n"));
}

TEST(FontList, GlyphsAreSortedAndTheFirstOfAKerningPairListedTwiceCounts) {
    FontRig r;
    tp25::FontListRecord list = synth_list();
    list.fonts[0].glyphs.push_back({'B', 1, 0, 0, 99, 0, 0, 0, 0}); // a later B replaces the first
    ASSERT_TRUE(r.load_synth(list));
    const Font* font = Font::resolve(FontList::get_font("synth"));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyph_count(), 3u);
    EXPECT_EQ(font->glyph_at(0)->code(), u32('A'));
    EXPECT_EQ(font->glyph_at(1)->code(), u32('B'));
    EXPECT_EQ(font->glyph_at(2)->code(), u32('V'));
    EXPECT_EQ(font->find_glyph('B')->_advance, 99);
    EXPECT_EQ(font->find_glyph('C'), nullptr);
    EXPECT_EQ(font->kerning('A', 'V'), -3);
    EXPECT_EQ(font->kerning('V', 'A'), -12);
    EXPECT_EQ(font->kerning('A', 'B'), 0);
    EXPECT_EQ(font->kerning_count(), 2u);
    const TextureImage::Frame& frame = font->find_glyph('A')->image().frame(0);
    EXPECT_EQ(frame.ub, 0.5f);
    EXPECT_EQ(frame.vb, 0.75f);
    EXPECT_FALSE(frame.rotated);
    EXPECT_EQ(font->find_glyph('A')->_colour, 0x0FFFFFFFu);
}

TEST(FontList, GlyphsAndKerningEitherSideOfCode256AreFound) {
    FontRig r;
    tp25::FontListRecord list = synth_list();
    for (u16 code : {u16(0xFF), u16(0x100), u16(0x3A9), u16(0xFFFF)})
        list.fonts[0].glyphs.push_back({code, 1, 0, -10, i32(code % 50), 0, 0, 0.5f, 0.5f});
    list.fonts[0].kerning = {{0xFF, 0x100, -4}, {0x100, 0xFF, -5}, {0xFF, 'A', -6}, {0xFFFF, 'A', -7},
                             {'A', 0xFFFF, -8}, {'V', 'A', -12},   {0xFF, 'V', -9}};
    ASSERT_TRUE(r.load_synth(list));
    const Font* font = Font::resolve(FontList::get_font("synth"));
    ASSERT_NE(font, nullptr);
    for (u16 code : {u16(0xFF), u16(0x100), u16(0x3A9), u16(0xFFFF)}) {
        ASSERT_NE(font->find_glyph(code), nullptr) << code;
        EXPECT_EQ(font->find_glyph(code)->_advance, i32(code % 50)) << code;
    }
    for (u16 code : {u16(0xFE), u16(0x101), u16(0x3A8), u16(0xFFFE)})
        EXPECT_EQ(font->find_glyph(code), nullptr) << code;
    struct Pair {
        u16 first, second;
        i32 amount;
    };
    for (const Pair& p : {Pair{0xFF, 0x100, -4}, Pair{0x100, 0xFF, -5}, Pair{0xFF, 'A', -6}, Pair{0xFFFF, 'A', -7},
                          Pair{'A', 0xFFFF, -8}, Pair{'V', 'A', -12}, Pair{0xFF, 'V', -9}, Pair{0xFF, 0xFF, 0},
                          Pair{0x100, 0x100, 0}, Pair{0xFE, 0x100, 0}, Pair{'A', 'V', 0}, Pair{0xFFFF, 0xFFFF, 0}})
        EXPECT_EQ(font->kerning(p.first, p.second), p.amount) << p.first << " " << p.second;
}

TEST(FontList, DumpsNameTheFontsAndTheirGlyphs) {
    FontRig r;
    ASSERT_TRUE(r.load_synth(synth_list()));
    r.log.clear();
    FontRig::list("synth")->dump(0);
    EXPECT_EQ(r.log.raw_text(), "synth\n"
                                "  \"synth.normal\"\n"
                                "    glyphs (3) :\n"
                                "      0041 (65)\n"
                                "      0042 (66)\n"
                                "      0056 (86)\n");
}

// Each damaged list is refused whole with its error; nothing of it can be found afterwards.
TEST(FontList, DamagedListsAndOtherVersionsAreRefusedWhole) {
    struct Damage {
        const char* what;
        void (*apply)(tp25::FontListRecord&);
        const char* error;
    };
    const Damage cases[] = {
        {"font name index", [](tp25::FontListRecord& l) { l.fonts[0].name = 2; },
         "error|FontList|damaged font list \"synth\": font name index past the names (2)\n"},
        {"texture name index", [](tp25::FontListRecord& l) { l.fonts[0].glyphs[2].texture = 7; },
         "error|FontList|damaged font \"synth.normal\": glyph 0042 names texture 7 of 2 names\n"},
        {"glyph count", [](tp25::FontListRecord& l) { l.fonts[0].glyph_count = 0x10000000; },
         "error|FontList|damaged font \"synth.normal\": 268435456 glyphs do not fit in the 130 bytes left\n"},
        {"pair count", [](tp25::FontListRecord& l) { l.fonts[0].pair_count = 4; },
         "error|FontList|damaged font \"synth.normal\": 4 kerning pairs do not fit in the 24 bytes left\n"},
        {"ascent", [](tp25::FontListRecord& l) { l.fonts[0].metrics[4] = 40000; },
         "error|FontList|damaged font \"synth.normal\": metric 40000 outside -32767 to 32767\n"},
        {"advance", [](tp25::FontListRecord& l) { l.fonts[0].glyphs[1].advance = -2147483647; },
         "error|FontList|damaged font \"synth.normal\": glyph offset or advance -2147483647 outside -32767 to 32767\n"},
        {"kerning amount", [](tp25::FontListRecord& l) { l.fonts[0].kerning[1].amount = 1 << 20; },
         "error|FontList|damaged font \"synth.normal\": kerning amount 1048576 outside -32767 to 32767\n"},
        {"font count", [](tp25::FontListRecord& l) { l.font_count = 5; },
         "error|FontList|damaged font list \"synth\": more fonts than the bytes left hold (5)\n"},
        {"second font cut short",
         [](tp25::FontListRecord& l) {
             l.fonts.push_back(l.fonts[0]);
             l.fonts[1].glyphs.clear();
             l.fonts[1].glyph_count = 1;
             l.fonts[1].kerning.clear();
         },
         "error|FontList|damaged font \"synth.normal\": 1 glyphs do not fit in the 4 bytes left\n"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        FontRig r;
        tp25::FontListRecord list = synth_list();
        d.apply(list);
        r.load_synth(list);
        EXPECT_TRUE(logged(r.log, d.error));
        EXPECT_EQ(FontRig::list("synth"), nullptr);
        EXPECT_TRUE(FontList::get_font("synth").is_null());
    }
    FontRig r;
    r.load_synth(synth_list(), 6);
    EXPECT_TRUE(
        logged(r.log, "error|FontList|version mismatch in \"synth\": need 7, got 6; package must be rebuilt\n"));
    EXPECT_EQ(FontRig::list("synth"), nullptr);
}

} // namespace
