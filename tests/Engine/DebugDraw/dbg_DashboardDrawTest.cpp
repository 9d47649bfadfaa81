// The dashboard's columns as the vertices DbgDraw wrote into the null backend's buffers. The expected rectangles,
// lines and texts of the two-page menu are worked out by hand from the column rules: widths from the longest
// shortcut, entry and item texts in 7-pixel cells, 18-pixel rows, 10 pixels of height but 8 of advance for a
// separator, the next column 12 pixels right of the last and lined up with its link row, and the colours' components
// times 255, truncated.
#include "Driver/video/video_BuffersDX9.h"

#include "DashboardTestSupport.h"
#include "DbgDrawReadback.h"
#include "DbgDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace dashboard_test {

using dd_readback::DrawnPC;
using dd_readback::DrawnPTC;

struct Rect {
    int x0, y0, x1, y1;
    u32 colour;
};
struct Text {
    int x, y;
    const char* text;
    u32 colour;
};

// The colours of the table, (r, g, b, a) x 255 truncated, as ARGB.
constexpr u32 Column = 0x7F000000u, CurrentColumn = 0x7F191933u, Row = 0x7F4C4C4Cu, SelectedRow = 0x7F7F6619u,
              Divider = 0x7F191919u, Outline = 0xB2B27F00u, Shortcut = 0xFFFFB200u, EntryText = 0xFFE5E5D8u,
              Value = 0xFF999972u;

class DashboardDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rig.null, nullptr) << rig.log.raw_text();
        DbgDraw::initialize(rig.render);
    }
    void TearDown() override { dash.set_active(false); }

    template <typename V> static std::vector<V> read(const DbgDraw::BatchView& batch) {
        return dd_readback::read_view<V>(batch);
    }
    // One frame of the dashboard: the triangles, lines and normal-font glyphs it wrote.
    void frame() {
        dash.draw();
        const DbgDraw::BatchView views[3] = {DbgDraw::batch_view(DbgDraw::batchTri2D),
                                             DbgDraw::batch_view(DbgDraw::batchLine2D),
                                             DbgDraw::batch_view(DbgDraw::batchTextNormal)};
        EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextSmall).count, 0u);
        DbgDraw::render(rig.render, Matrix4(), Matrix4());
        tris = read<DrawnPC>(views[0]);
        lines = read<DrawnPC>(views[1]);
        glyphs = read<DrawnPTC>(views[2]);
    }

    // The fills as rectangles (each two triangles as fill_rect_2d writes them), checked for their shape.
    std::vector<Rect> fills() const {
        std::vector<Rect> out;
        for (size_t i = 0; i + 6 <= tris.size(); i += 6) {
            const DrawnPC* v = &tris[i];
            const Rect r{int(v[1].x), int(-v[1].y), int(v[4].x), int(-v[0].y), v[0].colour};
            const f32 expected[6][2] = {{f32(r.x0), -f32(r.y1)}, {f32(r.x0), -f32(r.y0)}, {f32(r.x1), -f32(r.y1)},
                                        {f32(r.x0), -f32(r.y0)}, {f32(r.x1), -f32(r.y0)}, {f32(r.x1), -f32(r.y1)}};
            for (u32 k = 0; k < 6; ++k) {
                EXPECT_EQ(v[k].x, expected[k][0]) << "fill " << i / 6 << " vertex " << k;
                EXPECT_EQ(v[k].y, expected[k][1]) << "fill " << i / 6 << " vertex " << k;
                EXPECT_EQ(v[k].colour, r.colour);
            }
            out.push_back(r);
        }
        return out;
    }
    // The line segments, in pixels (y downwards).
    std::vector<Rect> segments() const {
        std::vector<Rect> out;
        for (size_t i = 0; i + 2 <= lines.size(); i += 2) {
            EXPECT_EQ(lines[i].colour, lines[i + 1].colour);
            out.push_back(
                {int(lines[i].x), int(-lines[i].y), int(lines[i + 1].x), int(-lines[i + 1].y), lines[i].colour});
        }
        return out;
    }
    // The texts: runs of glyph quads whose cells follow each other 7 pixels apart on one row, decoded from the
    // font page's 12 x 9 grid of 7 x 13 cells (codes 33 to 126; the blank cell for the others).
    std::vector<Text> texts() {
        std::vector<Text> out;
        storage.clear();
        storage.reserve(glyphs.size());
        for (size_t i = 0; i + 6 <= glyphs.size(); i += 6) {
            const DrawnPTC& corner = glyphs[i + 1]; // left, top
            const int x = int(std::lround(corner.x - 0.5f)), y = int(std::lround(0.5f - corner.y));
            const int column = int(std::lround(corner.u * 128.0f / 7.0f));
            const int row = int(std::lround(corner.v * 128.0f / 13.0f));
            const char c = column >= 12 ? ' ' : char(33 + row * 12 + column);
            if (!out.empty() && out.back().y == y && out.back().colour == corner.colour &&
                out.back().x + 7 * int(storage.back().size()) == x) {
                storage.back() += c;
            } else {
                storage.emplace_back(1, c);
                out.push_back({x, y, nullptr, corner.colour});
            }
        }
        for (size_t i = 0; i < out.size(); ++i)
            out[i].text = storage[i].c_str();
        return out;
    }

    dd_test::Rig rig;
    DbgDashboard dash;
    std::vector<DrawnPC> tris, lines;
    std::vector<DrawnPTC> glyphs;
    std::vector<std::string> storage;
};

