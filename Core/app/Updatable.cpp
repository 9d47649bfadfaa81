#include "Core/app/Updatable.h"

#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/ct/Sort.h"
#include "Core/math/Math.h"

#include <cmath>
#include <new>

namespace {

struct UpdateState {
    Array<Updatable*> main{MemoryManager::tmp_allocator()};
    Array<Updatable*> pending{MemoryManager::tmp_allocator()};
    u32 removed = 0;
    bool running = false;
    bool sorted = false;
    f32 time_scale = 1.0f;
};

// Created on first use and never destroyed, so that objects destroyed late at exit still find it.
UpdateState& state() {
    alignas(UpdateState) static unsigned char storage[sizeof(UpdateState)];
    static UpdateState* instance = new (storage) UpdateState();
    return *instance;
}

i32 priority_of(const Updatable* u) {
    return u ? u->priority() : 0;
}

StopWatch& update_watch() {
    static StopWatch watch;
    return watch;
}

StopWatch& initialize_watch() {
    static StopWatch watch;
    return watch;
}

} // namespace

Updatable::Updatable() {
    UpdateState& s = state();
    (s.running ? s.pending : s.main).push_back(this);
}

Updatable::~Updatable() {
    UpdateState& s = state();
    for (Updatable*& entry : s.main)
        if (entry == this) {
            entry = nullptr;
            ++s.removed;
        }
    for (Updatable*& entry : s.pending)
        if (entry == this)
            entry = nullptr;
}

void Updatable::update_all(f32 dt) {
    UpdateState& s = state();
    const bool frozen = TimeLine::Instance()->is_frozen();
    const f32 scaled = s.time_scale * dt;
    const u32 count = s.main.count();
    if (count > 0) {
        s.running = true;
        for (u32 i = 0; i < count; ++i) {
            Updatable* u = s.main.data()[i];
            if (!u || !u->_enabled || (frozen && !u->_run_when_frozen))
                continue;
            u->update(u->_unscaled_time ? dt : scaled);
        }
    }
    s.running = false;
    merge_pending();
}

void Updatable::merge_pending() {
    UpdateState& s = state();
    for (Updatable* u : s.pending)
        if (u)
            s.main.push_back(u);
    for (u32 r = 0; r < s.removed; ++r) {
        u32 at = 0;
        while (at < s.main.count() && s.main.data()[at])
            ++at;
        s.main.erase(s.main.data() + at);
    }
    s.pending.clear();
    s.removed = 0;
    if (!s.sorted) {
        if (s.main.count() > 1)
            sort_by_priority(s.main, 0, i32(s.main.count()) - 1);
        s.sorted = true;
    }
}

void Updatable::link(Updatable* first, Updatable* second) {
    const bool has_first = ASSERT(first);
    const bool has_second = ASSERT(second);
    if (!has_first || !has_second)
        return;
    second->_priority = first->_priority - 100;
    state().sorted = false;
}

void Updatable::sort_by_priority(Array<Updatable*>& list, i32 lo, i32 hi) {
    if (lo < 0 || hi < lo || u32(hi) >= list.count())
        return;
    containers::sort(list.data(), lo, hi,
                     [](const Updatable* a, const Updatable* b) { return priority_of(a) > priority_of(b); });
}

void Updatable::set_time_scale(f32 scale) {
    state().time_scale = Mathf::clamp(scale, 0.001f, 100.0f);
}

f32 Updatable::time_scale() {
    return state().time_scale;
}

u32 Updatable::list_count() {
    return state().main.count();
}

void Module::update(f32 dt) {
    if (is_disabled())
        return;
    StopWatch& watch = update_watch();
    watch.start();
    do_update(dt);
    watch.stop();
    _last_update_time = f32(watch.elapsed_ms());
}

bool Module::activate() {
    const bool ok = do_activate();
    if (ok)
        set_enabled(true);
    return ok;
}

bool Module::initialize(DataTree::Node* node) {
    if (is_initialized()) {
        Log::warning(name(), "already initialized, ignoring second initialize()\n");
        return true;
    }
    Log::note(name(), "initializing...\n");
    StopWatch& watch = initialize_watch();
    watch.start();
    const bool ok = do_initialize(node);
    watch.stop();
    if (ok) {
        Log::note(name(), "initialized in %3.2fms\n", watch.elapsed_ms());
        _lock.lock();
        _flags |= flagInitialized;
        _lock.unlock();
    } else {
        Log::error(name(), "initialization FAILED\n");
    }
    return ok;
}

bool Module::uninitialize() {
    if (!is_initialized()) {
        Log::warning(name(), "not initialized, ignoring uninitialize()\n");
        return true;
    }
    Log::note(name(), "un-initializing...\n");
    const bool ok = do_uninitialize();
    if (ok) {
        set_enabled(false);
        Log::note(name(), "un-initialized\n");
        _flags = u8(_flags & ~flagInitialized);
    } else {
        Log::error(name(), "un-initialization FAILED\n");
    }
    return ok;
}

TimeLine* TimeLine::Instance() {
    static TimeLine* instance = new TimeLine();
    return instance;
}

void TimeLine::freeze(bool frozen) {
    if (frozen == _frozen)
        return;
    _frozen = frozen;
    Log::note("TimeLine", "%s\n", frozen ? "frozen" : "un-frozen");
}

void TimeLine::set_scale(f32 scale) {
    if (scale > 1e-6f) {
        _scale = scale;
        Log::note("TimeLine", "scale set to %.3f\n", f64(scale));
    } else {
        Log::warning("TimeLine", "invalid scale (%f), ignoring\n", f64(scale));
    }
}

void TimeLine::step(f32 seconds) {
    if (!_frozen)
        Log::warning("TimeLine", "can't step if not frozen\n");
    else if (seconds > 0.0f)
        _pending_step += seconds;
    else
        Log::warning("TimeLine", "invalid step (%f), ignoring\n", f64(seconds));
}

f64 TimeLine::accumulate(f64 accumulator, f64 elapsed_ms, f64 max_span_ms) const {
    const f64 sum = accumulator + elapsed_ms * f64(_scale);
    return sum < max_span_ms ? sum : max_span_ms;
}
