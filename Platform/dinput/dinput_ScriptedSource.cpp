#include "Platform/dinput/dinput_Internal.h"

#include "Core/base/Log.h"
#include "Platform/win32/win32_Messages.h"

#include <cstdio>
#include <cstring>

namespace dinput {

using namespace detail;

namespace {

constexpr u32 MaxQueuedStates = 16;

struct Injection {
    u32 after;
    u32 count;
    HRESULT code;
};

// Slot 0 holds the calls of the DirectInput object; slots 1 to MaxPads the pads.
struct Slot {
    bool used;
    u16 generation;
    DeviceDesc desc;
    RawState raw;
    DIJOYSTATE states[MaxQueuedStates];
    u32 state_count;
    Injection injections[methodCount];
    script::Call calls[script::MaxCalls];
    u32 call_total;
    u32 counts[methodCount];
    u32 opens;
};

Slot s_slots[script::MaxPads + 1];

u32 key_of(u32 id) {
    return (u32(s_slots[id].generation) << 8) | id;
}

// The live pad of a key, null when it has gone.
Slot* pad_of_key(u32 key) {
    const u32 id = key & 0xFF;
    if (id == 0 || id > script::MaxPads || !s_slots[id].used || key_of(id) != key)
        return nullptr;
    return &s_slots[id];
}

Slot* pad(u32 id) {
    return id >= 1 && id <= script::MaxPads && s_slots[id].used ? &s_slots[id] : nullptr;
}

// The slot whose record a call on this key goes to: the pad, or slot 0.
Slot& record_slot(u32 key) {
    Slot* p = pad_of_key(key);
    return p ? *p : s_slots[0];
}

class ScriptedSource final : public Source {
public:
    bool start() override { return true; }
    void stop() override {}
    u32 count() override {
        u32 n = 0;
        for (u32 id = 1; id <= script::MaxPads; ++id)
            n += s_slots[id].used;
        return n;
    }
    bool device(u32 index, u32& key, DeviceDesc& desc) override {
        for (u32 id = 1; id <= script::MaxPads; ++id) {
            if (!s_slots[id].used)
                continue;
            if (index-- == 0) {
                key = key_of(id);
                desc = s_slots[id].desc;
                return true;
            }
        }
        return false;
    }
    u32 find(const GUID& instance) override {
        for (u32 id = 1; id <= script::MaxPads; ++id)
            if (s_slots[id].used && s_slots[id].desc.instance == instance)
                return key_of(id);
        return 0;
    }
    bool open(u32 key, DeviceDesc& desc, RawState& state) override {
        Slot* p = pad_of_key(key);
        if (!p)
            return false;
        desc = p->desc;
        state = p->raw;
        ++p->opens;
        return true;
    }
    void close(u32 key) override {
        const u32 id = key & 0xFF;
        if (id >= 1 && id <= script::MaxPads && s_slots[id].opens > 0)
            --s_slots[id].opens;
    }
    bool attached(u32 key) override { return pad_of_key(key) != nullptr; }
    Haptic* open_haptic(u32 key) override { return pad_of_key(key) ? open_fake_haptic(key & 0xFF) : nullptr; }

