// Render2D's text operations on the null backend's queued vertices, in DejaVu Sans 16 px: the colour-tag
// parse (output and per-glyph colours), fitting into a box (scale and placement from FreeType's advances
// and kerning by the layout rules), the buffers' cuts, measuring, and calls outside a frame; and the CROSS
// example on the OpenGL backend against font_reference.py's picture with the tagged character tinted.
#include "Render2DGLSupport.h"

#include "Core/app/Localization.h"
#include "Core/math/Vector3.h"
#include "FontTestSupport.h"
#include "ImageTestSupport.h"
#include "Render2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace font_test;

// "light blue": 0.68, 0.85 and 0.9 times 255 truncate to 173, 216 and 229.
constexpr u32 LightBlue = 0xFFADD8E5;

struct TextRig {
    TextRig() {
        EXPECT_TRUE(r.ready());
        EXPECT_TRUE(read_baked(r.cache, "dejavu"));
        font = FontList::get_font("dejavu");
        r.r2d->clear_color_tags();
        r.r2d->add_color_tag("CROSS", 0.68f, 0.85f, 0.9f, 1.0f);
    }
    ~TextRig() { r.r2d->clear_color_tags(); }
    TextRig(const TextRig&) = delete;
    TextRig& operator=(const TextRig&) = delete;

    // The queued glyph quads: top-left and bottom-right vertices and the colour, in drawing order.
    struct Quad {
        f32 left, top, right, bottom;
        u32 colour;
    };
    std::vector<Quad> quads() const {
        std::vector<Quad> out;
        for (u32 e = 0; e < r.r2d->draw_list_count(); ++e) {
            const Drawable2D* d = r.r2d->draw_list_entry(e);
            const Vertex2D* v = static_cast<const Vertex2D*>(d->vertices());
            for (u32 t = 0; v && t + 1 < d->primitive_count(); t += 2)
                out.push_back({v[3 * t].x, -v[3 * t].y, v[3 * t + 1].x, -v[3 * t + 1].y, v[3 * t].colour});
        }
        return out;
    }

    r2d_test::Rig r;
    Font2D font;
};

const Reference& dejavu() {
    static const Reference ref = reference(DejaVu, 16, 32, 126);
    return ref;
}

i32 kerning(u32 a, u32 b) {
    const auto found = dejavu().kerning.find({a, b});
    return found == dejavu().kerning.end() ? 0 : found->second;
}

// One line's width: advances and the kerning between neighbours (a space breaks the kerning).
i32 width_of(const std::u16string& line) {
    i32 w = 0;
    u32 prev = 0;
    for (char16_t c : line) {
        w += dejavu().glyphs.at(c).advance + (prev && c != ' ' ? kerning(prev, c) : 0);
        prev = c == ' ' ? 0 : c;
    }
    return w;
}

// The scaled layout of one line without snap from (x, y) at scale k: the top-left corner of each glyph's
// image quad (its bitmap corner less half a scaled texel).
std::vector<std::pair<f32, f32>> scaled_corners(const std::u16string& text, f32 x, f32 y, f32 k) {
    std::vector<std::pair<f32, f32>> out;
    const f32 baseline = y + f32(dejavu().ascent) * k;
    f32 pen = x;
    u32 prev = 0;
    for (char16_t c : text) {
        const Reference::GlyphRef& g = dejavu().glyphs.at(c);
        const f32 p = pen + f32(prev ? kerning(prev, c) : 0) * k;
        out.push_back({p + k * f32(g.left) - 0.5f * k, baseline - k * f32(g.top) - 0.5f * k});
        pen = std::max(pen, std::trunc(p + f32(g.advance) * k));
        prev = c;
    }
    return out;
}

struct TagCase {
    const char* name;
    std::u16string input, output;
    std::vector<ColorRange2D> ranges;
};

