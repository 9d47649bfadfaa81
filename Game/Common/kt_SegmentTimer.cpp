#include "Game/Common/kt_SegmentTimer.h"

#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>

namespace ktw1 {

namespace {

struct SegmentTimer {
    u32 id = 0;
    FixedString<SegmentNameLength + 5> name;
    f32 elapsed = 0.0f;
};

SegmentTimer& timer() {
    static SegmentTimer s_timer;
    return s_timer;
}

void write_stamped(const char* text) {
    const SegmentTimer& t = timer();
    const i32 whole = Mathf::truncate_to_int(t.elapsed);
    const i32 tenths = Mathf::truncate_to_int((t.elapsed - f32(whole)) * 10.0f);
    Log::write("{%u} %02i:%02i'%02i  %s\n", t.id, whole / 60, whole % 60, tenths, text);
}

} // namespace

void start_segment(u32 id, const char* name) {
    SegmentTimer& t = timer();
    if (!name)
        name = "";
    t.id = id;
    t.name.assign(name);
    t.elapsed = 0.0f;
    Log::write("{%u} start segment \"%s\"\n", id, name);
}

void add_segment_time(f32 seconds) {
    timer().elapsed += seconds;
}

void log_segment(const char* format, ...) {
    char text[SegmentTextLength + 1];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format ? format : "", args);
    va_end(args);
    write_stamped(text);
}

void stop_segment() {
    char text[SegmentTextLength + 1];
    StringUtil::format(text, sizeof(text), "stop segment \"%s\"", timer().name.text());
    write_stamped(text);
    timer().id = NoSegment;
}

u32 segment_id() {
    return timer().id;
}

f32 segment_elapsed() {
    return timer().elapsed;
}

} // namespace ktw1
