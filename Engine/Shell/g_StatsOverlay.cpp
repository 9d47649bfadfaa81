#include "Engine/Shell/g_StatsOverlay.h"

#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/DebugDraw/dbg_Graph.h"

#include <cstring>
#include <new>

namespace {

constexpr u32 ModuleChannelNameSize = 128;
// A bar many times longer than any window; keeps the length's arithmetic in range.
constexpr f64 MaxBarLength = 1 << 20;
// The render-statistics line: its buffer, the small font's cell width, its top and its gap to the right edge.
constexpr u32 RenderStatsLineSize = 128;
constexpr int SmallCellWidth = 5;
constexpr int RenderStatsTop = 86;
constexpr int RenderStatsRight = 4;

bool key_down(Keyboard* keyboard, int vk) {
    return keyboard && keyboard->device_key_down(vk);
}

} // namespace

u32 AppStatsOverlay::Sources::module_count() {
    return Core::Instance()->module_count();
}
const char* AppStatsOverlay::Sources::module_name(u32 index) {
    return Core::Instance()->module_name(index);
}
f32 AppStatsOverlay::Sources::module_time(u32 index) {
    return Core::Instance()->module_time(index);
}
f32 AppStatsOverlay::Sources::updatable_time() {
    return Core::Instance()->updatable_time();
}
f32 AppStatsOverlay::Sources::frame_time() {
    return Core::Instance()->frame_time();
}
f32 AppStatsOverlay::Sources::fps() {
    return Core::Instance()->fps();
}
RenderDX9* AppStatsOverlay::Sources::render() {
    return VideoSystem::Instance()->render();
}
u32 AppStatsOverlay::Sources::texture_memory() {
    return ResourceCache::Instance()->memory_usage(ShortName("Texture"), ResourcePool::memoryDevice);
}

void AppStatsOverlay::Ticker::update(f32) {
    _owner._bars[1].value = _owner.sources().texture_memory();
}

AppStatsOverlay::AppStatsOverlay() : _ticker(*this) {}

AppStatsOverlay::~AppStatsOverlay() {
    delete _graph;
}

AppStatsOverlay::Sources& AppStatsOverlay::sources() const {
    static Sources engine;
    return _sources ? *_sources : engine;
}

void AppStatsOverlay::set_sources(Sources* sources) {
    _sources = sources;
}

void AppStatsOverlay::add_dashboard_pages() {
    if (Keyboard* keyboard = InputSystem::Instance()->keyboard())
        keyboard->listeners().add(this);

    if (!_graph)
        _graph = new (std::nothrow) DbgGraph();
    if (_graph) {
        static const char* const names[RowCount] = {"FPS", "PPF", "DIP", "DP", "STTX", "Updatable (%%)"};
        for (u32 i = 0; i < RowCount; ++i)
            _rows[i] = _graph->add_channel(names[i], 0.0f);
        const u32 modules = sources().module_count();
        _module_rows.clear();
        for (u32 i = 0; i < modules; ++i) {
            char name[ModuleChannelNameSize];
            const char* module = sources().module_name(i);
            StringUtil::format(name, sizeof(name), "%s (%%)", module ? module : "");
            _module_rows.push_back(_graph->add_channel(name, 0.0f));
        }
    }

    _module_sums.resize(sources().module_count());
    clear_sums();

    _ticker.set_enabled(true);
    _memory.set_enabled(true);
    _memory.set_refresh_interval(MemoryRefreshInterval);

    _bars[0].label.assign("Tri.Count");
    _bars[0].value = 0;
    _bars[0].limit = TriangleLimit;
    _bars[1].label.assign("Tex.Memory");
    _bars[1].value = 0;
    _bars[1].limit = TextureMemoryLimit;
}

void AppStatsOverlay::set_limit(u32 index, u32 limit) {
    if (index < BarCount)
        _bars[index].limit = limit;
}

void AppStatsOverlay::clear_sums() {
    for (u32& s : _sums)
        s = 0;
    for (f32& s : _module_sums)
        s = 0.0f;
    _updatable_sum = 0.0f;
    _frame_sum = 0.0f;
    _sample_count = 0;
}

void AppStatsOverlay::sample_frame_stats() {
    if (!_graph)
        return;
    Sources& from = sources();
    RenderDX9* render = from.render();
    if (!render)
        return;
    const u32* stats = render->frame_stats();
    for (u32 i = 0; i < CounterCount; ++i) {
        _counters[i] = stats ? stats[i] : 0;
        _sums[i] += _counters[i];
    }
    _frame_sum += from.frame_time();
    _updatable_sum += from.updatable_time();
    for (u32 i = 0; i < _module_sums.count(); ++i)
        _module_sums.data()[i] += from.module_time(i);
    if (_sampling) {
        ++_sample_count;
        push_samples();
    }
    _bars[0].value = _counters[counterPPF];
}