// The parse's output and ranges, and the colour of every glyph text_w draws for it.
TEST(Render2DTagText, ColourTagsParseAndColourTheTaggedCharacters) {
    TextRig t;
    t.r.r2d->add_color_tag("DUP", 1, 0, 0, 1);
    t.r.r2d->add_color_tag("DUP", 0, 1, 0, 1);
    const std::string long_name(65, 'N');
    t.r.r2d->add_color_tag(long_name.c_str(), 0, 0, 1, 1);
    const std::u16string n59(59, u'N'), n65(65, u'N');
    const TagCase cases[] = {
        {"cross", u"Press <CROSS>A</> to jump", u"Press A to jump", {{6, 6, LightBlue}}},
        {"less-than space stops growth", u"<CROSS>AB < C</>D", u"AB < CD", {{0, 2, LightBlue}}},
        {"unclosed less-than space", u"<CROSS>AB < C", u"AB < C", {{0, 3, LightBlue}}},
        {"unregistered", u"x <NOPE>y", u"x <NOPE>y", {}},
        {"unregistered stops growth", u"<CROSS>A<NOPE>B</>", u"A<NOPE>B", {{0, 0, LightBlue}}},
        {"closing without opening", u"a</>b", u"a</>b", {}},
        {"opening then closing", u"<CROSS></>b", u"b", {}},
        {"unclosed", u"<CROSS>ab", u"ab", {{0, 2, LightBlue}}},
        {"first of two names", u"<DUP>x</>", u"x", {{0, 0, 0xFFFF0000}}},
        {"name cut at 59", u"<" + n59 + u">x</>", u"x", {{0, 0, 0xFF0000FF}}},
        {"name past 59", u"<" + n65 + u">x</>", u"<" + n65 + u">x</>", {}},
        {"no greater-than", u"a<b", u"a<b", {}},
        {"ends in less-than", u"ab<", u"ab<", {}},
        {"ends in less-than inside a tag", u"<CROSS>ab<", u"ab<", {{0, 3, LightBlue}}},
        {"ends in a cut closing tag", u"<CROSS>ab</", u"ab", {{0, 1, LightBlue}}},
        {"ends in less-than slash", u"ab</", u"ab</", {}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size copy, so that reading past the terminator is caught under the address sanitizer.
        std::unique_ptr<char16_t[]> input(new char16_t[c.input.size() + 1]);
        std::copy(c.input.begin(), c.input.end(), input.get());
        input[c.input.size()] = 0;
        char16_t out[512];
        Array<ColorRange2D> ranges;
        const u32 n = Render2D::parse_color_tags(input.get(), out, 512, ranges);
        EXPECT_EQ(std::u16string(out, n), c.output);
        EXPECT_EQ(out[n], 0);
        ASSERT_EQ(ranges.count(), c.ranges.size());
        for (u32 i = 0; i < ranges.count(); ++i) {
            EXPECT_EQ(ranges[i].first, c.ranges[i].first) << i;
            EXPECT_EQ(ranges[i].last, c.ranges[i].last) << i;
            EXPECT_EQ(ranges[i].colour, c.ranges[i].colour) << i;
        }
        // Drawn: one quad per character but the spaces, coloured by the first range holding its index.
        t.r.r2d->begin();
        t.r.r2d->text_w(t.font, 0, 0, 0, Vector2(4000, 100), 0xFFFFFFFF, halignLeft, valignTop, input.get());
        const auto quads = t.quads();
        t.r.r2d->end();
        std::vector<u32> expected;
        for (u32 i = 0; i < c.output.size(); ++i) {
            if (c.output[i] == ' ')
                continue;
            u32 colour = 0xFFFFFFFF;
            for (const ColorRange2D& r : c.ranges)
                if (r.first <= i && i <= r.last) {
                    colour = r.colour;
                    break;
                }
            expected.push_back(colour);
        }
        ASSERT_EQ(quads.size(), expected.size());
        for (size_t i = 0; i < quads.size(); ++i)
            EXPECT_EQ(quads[i].colour, expected[i]) << i;
    }
}

// The CROSS example's glyphs at the whole-pixel places of FreeType's layout, only the A tinted.
TEST(Render2DTagText, TheCrossExampleDrawsAtFreeTypesPlaces) {
    TextRig t;
    t.r.r2d->begin();
    t.r.r2d->text_w(t.font, 4, 2, 0, Vector2(300, 40), 0xFFFFFFFF, halignLeft, valignTop, u"Press <CROSS>A</> to jump");
    const auto quads = t.quads();
    t.r.r2d->end();
    std::istringstream in(
        output_of(reference_command(std::string("layout '") + DejaVu + "' 16 4 2 'Press A to jump'")));
    std::string word;
    u32 code;
    i32 left, top;
    u32 w, h;
    size_t i = 0;
    while (in >> word >> code >> left >> top >> w >> h) {
        ASSERT_LT(i, quads.size());
        EXPECT_FLOAT_EQ(quads[i].left, f32(left) - 0.5f) << i;
        EXPECT_FLOAT_EQ(quads[i].top, f32(top) - 0.5f) << i;
        EXPECT_FLOAT_EQ(quads[i].right, f32(left + i32(w)) - 0.5f) << i;
        EXPECT_EQ(quads[i].colour, code == 'A' ? LightBlue : 0xFFFFFFFFu) << i;
        ++i;
    }
    EXPECT_EQ(i, 12u);
    EXPECT_EQ(quads.size(), 12u);
}

struct FitCase {
    const char* name;
    f32 box_w, box_h; // multiples of the text's width and height
    u32 flags, halign, valign;
    f32 scale;
    f32 dx, dy; // the text's corner from the box's, in multiples of its width and height
};

// text fits "Hello" into boxes of multiples of its size: the scale and the corner it is drawn from.
TEST(Render2DTagText, TextIsScaledAndPlacedInItsBox) {
    TextRig t;
    const f32 w = f32(width_of(u"Hello")), h = f32(dejavu().height);
    const FitCase cases[] = {
        {"larger, left top", 2, 3, 0, halignLeft, valignTop, 1, 0, 0},
        {"larger, right bottom", 2, 3, 0, halignRight, valignBottom, 1, 1, 2},
        {"larger, centred", 2, 3, 0, halignCentre, valignCentre, 1, 0.5f, 1},
        {"half as wide", 0.5f, 1, 0, halignLeft, valignTop, 0.5f, 0, 0},
        {"half as wide, right bottom", 0.5f, 1, 0, halignRight, valignBottom, 0.5f, 0, 0.5f},
        {"half as high", 4, 0.5f, 0, halignCentre, valignTop, 0.5f, 1.75f, 0},
        {"fit height only, wider", 0.5f, 2, TextStyle2D::FitHeightOnly, halignLeft, valignTop, 1, 0, 0},
        {"fit height only, right", 0.5f, 2, TextStyle2D::FitHeightOnly, halignRight, valignBottom, 1, -0.5f, 1},
        {"fit height only, centred", 0.5f, 2, TextStyle2D::FitHeightOnly, halignCentre, valignTop, 1, -0.25f, 0},
        {"fit height only, higher", 0.5f, 0.5f, TextStyle2D::FitHeightOnly, halignLeft, valignTop, 0.5f, 0, 0},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle2D style;
        style.font = t.font;
        style.x = 10, style.y = 20, style.width = c.box_w * w, style.height = c.box_h * h;
        style.layer = 3, style.colour = 0xFF808080, style.halign = c.halign, style.valign = c.valign;
        style.flags = c.flags;
        t.r.r2d->begin();
        t.r.r2d->text(style, u"Hello");
        const auto quads = t.quads();
        t.r.r2d->end();
        const auto corners = scaled_corners(u"Hello", 10 + c.dx * w, 20 + c.dy * h, c.scale);
        ASSERT_EQ(quads.size(), corners.size());
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_NEAR(quads[i].left, corners[i].first, 1e-3f) << i;
            EXPECT_NEAR(quads[i].top, corners[i].second, 1e-3f) << i;
            const Reference::GlyphRef& g = dejavu().glyphs.at(u"Hello"[i]);
            EXPECT_NEAR(quads[i].bottom - quads[i].top, c.scale * f32(g.rows), 1e-3f) << i;
            EXPECT_EQ(quads[i].colour, 0xFF808080u);
        }
    }
}

