// What tests and tools control of the DirectInput 7 stand-in: the device source that DirectInputCreateEx
// uses, and the scripted source's devices, changes, queued states and records, injected results and the
// record of the calls made on them. Process-wide, main thread only.
#pragma once

#include "Platform/dinput/dinput_Interfaces.h"

namespace dinput {

// The device sources, in the order of the source table (dinput_DirectInput.cpp).
enum SourceKind : u32 {
    sourceSdl = 0,  // SDL game controllers, read through the window stand-in's event tap
    sourceScripted, // devices that a test attaches and moves
    sourceCount
};

// Applies to DirectInput objects created afterwards; the default is sourceSdl.
void select_source(SourceKind kind);
SourceKind selected_source();

// The calls that can be failed and are recorded, by interface.
#define TV_DINPUT_METHODS(X)                                                                                           \
    X(DirectInputCreateEx, "DirectInputCreateEx")                                                                      \
    X(EnumDevices, "EnumDevices")                                                                                      \
    X(CreateDeviceEx, "CreateDeviceEx")                                                                                \
    X(EnumObjects, "EnumObjects")                                                                                      \
    X(GetProperty, "GetProperty")                                                                                      \
    X(SetProperty, "SetProperty")                                                                                      \
    X(Acquire, "Acquire")                                                                                              \
    X(Unacquire, "Unacquire")                                                                                          \
    X(GetDeviceState, "GetDeviceState")                                                                                \
    X(GetDeviceData, "GetDeviceData")                                                                                  \
    X(SetDataFormat, "SetDataFormat")                                                                                  \
    X(SetCooperativeLevel, "SetCooperativeLevel")                                                                      \
    X(GetDeviceInfo, "GetDeviceInfo")                                                                                  \
    X(Poll, "Poll")                                                                                                    \
    X(SetEventNotification, "SetEventNotification")                                                                    \
    X(GetCapabilities, "GetCapabilities")                                                                              \
    X(EnumEffects, "EnumEffects")                                                                                      \
    X(CreateEffect, "CreateEffect")                                                                                    \
    X(SetParameters, "SetParameters")                                                                                  \
    X(Download, "Download")                                                                                            \
    X(Unload, "Unload")                                                                                                \
    X(Start, "Start")                                                                                                  \
    X(Stop, "Stop")

enum Method : u32 {
#define TV_DINPUT_METHOD_ENUM(name, text) method##name,
    TV_DINPUT_METHODS(TV_DINPUT_METHOD_ENUM)
#undef TV_DINPUT_METHOD_ENUM
        methodCount
};

// "SetProperty"; "?" outside the list.
const char* method_name(Method method);

// The axis kinds of a device, in c_dfDIJoystick's order; a bit each in Pad::axes.
enum AxisKind : u32 { axisX = 0, axisY, axisZ, axisRx, axisRy, axisRz, axisSlider0, axisSlider1, axisKindCount };
constexpr u32 axis_bit(AxisKind kind) {
    return 1u << kind;
}
constexpr u32 MaxHats = 4;
constexpr u32 MaxButtons = 32;
// The raw axis positions the sources report, centred at RawAxisCentre.
constexpr u32 RawAxisMax = 65535;
constexpr u32 RawAxisCentre = 32768;
constexpr DWORD HatCentred = 0xFFFFFFFF;

// The guidProduct of a controller in the platform's vendor-and-product form: product id in the high word
// and vendor id in the low word of Data1, then 0, 0 and the bytes 0 0 'P' 'I' 'D' 'V' 'I' 'D'.
GUID product_guid(u16 vendor, u16 product);

namespace script {

struct Pad {
    DWORD subtype = DIDEVTYPEJOYSTICK_GAMEPAD; // the second byte of dwDevType
    u32 axes = axis_bit(axisX) | axis_bit(axisY);
    u32 hats = 0;    // at most MaxHats
    u32 buttons = 0; // at most MaxButtons
    GUID product = {};
    const char* name = "Scripted Pad";
};

constexpr u32 MaxPads = 16;

// Attaches a device, seen by EnumDevices from then on: its id (1 and up), 0 (with a log line) when MaxPads
// are attached or the pad has more hats or buttons than a device can. Axes start centred, hats centred,
// buttons up.
u32 attach(const Pad& pad);
// Removes the device: its devices lose acquisition (DIERR_INPUTLOST) and then answer DIERR_UNPLUGGED.
bool detach(u32 id);
// Detaches every device and forgets every queued state, record, injected result and recorded call.
void reset();
// The device's guidInstance (zero for an unknown id).
GUID instance(u32 id);
// How many devices made for pads in this id's slot (by CreateDeviceEx) are alive, detached ones included.
u32 open_devices(u32 id);

// A change of one object, as if the device reported it at time (GetTickCount when 0): the devices made for
// it take the new position, and those acquired with a buffer record it. False for an unknown id or object.
bool set_axis(u32 id, AxisKind axis, u32 raw, DWORD time = 0);
bool set_hat(u32 id, u32 hat, DWORD value, DWORD time = 0);
bool set_button(u32 id, u32 button, bool pressed, DWORD time = 0);

// The next successful GetDeviceState of a device made for the pad answers this state instead of the
// device's own (one queued state per call, oldest first; 16 at most).
bool queue_state(u32 id, const DIJOYSTATE& state);
// Puts this record, as given, into the buffer of every device of the pad that is acquired and buffered
// (a full buffer drops it and reports the overflow); the sequence number is the next one.
bool queue_record(u32 id, DWORD offset, DWORD data, DWORD time);

// After the method's next `after` calls, which run as usual, its next count calls answer code before
// anything else happens. id names the pad whose devices the calls are made on; 0 names the calls of the
// DirectInput object (DirectInputCreateEx, EnumDevices) and CreateDeviceEx for any pad.
bool inject(u32 id, Method method, HRESULT code, u32 count = 1, u32 after = 0);

// One call made on a device of a pad: its arguments that tests read, and its result.
struct Call {
    Method method;
    HRESULT result;
    uintptr_t property; // SetProperty, GetProperty: the MAKEDIPROP number
    DWORD how;          // the property header's dwHow, or the flags of the call
    DWORD object;       // the property header's dwObj
    i32 values[2];      // DIPROPDWORD's dwData; DIPROPRANGE's lMin and lMax
    HWND window;        // SetCooperativeLevel
};
constexpr u32 MaxCalls = 512;

// The calls on devices of the pad, oldest first (the first MaxCalls kept); the count.
u32 calls(u32 id, const Call** out);
// How many calls of the method were made on devices of the pad (0: on the DirectInput object).
u32 call_count(u32 id, Method method);
void clear_calls(u32 id);

} // namespace script

// The system mouse (GUID_SysMouse): its changes as the scripted source gives them, and the same hooks as
// the scripted pads. script::reset also resets these.
namespace mouse {

// Motion in mouse counts and wheel distance (120 a notch), as if the mouse reported it at time
// (GetTickCount when 0): acquired devices add it to their state and, when buffered, record one record per
// axis that moved (X, Y, Z in that order).
void move(LONG dx, LONG dy, LONG wheel = 0, DWORD time = 0);
// Buttons 0 to 3; false for another.
bool set_button(u32 button, bool pressed, DWORD time = 0);
// Puts this record, as given, into the buffer of every acquired, buffered mouse device (a full buffer drops
// it and reports the overflow).
void queue_record(DWORD offset, DWORD data, DWORD time);
// The subtype (the second byte of dwDevType) and product name that GetDeviceInfo reports from now on;
// DIDEVTYPEMOUSE_TRADITIONAL and "Mouse" until set.
void set_description(DWORD subtype, const char* name);
// Whether an exclusively acquired mouse has SDL's relative mouse mode asked for now.
bool relative_mode();

// As script::inject, for the calls on mouse devices and CreateDeviceEx of GUID_SysMouse.
bool inject(Method method, HRESULT code, u32 count = 1, u32 after = 0);
u32 calls(const script::Call** out);
u32 call_count(Method method);
void clear_calls();
// Forgets the hooks, the calls and the buttons held; devices stay.
void reset();

} // namespace mouse
} // namespace dinput
