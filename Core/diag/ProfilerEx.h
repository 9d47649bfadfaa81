// ProfilerEx: the process-wide nested frame profiler.
//
// Code marks sections with numbered counters (begin/end inside begin_frame/end_frame). Each frame
// records per counter its time in microseconds of the frame clock, its number of begin calls and the
// counter that was open around it when it was opened. The last frames stay in a ring; once per full ring
// build_report turns their averages into one row per counter used in the last frame, parents before
// children. Everything is allocated by initialize; frames and counters touch only those records.
//
// Contracts: ids at or above the counter count are reported with the assertion "id < _MaxCounterCount"
// and change nothing; begin_frame inside a frame asserts "!_Started", end_frame outside one "_Started".
// Before initialize (or before the first frame) every call does nothing. Nested begin/end of one counter
// count their calls, but only the outermost pair adds time; an end without an open begin asserts and is
// ignored. Main thread only; nothing locks.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"

class ProfilerEx {
public:
    struct ReportRow {
        const char* name; // the text given to set_name, or null
        u32 time_us;      // average time per frame
        u32 calls;        // average begin calls per frame
        i32 parent;       // row index of the parent, -1 for a root
        u32 depth;        // 0 for a root
    };

    // Allocates a ring of frames x max_counters records. Only the first call that succeeds acts; zero
    // sizes, sizes whose product overflows and a failed allocation are logged and leave the profiler
    // uninitialised.
    static void initialize(u32 max_counters, u32 frames);
    static bool is_initialized();

    // The name is kept by pointer: the caller keeps the text alive.
    static void set_name(u32 id, const char* name);

    static void begin(u32 id);
    static void end(u32 id);

    // Moves to the next frame of the ring, clears its records and starts the frame clock.
    static void begin_frame();
    static void end_frame();

    // True when the report was rebuilt: only when the current frame is the last of the ring. Rows: the
    // roots by average time, highest first (equal times in id order), each followed by its descendants
    // depth first, children in id order. False with the report unchanged otherwise, or when the report
    // cannot grow.
    static bool build_report(Array<ReportRow>& report);
};