void expect_rects(const std::vector<Rect>& actual, const std::vector<Rect>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Rect& a = actual[i];
        const Rect& e = expected[i];
        EXPECT_TRUE(a.x0 == e.x0 && a.y0 == e.y0 && a.x1 == e.x1 && a.y1 == e.y1 && a.colour == e.colour)
            << what << " " << i << ": (" << a.x0 << ", " << a.y0 << ")-(" << a.x1 << ", " << a.y1 << ") " << std::hex
            << a.colour << ", expected (" << std::dec << e.x0 << ", " << e.y0 << ")-(" << e.x1 << ", " << e.y1 << ") "
            << std::hex << e.colour;
    }
}

TEST_F(DashboardDraw, TwoPagesDrawAsColumns) {
    open_two_pages(dash);
    frame();
    // Column 0 at (10, 10): s = 6 ("ctrl+R"), t = 8 ("God mode"; "Sub..." is 6), v = 2 ("no"): W = 16 x 7 + 10 +
    // 20 = 142, H = 18 + 10 + 18 + 18 = 64; text at x 10 + 42 + 11 = 63, values at 63 + 56 + 10 = 129. Rows at
    // y 11, 37 (after the separator's 8) and 55. Column 1 at x 10 + 142 + 12 = 164 and y 36, the Sub row's top:
    // s = 0, t = 3, v = 3: W = 6 x 7 + 30 = 72, H = 36; text at 175, values at 206.
    expect_rects(fills(),
                 {{4, 0, 158, 80, Column},
                  {10, 10, 152, 26, Row},
                  {10, 36, 152, 52, Row},
                  {10, 54, 152, 70, Row},
                  {158, 26, 242, 78, CurrentColumn},
                  {164, 36, 236, 52, SelectedRow},
                  {164, 54, 236, 70, Row}},
                 "fill");
    const std::vector<Rect> outline = {{163, 35, 236, 35, Outline},
                                       {236, 35, 236, 52, Outline},
                                       {236, 52, 163, 52, Outline},
                                       {163, 52, 163, 35, Outline}};
    std::vector<Rect> expected_lines = {{58, 11, 58, 26, Divider}, {124, 11, 124, 26, Divider},
                                        {58, 37, 58, 52, Divider}, {124, 37, 124, 52, Divider},
                                        {58, 55, 58, 70, Divider}, {124, 55, 124, 70, Divider}};
    expected_lines.insert(expected_lines.end(), outline.begin(), outline.end());
    const std::vector<Rect> column1 = {{170, 37, 170, 52, Divider},
                                       {201, 37, 201, 52, Divider},
                                       {170, 55, 170, 70, Divider},
                                       {201, 55, 201, 70, Divider}};
    expected_lines.insert(expected_lines.end(), column1.begin(), column1.end());
    expect_rects(segments(), expected_lines, "line");

    const std::vector<Text> expected_texts = {{11, 11, "ctrl+R", Shortcut},  {63, 11, "Run", EntryText},
                                              {63, 37, "Sub...", EntryText}, {63, 55, "God mode", EntryText},
                                              {129, 55, "no", Value},        {175, 37, "Sky", EntryText},
                                              {206, 37, "sun", Value},       {175, 55, "Go", EntryText}};
    const std::vector<Text> actual = texts();
    ASSERT_EQ(actual.size(), expected_texts.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected_texts[i].x) << i;
        EXPECT_EQ(actual[i].y, expected_texts[i].y) << i;
        EXPECT_STREQ(actual[i].text, expected_texts[i].text) << i;
        EXPECT_EQ(actual[i].colour, expected_texts[i].colour) << i;
    }
}

TEST_F(DashboardDraw, ItemAndShortcutTextsAreNotFormats) {
    DbgDashboard::Entry* e = dash.add_choice(DbgDashboard::RootGroup, "c")->set_text("%d%s");
    e->add_item("100%s");
    e->shortcut_key = 'P';
    e->alt = true;
    e->shift = true;
    // Keys without a name show only their modifiers; F1 to F9 and Space have names.
    dash.add_command("f")->shortcut_key = 0x78;
    dash.add_command("space")->shortcut_key = ' ';
    dash.add_command("f10")->shortcut_key = 0x79;
    dash.find_entry("f10")->ctrl = true;
    dash.set_active(true);
    frame();
    std::vector<std::string> shown;
    for (const Text& t : texts())
        shown.push_back(t.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"alt+shift+P", "%d%s", "100%s", "F9", "Space", "ctrl+"}));
}

TEST_F(DashboardDraw, NothingWhenInactiveOrClearedAndNoRowsForRemovedEntries) {
    open_two_pages(dash);
    dash.set_active(false);
    frame();
    EXPECT_TRUE(tris.empty() && lines.empty() && glyphs.empty());

    // Removing the shown page's entries: its column keeps only its background, 20 pixels wide.
    dash.set_active(true);
    dash.remove_group("Sub");
    frame();
    const std::vector<Rect> f = fills();
    ASSERT_EQ(f.size(), 5u);
    expect_rects({f.back()}, {{158, 26, 190, 42, CurrentColumn}}, "empty column");

    dash.clear();
    frame();
    EXPECT_TRUE(tris.empty() && lines.empty() && glyphs.empty());
}

} // namespace dashboard_test
