// DbgWatchList: the debug value list that the main-menu and mission stages draw every frame before their other
// overlays. It holds up to 64 named watched values, 128 debug rays and 128 debug segments; nothing in the engine
// fills them yet, so they stay empty. Its draw selects the small debug font, which stays in force for the rest of
// the frame's overlay text until something selects the normal font. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

class DbgWatchList {
public:
    static constexpr u32 MaxValues = 64;
    static constexpr u32 MaxRays = 128;
    static constexpr u32 MaxSegments = 128;

    struct Value {
        u32 name_hash = 0;
        f32 value = 0.0f;
    };
    struct Ray {
        Vector3 origin;
        Vector3 direction;
        u32 colour = 0;
    };
    struct Segment {
        Vector3 from;
        Vector3 to;
        u32 colour = 0;
    };

    // The stages' shared list, created at the first call and kept for the rest of the run.
    static DbgWatchList& instance();

    // Selects the small debug font; the collections are empty, so nothing is drawn.
    void draw();

    u32 value_count() const { return _value_count; }
    u32 ray_count() const { return _ray_count; }
    u32 segment_count() const { return _segment_count; }

private:
    Value _values[MaxValues];
    Ray _rays[MaxRays];
    Segment _segments[MaxSegments];
    u32 _value_count = 0;
    u32 _ray_count = 0;
    u32 _segment_count = 0;
};