// The style's angle is in degrees: the layout turns about the text's corner.
TEST(Render2DTagText, TextTurnsByItsAngleInDegrees) {
    TextRig t;
    TextStyle2D style;
    style.font = t.font;
    style.x = 50, style.y = 60, style.width = 400, style.height = 100, style.angle = 90;
    t.r.r2d->begin();
    t.r.r2d->text(style, u"Hello");
    const auto quads = t.quads();
    t.r.r2d->end();
    const f32 c = std::cos(90 * 3.14159265f / 180), s = std::sin(90 * 3.14159265f / 180);
    const auto corners = scaled_corners(u"Hello", 0, 0, 1);
    ASSERT_EQ(quads.size(), corners.size());
    for (size_t i = 0; i < quads.size(); ++i) {
        const auto [cx, cy] = corners[i];
        EXPECT_NEAR(quads[i].left, 50 + c * cx - s * cy, 2e-3f) << i;
        EXPECT_NEAR(quads[i].top, 60 + s * cx + c * cy, 2e-3f) << i;
    }
}

// print and print_in_box draw their text as written: no tags and no localization keys (a key without a
// text expands to its name, so "$X" loses its dollar where keys are expanded).
TEST(Render2DTagText, PrintAndPrintInBoxUseNoTagsAndNoLocalization) {
    TextRig t;
    const char* const text = "$X <CROSS>A</>";
    auto count_white = [&](const std::vector<TextRig::Quad>& quads) {
        size_t white = 0;
        for (const auto& q : quads)
            white += q.colour == 0xFFFFFFFF;
        return white;
    };
    t.r.r2d->begin();
    t.r.r2d->print(t.font, 0, 0, 0, Vector2(4000, 100), 0xFFFFFFFF, halignLeft, valignTop, "%s", text);
    auto quads = t.quads();
    t.r.r2d->end();
    EXPECT_EQ(quads.size(), 13u);
    EXPECT_EQ(count_white(quads), 13u);
    t.r.r2d->begin();
    t.r.r2d->print_in_box(t.font, 0, 0, 0, 4000, 100, 0xFFFFFFFF, halignLeft, valignTop, "%s", text);
    quads = t.quads();
    t.r.r2d->end();
    EXPECT_EQ(quads.size(), 13u);
    EXPECT_EQ(count_white(quads), 13u);
    // The UTF-16 operations expand and parse: "X A", the A tinted.
    t.r.r2d->begin();
    t.r.r2d->text_in_box(t.font, 0, 0, 0, 4000, 100, 0xFFFFFFFF, halignLeft, valignTop, u"$X <CROSS>A</>");
    quads = t.quads();
    t.r.r2d->end();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].colour, LightBlue);
}

