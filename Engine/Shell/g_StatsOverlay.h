// AppStatsOverlay: the developer's statistics overlay that the application embeds. Shift+F11 shows or hides a box
// with the frame rate and the last drawn frame's render counters, the memory page and two warning bars (the
// triangle count and the texture memory against their limits); Ctrl+Alt+W switches the fill mode between wireframe
// and solid. Every drawn frame the application calls sample_frame_stats, which keeps the counters and, while
// sampling is on, feeds the statistics graph with the frame rate, the counters and the share of every module and
// of the Updatable pass in the frame time; draw_render_stats, after the frame's scene, does that sampling and
// shows the frame's counters under the box.
//
// Nothing is sampled and the texture bar is not updated before add_dashboard_pages, which registers the overlay as
// a keyboard listener for good: the overlay must outlive the keyboard's deliveries. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"
#include "Driver/input/input_Listeners.h"
#include "Engine/DebugDraw/dbg_MemoryStats.h"

class DbgGraph;
class RenderDX9;

class AppStatsOverlay : public KeyboardListener {
public:
    static constexpr u32 BarCount = 2;
    static constexpr u32 TriangleLimit = 50000;
    static constexpr u32 TextureMemoryLimit = 134217728;
    static constexpr u32 MemoryRefreshInterval = 1000;
    static constexpr int KeyShift = 16, KeyCtrl = 17, KeyAlt = 18, KeyW = 'W', KeyF11 = 0x7A;
    static constexpr u32 FillWireframe = 2, FillSolid = 3;

    // Where the overlay reads the frame's figures: Core's timings and module names, the video system's render
    // device and the resource cache's texture memory. The default reads the engine's own; tests give theirs.
    class Sources {
    public:
        virtual ~Sources() = default;
        virtual u32 module_count();
        virtual const char* module_name(u32 index);
        virtual f32 module_time(u32 index);
        virtual f32 updatable_time();
        virtual f32 frame_time();
        virtual f32 fps();
        virtual RenderDX9* render();
        virtual u32 texture_memory();
    };

    struct Bar {
        FixedString<32> label; // at most 27 characters
        u32 value = 0;
        u32 limit = 0;
    };

    // The six render counters in frame-statistics order.
    enum Counter : u32 { counterBatches, counterDIP, counterDP, counterDPUP, counterPPF, counterSTTX, CounterCount };

    AppStatsOverlay();
    ~AppStatsOverlay() override;
    AppStatsOverlay(const AppStatsOverlay&) = delete;
    AppStatsOverlay& operator=(const AppStatsOverlay&) = delete;

    // Null restores the engine's sources; the overlay does not own them.
    void set_sources(Sources* sources);

    // Once, after the application's stages exist: the keyboard listener, the graph's channels, the per-frame
    // update, the memory page and the two bars.
    void add_dashboard_pages();
    // Index 0 or 1; another index changes nothing.
    void set_limit(u32 index, u32 limit);
    // Once per drawn frame: keeps the render counters and sums them and the timings; pushes the averages to the
    // graph while sampling is on. Nothing without a render device or before add_dashboard_pages.
    void sample_frame_stats();
    // The box and, with the details, the memory page and the bars; nothing while hidden.
    void draw();
    // After the frame's scene ended and before it is presented: samples the frame (sample_frame_stats) and, while
    // the box shows, draws the frame's six counters as one line under the box, right-aligned, in a scene of its
    // own on the device ("Batches %u  DIP %u  DP %u  DPUP %u  PPF %u  STTX %u" in the small font, colour
    // 0xFF7F7FFF, its top at y 86, 4 pixels from the right edge).
    void draw_render_stats(RenderDX9& device);

    void on__keyboard_key_released(int vk) override;

    void set_sampling(bool on) { _sampling = on; }
    bool sampling() const { return _sampling; }
    void set_visible(bool on) { _visible = on; }
    bool visible() const { return _visible; }
    void set_details(bool on) { _details = on; }
    bool wireframe() const { return _wireframe; }
    const Bar& bar(u32 index) const { return _bars[index < BarCount ? index : 0]; }
    u32 counter(Counter c) const { return c < CounterCount ? _counters[c] : 0; }
    // Null before add_dashboard_pages.
    const DbgGraph* graph() const { return _graph; }
    // The graph rows: FPS, PPF, DIP, DP, STTX, "Updatable (%%)", then one per module (-1 when not added).
    i32 fps_row() const { return _rows[rowFPS]; }
    i32 ppf_row() const { return _rows[rowPPF]; }
    i32 dip_row() const { return _rows[rowDIP]; }
    i32 dp_row() const { return _rows[rowDP]; }
    i32 sttx_row() const { return _rows[rowSTTX]; }
    i32 updatable_row() const { return _rows[rowUpdatable]; }
    i32 module_row(u32 i) const { return i < _module_rows.count() ? _module_rows.data()[i] : -1; }
    DbgMemoryStats& memory_page() { return _memory; }

private:
    // The per-frame update of the texture bar.
    class Ticker : public Updatable {
    public:
        explicit Ticker(AppStatsOverlay& owner) : _owner(owner) {}
        void update(f32 dt) override;

    private:
        AppStatsOverlay& _owner;
    };
    enum Row : u32 { rowFPS, rowPPF, rowDIP, rowDP, rowSTTX, rowUpdatable, RowCount };

    Sources& sources() const;
    void push_samples();
    void clear_sums();
    void draw_bar(u32 index, int w, int h);
    void toggle_wireframe();

    Sources* _sources = nullptr;
    Ticker _ticker;
    u32 _counters[CounterCount] = {};
    bool _wireframe = false;
    bool _visible = false;
    bool _details = true;
    u32 _sums[CounterCount] = {};
    u32 _sample_count = 0;
    Array<f32> _module_sums;
    f32 _updatable_sum = 0.0f;
    f32 _frame_sum = 0.0f;
    bool _sampling = true;
    i32 _rows[RowCount] = {-1, -1, -1, -1, -1, -1};
    Array<i32> _module_rows;
    DbgMemoryStats _memory;
    Bar _bars[BarCount];
    DbgGraph* _graph = nullptr; // owned
};
