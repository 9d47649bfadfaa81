// Measures one interval over the monotonic clock.
#pragma once

#include "Core/base/Types.h"

class StopWatch {
public:
    StopWatch();

    void start();
    void stop();

    // (stop - start) in milliseconds, the difference taken unsigned: read it only after stop().
    f64 elapsed_ms() const;
    // Milliseconds from start to now; the watch keeps running.
    f32 running_ms() const;
    // Microseconds from start to now, in unsigned 64-bit arithmetic.
    u64 elapsed_us() const;

    static f64 counts_to_ms(u64 counts, u64 frequency);

private:
    i64 _frequency;
    i64 _start = 0;
    i64 _stop = 0;
};