struct CountCase {
    const char* name;
    std::function<void()> draw;
    size_t glyphs;
};

// Draws each case in a frame of its own and counts the glyph quads it queued.
template <size_t N> void expect_glyph_counts(TextRig& t, const CountCase (&cases)[N]) {
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        t.r.r2d->begin();
        c.draw();
        EXPECT_EQ(t.quads().size(), c.glyphs);
        t.r.r2d->end();
    }
}

// The formatting buffer and each operation's conversion or expansion limit, counted in glyphs drawn.
TEST(Render2DTagText, LongTextsAreCutAtTheirBuffers) {
    TextRig t;
    const std::string a3000(3000, 'A');
    const std::u16string w3000(3000, u'A');
    TextStyle2D style;
    style.font = t.font;
    style.width = 100000, style.height = 100;
    const CountCase cases[] = {
        {"text", [&] { t.r.r2d->text(style, w3000.c_str()); }, 511},
        {"text_printf", [&] { t.r.r2d->text_printf(style, "%s", a3000.c_str()); }, 511},
        {"text_w",
         [&] {
             t.r.r2d->text_w(t.font, 0, 0, 0, Vector2(100000, 100), 0xFFFFFFFF, halignLeft, valignTop, w3000.c_str());
         },
         255},
        {"text_in_box",
         [&] { t.r.r2d->text_in_box(t.font, 0, 0, 0, 100000, 100, 0xFFFFFFFF, halignLeft, valignTop, w3000.c_str()); },
         1023},
        {"print",
         [&] {
             t.r.r2d->print(t.font, 0, 0, 0, Vector2(100000, 100), 0xFFFFFFFF, halignLeft, valignTop, "%s",
                            a3000.c_str());
         },
         1023},
        {"print_in_box",
         [&] {
             t.r.r2d->print_in_box(t.font, 0, 0, 0, 100000, 100, 0xFFFFFFFF, halignLeft, valignTop, "%s",
                                   a3000.c_str());
         },
         1023},
    };
    expect_glyph_counts(t, cases);
}

