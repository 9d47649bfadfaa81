// The state the DirectInput stand-in's sources share: the device-source interface, the device core, and
// the core's entry points through which sources deliver changes. Included only by the stand-in's sources.
#pragma once

#include "Platform/dinput/dinput_Control.h"
#include "Platform/dinput/dinput_Haptic.h"

union SDL_Event;

namespace dinput::detail {

// A controller as its source describes it.
struct DeviceDesc {
    GUID instance;
    GUID product;
    DWORD dev_type;
    char name[MAX_PATH];
    u32 axes;    // axis_bit of each axis kind present
    u32 hats;    // 0 to MaxHats
    u32 buttons; // 0 to MaxButtons
};

// Objects by index: the axis kinds, then the hats, then the buttons (c_dfDIJoystick's order).
constexpr u32 ObjectHat0 = axisKindCount;
constexpr u32 ObjectButton0 = ObjectHat0 + MaxHats;
constexpr u32 ObjectCount = ObjectButton0 + MaxButtons;

// Positions in the device's own units: axes 0 to RawAxisMax, hats in hundredths of a degree or HatCentred,
// buttons 0x80 or 0.
struct RawState {
    u32 values[ObjectCount];
};
void centre(RawState& state);
bool has_object(const DeviceDesc& desc, u32 object);

// Where a device core's controllers come from. Keys name controllers (never 0) for as long as they are
// attached. The sources are process-wide; start and stop pair with the first and last DirectInput object.
class Source {
public:
    virtual ~Source() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The controllers attached now, by index.
    virtual u32 count() = 0;
    virtual bool device(u32 index, u32& key, DeviceDesc& desc) = 0;
    // The key of the attached controller with that guidInstance, 0 when there is none.
    virtual u32 find(const GUID& instance) = 0;
    // A device made for the controller holds it open from open to close; its description and state now.
    virtual bool open(u32 key, DeviceDesc& desc, RawState& state) = 0;
    virtual void close(u32 key) = 0;
    virtual bool attached(u32 key) = 0;
    // The force feedback of an open controller, owned by the caller; null when it has none.
    virtual Haptic* open_haptic(u32 key) {
        (void)key;
        return nullptr;
    }

    // The scripted source's hooks: an injected result for the call (true, with the code), the record of a
    // finished call, a queued immediate state.
    virtual bool injected(u32 key, Method method, HRESULT& code) {
        (void)key, (void)method, (void)code;
        return false;
    }
    virtual void record(u32 key, const script::Call& call) { (void)key, (void)call; }
    virtual bool queued_state(u32 key, DIJOYSTATE& state) {
        (void)key, (void)state;
        return false;
    }
};

Source* sdl_source();
Source* scripted_source();

// The core's entry points for the sources.
void deliver_change(Source* source, u32 key, u32 object, u32 value, DWORD time);
void deliver_record(Source* source, u32 key, const DIDEVICEOBJECTDATA& record);
void deliver_removed(Source* source, u32 key);
DWORD next_sequence();

// The stand-in's log channel.
constexpr const char* Channel = "DirectInput7";

// A device of the core: one IDirectInputDevice7A made by CreateDeviceEx for a controller of a source.
// Null when the source cannot open the controller.
IDirectInputDevice7A* create_device(Source* source, u32 key);

// The system mouse: a new device (null when out of memory), an injected result for a call made on the
// mouse, the record of a finished one, and the SDL mouse events of the SDL source at the given time.
IDirectInputDevice7A* create_mouse();
bool mouse_injected(Method method, HRESULT& code);
void mouse_record(const script::Call& call);
void deliver_mouse_event(const SDL_Event& event, DWORD time);

} // namespace dinput::detail
