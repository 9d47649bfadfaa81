// LoadingIndicator: the busy display of the long loads on the main thread, a thin light band that sweeps across
// the bottom of a black screen once per period. show and hide change its hidden flag under its lock (show also
// signals its event, the wake-up of a worker); draw renders and presents one whole frame through a render device.
//
// Nothing drives it yet: its worker thread is never started and nothing calls draw, because a second thread
// would render into the device and context the main thread uses. draw is for the thread that owns the device.
#pragma once

#include "Core/base/StopWatch.h"
#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"
#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_Thread.h"

class RenderDX9;

class LoadingIndicator {
public:
    static constexpr u32 DefaultColour = 0xFFFFFFFFu;
    static constexpr f32 DefaultPeriod = 2500.0f;

    struct Vertex {
        f32 x, y, z;
        u32 colour;
    };

    LoadingIndicator();
    virtual ~LoadingIndicator();
    LoadingIndicator(const LoadingIndicator&) = delete;
    LoadingIndicator& operator=(const LoadingIndicator&) = delete;

    // Renders one frame at the stopwatch's running time.
    virtual void draw(RenderDX9* render);
    virtual void begin_timing();
    virtual void end_timing();

    // The band colour and the sweep period in seconds.
    void configure(u32 colour, f32 period_seconds);
    void show();
    void hide();

    // One frame with the band where it stands elapsed_ms after the timing began: begin, clear to black, the
    // default pipeline with identity matrices, the band, end, present. Nothing without a render.
    void draw_at(RenderDX9* render, f32 elapsed_ms);
    // The band centre in clip-space x, from -3 to 3 once per period.
    f32 centre_at(f32 elapsed_ms) const;

    bool hidden();
    u32 colour() const { return _colour; }
    f32 period() const { return _period; }
    u32 signal_count() const { return _signals; }
    const Vertex* vertices() const { return _vertices; }

private:
    enum : u8 { flagHidden = 1, flagUnused = 2 };

    Thread _worker;
    Mutex _lock;
    EventWin32 _event{true};
    u8 _flags = 0;
    StopWatch _watch;
    Vertex _vertices[6] = {};
    u32 _colour = DefaultColour;
    f32 _period = DefaultPeriod;
    u32 _signals = 0;
};