// A key whose text is longer than the buffer: the expansion is cut at each operation's buffer.
TEST(Render2DTagText, LocalizedExpansionsAreCutAtTheirBuffers) {
    TextRig t;
    const std::string path = ::testing::TempDir() + "r2d_text_" + std::to_string(getpid()) + ".inf";
    std::ofstream(path, std::ios::binary)
        << "[Strings]\nIDI_STRINGCOUNT = 0\nLONG = \"" << std::string(300, 'B') << "\"\n";
    Localization* loc = Localization::Instance();
    ASSERT_TRUE(loc->load_strings("R2", path.c_str()));
    std::remove(path.c_str());
    loc->select_locale("R2", nullptr);
    // The glyphs of the first n - 1 characters of key texts joined by spaces.
    auto glyphs_of = [](u32 keys, u32 capacity) {
        std::string expanded;
        for (u32 i = 0; i < keys; ++i)
            expanded += (i ? " " : "") + std::string(300, 'B');
        expanded.resize(std::min<size_t>(expanded.size(), capacity - 1));
        return size_t(std::count(expanded.begin(), expanded.end(), 'B'));
    };
    TextStyle2D style;
    style.font = t.font;
    style.width = 100000, style.height = 100;
    const Vector2 box(100000, 100);
    const CountCase cases[] = {
        {"text", [&] { t.r.r2d->text(style, u"$LONG $LONG"); }, glyphs_of(2, 512)},
        {"text_w", [&] { t.r.r2d->text_w(t.font, 0, 0, 0, box, ~0u, halignLeft, valignTop, u"$LONG"); },
         glyphs_of(1, 256)},
        {"text_in_box",
         [&] { t.r.r2d->text_in_box(t.font, 0, 0, 0, 100000, 100, ~0u, 0, 0, u"$LONG $LONG $LONG $LONG"); },
         glyphs_of(4, 1024)},
    };
    expect_glyph_counts(t, cases);
}

// text_size: the wider line and two line heights, outside a frame; 2048 bytes or more assert and measure
// the first 1023 characters.
TEST(Render2DTagText, TextSizeMeasuresWithoutDrawing) {
    TextRig t;
    const f32 wide = f32(std::max(width_of(u"Hi"), width_of(u"Hello"))), h = f32(dejavu().height);
    ASSERT_FALSE(t.r.r2d->in_frame());
    for (const Vector2& size : {t.r.r2d->text_size(t.font, "Hi\nHello"), t.r.r2d->text_size_w(t.font, u"Hi\nHello")}) {
        EXPECT_EQ(size.x, wide);
        EXPECT_EQ(size.y, 2 * h);
    }
    test::AssertRecorder asserts;
    const Vector2 short_enough = t.r.r2d->text_size(t.font, std::string(2047, 'A').c_str());
    EXPECT_FALSE(asserts.fired("strlen(text) < CharBufferSize"));
    EXPECT_EQ(short_enough.x, f32(1023 * dejavu().glyphs.at('A').advance + 1022 * kerning('A', 'A')));
    const Vector2 too_long = t.r.r2d->text_size(t.font, std::string(2048, 'A').c_str());
    EXPECT_TRUE(asserts.fired("strlen(text) < CharBufferSize"));
    EXPECT_EQ(too_long.x, short_enough.x);
    EXPECT_EQ(too_long.y, h);
    t.r.r2d->begin();
    EXPECT_EQ(t.r.r2d->draw_list_count(), 0u);
    t.r.r2d->end();
}

