#include "Platform/dinput/dinput_FakeHaptic.h"

#include <new>
#include <vector>

namespace dinput {

namespace fake_haptic {
namespace {

constexpr u32 MaxEffects = 64;

struct Slot {
    bool present;
    Device device;
    bool live[MaxEffects];
};

struct Failure {
    u32 after;
    u32 count;
};

Slot s_slots[script::MaxPads + 1];
std::vector<Entry> s_log;
Failure s_failures[opCount];

bool failing(Op op) {
    Failure& f = s_failures[op];
    if (f.count == 0)
        return false;
    if (f.after > 0) {
        --f.after;
        return false;
    }
    --f.count;
    return true;
}

void add(u32 pad, Op op, int id, bool ok, const HapticEffect* effect = nullptr, u32 iterations = 0) {
    Entry e{};
    e.pad_id = pad;
    e.op = op;
    e.id = id;
    e.ok = ok;
    if (effect)
        e.effect = *effect;
    e.iterations = iterations;
    s_log.push_back(e);
}

class FakeHaptic final : public detail::Haptic {
public:
    explicit FakeHaptic(u32 pad) : _pad(pad) {}
    ~FakeHaptic() override {
        for (bool& live : s_slots[_pad].live)
            live = false;
    }

    u32 waves() override { return s_slots[_pad].device.waves; }
    u32 axes() override { return s_slots[_pad].device.axes; }
    int new_effect(const HapticEffect& effect) override {
        int id = -1;
        if (!failing(opNew) && (waves() & wave_bit(effect.wave)))
            for (u32 i = 0; i < MaxEffects && id < 0; ++i)
                if (!s_slots[_pad].live[i]) {
                    s_slots[_pad].live[i] = true;
                    id = int(i);
                }
        add(_pad, opNew, id, id >= 0, &effect);
        return id;
    }
    bool update_effect(int id, const HapticEffect& effect) override {
        const bool ok = live(id) && !failing(opUpdate);
        add(_pad, opUpdate, id, ok, &effect);
        return ok;
    }
    void destroy_effect(int id) override {
        const bool ok = live(id);
        if (ok)
            s_slots[_pad].live[id] = false;
        add(_pad, opDestroy, id, ok);
    }
    bool run_effect(int id, u32 iterations) override {
        const bool ok = live(id) && !failing(opRun);
        add(_pad, opRun, id, ok, nullptr, iterations);
        return ok;
    }
    bool stop_effect(int id) override {
        const bool ok = live(id) && !failing(opStop);
        add(_pad, opStop, id, ok);
        return ok;
    }

private:
    bool live(int id) const { return id >= 0 && u32(id) < MaxEffects && s_slots[_pad].live[id]; }

    u32 _pad;
};

} // namespace

bool attach(u32 pad_id, const Device& device) {
    if (pad_id == 0 || pad_id > script::MaxPads || device.axes > 3)
        return false;
    s_slots[pad_id] = Slot{};
    s_slots[pad_id].present = true;
    s_slots[pad_id].device = device;
    return true;
}

void reset() {
    for (Slot& s : s_slots)
        s = Slot{};
    s_log.clear();
    for (Failure& f : s_failures)
        f = Failure{};
}

u32 log(const Entry** out) {
    if (out)
        *out = s_log.data();
    return u32(s_log.size());
}

void clear_log() {
    s_log.clear();
}

void fail(Op op, u32 count, u32 after) {
    if (op < opCount)
        s_failures[op] = Failure{after, count};
}

u32 live_effects(u32 pad_id) {
    if (pad_id == 0 || pad_id > script::MaxPads)
        return 0;
    u32 n = 0;
    for (bool live : s_slots[pad_id].live)
        n += live;
    return n;
}

} // namespace fake_haptic

namespace detail {

Haptic* open_fake_haptic(u32 pad_id) {
    if (pad_id == 0 || pad_id > script::MaxPads || !fake_haptic::s_slots[pad_id].present)
        return nullptr;
    return new (std::nothrow) fake_haptic::FakeHaptic(pad_id);
}

} // namespace detail
} // namespace dinput