void AppStatsOverlay::push_samples() {
    if (_sample_count == 0 || !_graph)
        return;
    const u32 n = _sample_count;
    u32 average[CounterCount];
    for (u32 i = 0; i < CounterCount; ++i)
        average[i] = _sums[i] / n;
    const f32 frame = _frame_sum / f32(n);
    // Shares of the frame time; 0 before any frame was measured (a frame time of 0 has no shares).
    auto share = [frame, n](f32 sum) { return frame > 0.0f ? 100.0f * (sum / f32(n)) / frame : 0.0f; };
    // A row of -1 (a channel that could not be added) is no row: add_sample refuses it.
    auto add = [this](i32 row, f32 value) { _graph->add_sample(u32(row), value); };
    for (u32 i = 0; i < _module_sums.count() && i < _module_rows.count(); ++i)
        add(_module_rows.data()[i], share(_module_sums.data()[i]));
    add(_rows[rowUpdatable], share(_updatable_sum));
    add(_rows[rowFPS], sources().fps());
    add(_rows[rowDIP], f32(average[counterDIP]));
    add(_rows[rowPPF], f32(average[counterPPF]));
    add(_rows[rowDP], f32(average[counterDP]));
    add(_rows[rowSTTX], f32(average[counterSTTX]));
    clear_sums();
}

void AppStatsOverlay::draw() {
    if (!_visible)
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const int w = int(width), h = int(height);

    DbgDraw::fill_rect_2d(w - 84, 0, w, 82, 0x59000000u);
    DbgDraw::select_small_font();
    const int x = w - 80;
    constexpr u32 Text = 0xFF7F7FFFu;
    DbgDraw::text(x, 4, Text, "FPS   : %.1f", f64(sources().fps()));
    DbgDraw::text(x, 17, Text, "DIP   : %u", _counters[counterDIP]);
    DbgDraw::text(x, 30, Text, "DP    : %u", _counters[counterDP]);
    DbgDraw::text(x, 43, Text, "DPUP  : %u", _counters[counterDPUP]);
    DbgDraw::text(x, 56, Text, "STTX  : %u", _counters[counterSTTX]);
    DbgDraw::text(x, 69, Text, "PPF   : %u", _counters[counterPPF]);

    if (!_details)
        return;
    _memory.draw();
    for (u32 i = 0; i < BarCount; ++i)
        draw_bar(i, w, h);
}

void AppStatsOverlay::draw_render_stats(RenderDX9& device) {
    sample_frame_stats();
    if (!_visible)
        return;
    const u32* stats = device.frame_stats();
    u32 c[CounterCount] = {};
    for (u32 i = 0; i < CounterCount; ++i)
        c[i] = stats ? stats[i] : 0;
    char line[RenderStatsLineSize];
    StringUtil::format(line, sizeof(line), "Batches %u  DIP %u  DP %u  DPUP %u  PPF %u  STTX %u", c[counterBatches],
                       c[counterDIP], c[counterDP], c[counterDPUP], c[counterPPF], c[counterSTTX]);
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const int x = int(width) - RenderStatsRight - SmallCellWidth * int(std::strlen(line));
    if (!device.begin())
        return;
    DbgDraw::select_small_font();
    DbgDraw::text(x, RenderStatsTop, 0xFF7F7FFFu, "%s", line);
    DbgDraw::render(&device, Matrix4(), Matrix4());
    device.end();
}

void AppStatsOverlay::draw_bar(u32 index, int w, int h) {
    const Bar& bar = _bars[index];
    const int half = w / 2, q = (w - half) / 2;
    const int y = h - 100 + 30 * int(index);
    DbgDraw::fill_rect_2d(q, y, q + half, y + 30, 0x99000000u);
    DbgDraw::text(q + 4, y + 8, 0xB27F7F99u, "%s", bar.label.text());
    // A limit of 0 has no bar (its length would divide by it).
    if (bar.limit != 0) {
        f64 length = f64(bar.value) / f64(bar.limit) * f64(half - 212);
        length = length > MaxBarLength ? MaxBarLength : length < -MaxBarLength ? -MaxBarLength : length;
        DbgDraw::fill_rect_2d(q + 108, y + 8, q + 108 + int(length), y + 22, 0xB2FF7F00u);
    }
    DbgDraw::rect_2d(q + 108, y + 8, q + half - 104, y + 22, 0x7F7F7F99u);
    char number[StringUtil::NumberTextSize];
    StringUtil::format_thousands(number, bar.value, '\'');
    number[39] = 0;
    DbgDraw::text(q + half - 100, y + 8, 0x4C7F7F99u, "%s", number);
}

void AppStatsOverlay::on__keyboard_key_released(int vk) {
    Keyboard* keyboard = InputSystem::Instance()->keyboard();
    const bool shift = key_down(keyboard, KeyShift);
    const bool ctrl = key_down(keyboard, KeyCtrl), alt = key_down(keyboard, KeyAlt);
    if (shift && vk == KeyF11)
        _visible = !_visible;
    if (ctrl && alt && vk == KeyW)
        toggle_wireframe();
}

void AppStatsOverlay::toggle_wireframe() {
    _wireframe = !_wireframe;
    if (RenderDX9* render = sources().render())
        render->set_fill_mode(_wireframe ? FillWireframe : FillSolid);
}
