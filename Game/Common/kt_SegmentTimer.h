// The gameplay segment timer: a short play log in the engine's log. Each stretch of play (a mission attempt, a
// visit to a menu stage) is a numbered, named segment with its own clock, and the game writes time-stamped lines
// about what happens in it. One timer serves the whole process; its lines go to every enabled log output through
// Log::write, whatever the log level. Main thread only.
//
// A line's stamp is the segment's clock as minutes, seconds and tenths ("{7} 01:15'04  text" at 75.46 s).
#pragma once

#include "Core/base/Types.h"

namespace ktw1 {

// The id a stopped segment carries until the next start.
constexpr u32 NoSegment = 0xFFFFFFFFu;
// The most characters of a segment's name kept for its stop line.
constexpr u32 SegmentNameLength = 59;
// The most characters of a formatted segment line's text.
constexpr u32 SegmentTextLength = 127;

// Begins a segment: the id, the name's first 59 characters, the clock at 0; writes
// "{id} start segment \"name\"" with the whole name. A null name counts as "".
void start_segment(u32 id, const char* name);
// Advances the clock, whether a segment runs or not.
void add_segment_time(f32 seconds);
// Writes "{id} MM:SS'TT  text" with the text formatted into at most 127 characters.
void log_segment(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
// Writes the stamped line "stop segment \"name\"" and gives the segment the id NoSegment; the clock runs on.
void stop_segment();

// The running segment's id and clock, for the stages and tests.
u32 segment_id();
f32 segment_elapsed();

} // namespace ktw1
