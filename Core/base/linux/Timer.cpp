#include "Core/base/StopWatch.h"
#include "Core/base/Timer.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"

#include <atomic>
#include <ctime>

namespace {

// The monotonic clock counts nanoseconds.
constexpr u64 CounterFrequency = 1000000000ull;

std::atomic<u64> s_frequency{0};
std::atomic<u32> s_frequency_queries{0};

bool query_counter(u64& value) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    value = u64(ts.tv_sec) * CounterFrequency + u64(ts.tv_nsec);
    return true;
}

u64 millisecond_time() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return u64(ts.tv_sec) * 1000ull + u64(ts.tv_nsec) / 1000000ull;
}

void read_shared_frequency() {
    if (s_frequency.load() != 0)
        return;
    s_frequency_queries.fetch_add(1);
    timespec res;
    u64 frequency = 0;
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) {
        Log::error("Timer", "hardware does not support a high-resolution performance counter\n");
        frequency = 1000;
    } else {
        frequency = CounterFrequency;
    }
    u64 expected = 0;
    s_frequency.compare_exchange_strong(expected, frequency);
}

} // namespace

// --- Timer ---

Timer::Timer(u64 resolution) : _resolution(resolution) {
    if (!ASSERT(resolution))
        _resolution = 1;
    read_shared_frequency();
    _start = _last = read_counter();
}

u64 Timer::frequency() { return s_frequency.load(); }

u32 Timer::frequency_queries() { return s_frequency_queries.load(); }

u64 Timer::read_counter() {
    u64 value = 0;
    for (int tries = 0; tries < 16; ++tries) {
        if (!query_counter(value))
            return millisecond_time();
        if (value != 0)
            return value;
    }
    return 1;
}

bool Timer::update() {
    if (_paused || _suspended)
        return false;
    const u64 now = read_counter();
    _delta = now - _last;
    _total += _delta;
    _last = now;
    return true;
}

f64 Timer::counts_to_ms(u64 counts, u64 frequency, u64 resolution) {
    if (!ASSERT_TEXT(frequency != 0, "_Freq") || !ASSERT_TEXT(resolution != 0, "_resolution"))
        return 0.0;
    return f64(counts) * 1000.0 / f64(frequency) / f64(resolution);
}

f64 Timer::elapsed_ms() const { return counts_to_ms(_delta, frequency(), _resolution); }

// --- StopWatch ---

StopWatch::StopWatch() : _frequency(i64(CounterFrequency)) {}

void StopWatch::start() { _start = i64(Timer::read_counter()); }

void StopWatch::stop() { _stop = i64(Timer::read_counter()); }

f64 StopWatch::counts_to_ms(u64 counts, u64 frequency) {
    return f64(static_cast<long double>(counts) * 1000.0L / static_cast<long double>(frequency));
}

f64 StopWatch::elapsed_ms() const { return counts_to_ms(u64(_stop) - u64(_start), u64(_frequency)); }

f32 StopWatch::running_ms() const {
    return f32(counts_to_ms(Timer::read_counter() - u64(_start), u64(_frequency)));
}

u64 StopWatch::elapsed_us() const {
    return (Timer::read_counter() - u64(_start)) * 1000000ull / u64(_frequency);
}