// Every drawing operation outside a frame queues nothing.
TEST(Render2DTagText, DrawingOutsideAFrameDrawsNothing) {
    TextRig t;
    TextStyle2D style;
    style.font = t.font;
    style.width = 400, style.height = 100;
    t.r.r2d->text(style, u"Hello");
    t.r.r2d->text_printf(style, "Hello %d", 1);
    t.r.r2d->print(t.font, 0, 0, 0, Vector2(400, 100), 0xFFFFFFFF, halignLeft, valignTop, "Hello");
    t.r.r2d->text_w(t.font, 0, 0, 0, Vector2(400, 100), 0xFFFFFFFF, halignLeft, valignTop, u"Hello");
    t.r.r2d->print_in_box(t.font, 0, 0, 0, 400, 100, 0xFFFFFFFF, halignLeft, valignTop, "Hello");
    t.r.r2d->text_in_box(t.font, 0, 0, 0, 400, 100, 0xFFFFFFFF, halignLeft, valignTop, u"Hello");
    t.r.r2d->begin();
    EXPECT_EQ(t.r.r2d->draw_list_count(), 0u);
    EXPECT_TRUE(t.quads().empty());
    // Inside a frame, an empty box of text_in_box asserts and draws nothing.
    test::AssertRecorder asserts;
    t.r.r2d->text_in_box(t.font, 0, 0, 0, 0, 100, 0xFFFFFFFF, halignLeft, valignTop, u"Hello");
    EXPECT_TRUE(asserts.fired("size.x > 0"));
    t.r.r2d->text_in_box(t.font, 0, 0, 0, 100, -1, 0xFFFFFFFF, halignLeft, valignTop, u"Hello");
    EXPECT_TRUE(asserts.fired("size.y > 0"));
    EXPECT_TRUE(t.quads().empty());
    t.r.r2d->end();
}

TEST(Render2DTagText, TheCrossExampleOnTheOpenGLBackendIsFreeTypesPicture) {
    constexpr u32 Width = 128, Height = 24;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    test::Image frame;
    {
        r2d_test::Rig r(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && r.ready() && d3d9::GLBackend::of(r.render->d3d_device())) << r.log.raw_text();
        ASSERT_TRUE(read_baked(r.cache, "dejavu"));
        r.r2d->clear_color_tags();
        r.r2d->add_color_tag("CROSS", 0.68f, 0.85f, 0.9f, 1.0f);
        ASSERT_TRUE(r.render->begin());
        ASSERT_TRUE(r.render->clear(0xFF202020u, 1.0f));
        r.r2d->begin();
        r.r2d->text_w(FontList::get_font("dejavu"), 4, 2, 0, Vector2(f32(Width), f32(Height)), 0xFFFFFFFF, halignLeft,
                      valignTop, u"Press <CROSS>A</> to jump");
        r.r2d->end();
        ASSERT_TRUE(r.render->end());
        frame = d3d9_test::read_back_colour(r.render->d3d_device());
        r.r2d->clear_color_tags();
    }
    win32::shutdown();
    // Characters 6 to 6 of the drawn text (the A) in the tag's colour.
    ASSERT_TRUE(test::run_command(reference_command(std::string("compose '") + DejaVu +
                                                    "' 16 4 2 'Press A to jump' 128 24 202020 FFFFFFFF "
                                                    "cross-expected.png FFADD8E5 6 6")));
    EXPECT_TRUE(test::matches_png(frame, "cross-expected.png", "cross"));
}

} // namespace
