#include "Engine/DebugDraw/dbg_MemoryStats.h"

#include "Core/app/Core.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Engine/DebugDraw/dbg_Draw.h"

namespace {

constexpr const char* LineFormat = "%-15s %-15s %-15s  %-10s %-10s %-10s\n";
constexpr int TableWidth = 480;

u32 argb(f32 r, f32 g, f32 b, f32 a) {
    auto byte = [](f32 v) { return u32(v * 255.0f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void draw_line(int x, int y, u32 colour, const char* name, const AllocatorStats& s) {
    char numbers[5][StringUtil::NumberTextSize];
    const i32 values[5] = {s.peak, s.current, s.alloc, s.free, s.realloc};
    for (u32 i = 0; i < 5; ++i)
        StringUtil::format_thousands(numbers[i], values[i], '\'');
    DbgDraw::text(x, y, colour, LineFormat, name ? name : "", numbers[0], numbers[1], numbers[2], numbers[3],
                  numbers[4]);
}

} // namespace

void DbgMemoryStats::set_refresh_interval(u32 ms) {
    _interval = ms;
    _countdown = i32(ms);
}

void DbgMemoryStats::update(f32 dt) {
    _countdown -= dt > 0.0f ? i32(u32(dt)) : 0;
    if (_countdown >= 0)
        return;
    refresh();
    _countdown = i32(_interval);
}

void DbgMemoryStats::refresh() {
    _row_count = MemoryManager::get_stats(MaxRows, _rows);
    _total.reset();
    for (u32 i = 0; i < _row_count; ++i) {
        StringUtil::format(_names[i], sizeof(_names[i]), "%s", _rows[i].name ? _rows[i].name : "");
        _rows[i].name = _names[i];
        _total = AllocatorStats(_total, _rows[i]);
    }
}

void DbgMemoryStats::draw() {
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    const int x0 = (int(w) - TableWidth) / 2, y0 = int(h) / 3;
    DbgDraw::select_small_font();

    DbgDraw::fill_rect_2d(x0 - 5, y0 + 11, x0 + 485, y0 + 26, 0x66000019u);
    DbgDraw::text(x0, y0 + 13, 0xFFCCCCFFu, LineFormat, "name", "peak", "current", "alloc()", "free()", "realloc()");

    const u32 even = argb(0.0f, 0.0f, 0.0f, 0.4f), odd = argb(0.05f, 0.05f, 0.05f, 0.4f);
    int y = y0 + 26;
    for (u32 i = 0; i < _row_count; ++i, y += 13) {
        DbgDraw::fill_rect_2d(x0 - 5, y, x0 + 485, y + 13, i % 2 == 0 ? even : odd);
        draw_line(x0, y, 0xFFFFFFFFu, _rows[i].name, _rows[i]);
    }
    DbgDraw::fill_rect_2d(x0 - 5, y, x0 + 485, y + 15, even);
    draw_line(x0, y, 0xFFFFCC19u, "TOTAL", _total);
}