    bool injected(u32 key, Method method, HRESULT& code) override {
        Slot* p = key ? pad_of_key(key) : &s_slots[0];
        if (!p || method >= methodCount)
            return false;
        Injection& i = p->injections[method];
        if (i.count == 0)
            return false;
        if (i.after > 0) {
            --i.after;
            return false;
        }
        --i.count;
        code = i.code;
        return true;
    }
    void record(u32 key, const script::Call& call) override {
        Slot& s = record_slot(key);
        if (call.method < methodCount)
            ++s.counts[call.method];
        if (s.call_total < script::MaxCalls)
            s.calls[s.call_total++] = call;
    }
    bool queued_state(u32 key, DIJOYSTATE& state) override {
        Slot* p = pad_of_key(key);
        if (!p || p->state_count == 0)
            return false;
        state = p->states[0];
        std::memmove(&p->states[0], &p->states[1], (p->state_count - 1) * sizeof(DIJOYSTATE));
        --p->state_count;
        return true;
    }
};

ScriptedSource s_source;

bool change(u32 id, u32 object, u32 value, DWORD time) {
    Slot* p = pad(id);
    if (!p || !has_object(p->desc, object))
        return false;
    p->raw.values[object] = value;
    deliver_change(&s_source, key_of(id), object, value, time ? time : GetTickCount());
    return true;
}

} // namespace

namespace detail {
Source* scripted_source() {
    return &s_source;
}
} // namespace detail

namespace script {

u32 attach(const Pad& description) {
    if (description.hats > MaxHats || description.buttons > MaxButtons ||
        (description.axes & ~((1u << axisKindCount) - 1))) {
        Log::warning(Channel, "scripted pad \"%s\" refused: %u hats, %u buttons, axes 0x%X\n",
                     description.name ? description.name : "", description.hats, description.buttons, description.axes);
        return 0;
    }
    for (u32 id = 1; id <= MaxPads; ++id) {
        Slot& s = s_slots[id];
        if (s.used)
            continue;
        const u16 generation = u16(s.generation + 1 ? s.generation + 1 : 1);
        const u32 opens = s.opens; // devices of the pad that had the slot before
        s = Slot{};
        s.opens = opens;
        s.used = true;
        s.generation = generation;
        s.desc.instance = GUID{0x5C41D000u | id, generation, 0x7A47, {'S', 'C', 'R', 'I', 'P', 'T', 'E', 'D'}};
        s.desc.product = description.product;
        s.desc.dev_type = DIDEVTYPE_JOYSTICK | (description.subtype << 8) | DIDEVTYPE_HID;
        std::snprintf(s.desc.name, sizeof(s.desc.name), "%s", description.name ? description.name : "");
        s.desc.axes = description.axes;
        s.desc.hats = description.hats;
        s.desc.buttons = description.buttons;
        centre(s.raw);
        return id;
    }
    Log::warning(Channel, "scripted pad \"%s\" refused: %u pads attached\n", description.name ? description.name : "",
                 MaxPads);
    return 0;
}

bool detach(u32 id) {
    Slot* p = pad(id);
    if (!p)
        return false;
    const u32 key = key_of(id);
    p->used = false;
    deliver_removed(&s_source, key);
    return true;
}

void reset() {
    mouse::reset();
    for (u32 id = 1; id <= MaxPads; ++id)
        detach(id);
    for (Slot& s : s_slots) {
        const u16 generation = s.generation;
        const u32 opens = s.opens;
        s = Slot{};
        s.generation = generation;
        s.opens = opens;
    }
}

u32 open_devices(u32 id) {
    return id >= 1 && id <= MaxPads ? s_slots[id].opens : 0;
}

GUID instance(u32 id) {
    Slot* p = pad(id);
    return p ? p->desc.instance : GUID{};
}

bool set_axis(u32 id, AxisKind axis, u32 raw, DWORD time) {
    return axis < axisKindCount && raw <= RawAxisMax && change(id, axis, raw, time);
}

bool set_hat(u32 id, u32 hat, DWORD value, DWORD time) {
    return hat < MaxHats && (value == HatCentred || value < 36000) && change(id, ObjectHat0 + hat, value, time);
}

bool set_button(u32 id, u32 button, bool pressed, DWORD time) {
    return button < MaxButtons && change(id, ObjectButton0 + button, pressed ? 0x80 : 0, time);
}

bool queue_state(u32 id, const DIJOYSTATE& state) {
    Slot* p = pad(id);
    if (!p || p->state_count == MaxQueuedStates)
        return false;
    p->states[p->state_count++] = state;
    return true;
}

bool queue_record(u32 id, DWORD offset, DWORD data, DWORD time) {
    if (!pad(id))
        return false;
    deliver_record(&s_source, key_of(id), DIDEVICEOBJECTDATA{offset, data, time, next_sequence()});
    return true;
}

bool inject(u32 id, Method method, HRESULT code, u32 count, u32 after) {
    if (method >= methodCount || SUCCEEDED(code) || (id != 0 && !pad(id)))
        return false;
    s_slots[id].injections[method] = Injection{after, count, code};
    return true;
}

u32 calls(u32 id, const Call** out) {
    if (id > MaxPads)
        return 0;
    if (out)
        *out = s_slots[id].calls;
    return s_slots[id].call_total;
}

u32 call_count(u32 id, Method method) {
    return id <= MaxPads && method < methodCount ? s_slots[id].counts[method] : 0;
}

void clear_calls(u32 id) {
    if (id > MaxPads)
        return;
    s_slots[id].call_total = 0;
    for (u32& c : s_slots[id].counts)
        c = 0;
}

} // namespace script
} // namespace dinput
