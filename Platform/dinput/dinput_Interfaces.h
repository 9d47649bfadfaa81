// The DirectInput 7 interfaces the engine calls, with the platform's documented names, arguments and
// results, over this stand-in's device core and the device source chosen in dinput_Control.h (SDL game
// controllers unless a test scripts its devices).
//
// As documented for the platform:
//  - a device is created from the guidInstance of an enumerated controller, or from GUID_SysMouse for the
//    system mouse (which EnumDevices does not list); it reads nothing until a data format is set and it is
//    acquired. The formats offered are c_dfDIJoystick for controllers and c_dfDIMouse for the mouse;
//  - acquisition with DISCL_FOREGROUND needs the cooperative window to be the active window; when the
//    window loses activation, or the controller is removed, an acquired device is unacquired and its next
//    call that needs acquisition answers DIERR_INPUTLOST; afterwards a removed controller's calls answer
//    DIERR_UNPLUGGED, an unacquired device's DIERR_NOTACQUIRED;
//  - axes report positions in their range (0 to 65535 until DIPROP_RANGE sets another), with the dead zone
//    (DIPROP_DEADZONE, 0 to 10000 of the half range around the centre) reported as the centre and the
//    travel beyond it stretched to the ends; DIPROPCALIBRATIONMODE_RAW reports the device's own 0 to 65535.
//    Hats report hundredths of a degree clockwise from north, 0xFFFFFFFF when centred (hats the device
//    lacks too); buttons 0x80 while pressed;
//  - with DIPROP_BUFFERSIZE n > 0 each change of an object while acquired becomes a record at the
//    object's data-format offset, stamped in GetTickCount's milliseconds; a full buffer keeps its older
//    records and drops new ones, and the next GetDeviceData that takes records answers DI_BUFFEROVERFLOW
//    (a success code: the records it gives are valid);
//  - SetEventNotification's event is signalled whenever an acquired device's state changes;
//  - the system mouse reports relative motion only (DIPROPAXISMODE_REL; wheel notches of 120 on the Z axis)
//    and four buttons. It follows SDL's mouse events (motion xrel, yrel; left, right, middle and the first
//    extra button; input the system made from touch is not the mouse's) while a DirectInput object reads
//    from SDL, and the scripted changes of dinput_Control.h with any source. Acquiring it with
//    DISCL_EXCLUSIVE turns SDL's relative mouse mode on for its window (the active one); unacquiring it,
//    releasing it, or the window losing activation (seen at the device's next call or mouse change) turns
//    it off.
// Main thread only.
#pragma once

#include "Platform/dinput/dinput_Types.h"

extern const IID IID_IDirectInput7A;
extern const IID IID_IDirectInputDevice7A;
extern const IID IID_IDirectInputEffect;

// Object types.
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_Button;
extern const GUID GUID_Key;
extern const GUID GUID_POV;
extern const GUID GUID_Unknown;
// The system mouse, for CreateDeviceEx.
extern const GUID GUID_SysMouse;

// Effect types.
extern const GUID GUID_ConstantForce;
extern const GUID GUID_RampForce;
extern const GUID GUID_Square;
extern const GUID GUID_Sine;
extern const GUID GUID_Triangle;
extern const GUID GUID_SawtoothUp;
extern const GUID GUID_SawtoothDown;

// The standard joystick format: DIJOYSTATE, six axes, two sliders, four hats and 32 buttons, all optional.
extern const DIDATAFORMAT c_dfDIJoystick;
// The standard mouse format: DIMOUSESTATE, relative X, Y and Z axes and four buttons.
extern const DIDATAFORMAT c_dfDIMouse;

// One effect of a force-feedback device (dinput_Effects.cpp). It holds a reference to its device. Levels are
// 0 to 10000 (-10000 to 10000 where signed), times in microseconds, directions Cartesian over the effect's
// axes, which must be actuators. Values out of those ranges answer DIERR_INVALIDPARAM and change nothing.
class IDirectInputEffect : public IUnknown {
public:
    // Takes the groups that flags name; without DIEP_NODOWNLOAD the effect is also downloaded (DIEP_START:
    // and started), or DI_DOWNLOADSKIPPED when the device is not acquired exclusively.
    virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
    // DIERR_NOTEXCLUSIVEACQUIRED unless the device is acquired exclusively; DIERR_INCOMPLETEEFFECT without
    // type-specific parameters; DI_NOEFFECT when the device already plays these parameters.
    virtual HRESULT Download() = 0;
    // Stops the effect and frees it on the device; DI_OK also when it was not downloaded.
    virtual HRESULT Unload() = 0;
    // iterations: INFINITE repeats until Stop. With DIES_NODOWNLOAD an effect that is not downloaded answers
    // DIERR_NOTDOWNLOADED; otherwise it is downloaded first.
    virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;

protected:
    ~IDirectInputEffect() = default;
};

class IDirectInputDevice7A : public IUnknown {
public:
    // DIERR_INVALIDPARAM: a null callback or flags that name no object type. dwOfs is the object's offset
    // in the data format set (its c_dfDIJoystick offset before one is set).
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) = 0;
    // DIPROP_BUFFERSIZE (DIPH_DEVICE; not while acquired), DIPROP_AXISMODE (absolute only: DIPROPAXISMODE_REL
    // is DIERR_UNSUPPORTED), DIPROP_RANGE (lMin below lMax), DIPROP_DEADZONE (0 to 10000),
    // DIPROP_CALIBRATIONMODE and DIPROP_AUTOCENTER; other properties are DIERR_UNSUPPORTED. DIPH_BYOFFSET
    // and DIPH_BYID name one object (DIERR_OBJECTNOTFOUND when the device has none there), DIPH_DEVICE
    // every axis.
    virtual HRESULT GetProperty(DIPROPERTY property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPERTY property, const DIPROPHEADER* header) = 0;
    // DI_NOEFFECT when already acquired; DIERR_INVALIDPARAM without a data format; DIERR_OTHERAPPHASPRIO for
    // a foreground device whose window is not active; DIERR_UNPLUGGED for a removed controller.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // size: the data format's dwDataSize.
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    // Takes up to *count records (DIGDD_PEEK leaves them); *count receives the number taken. DIERR_NOTBUFFERED
    // while the buffer size is 0.
    virtual HRESULT GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    // One of DISCL_EXCLUSIVE and DISCL_NONEXCLUSIVE, one of DISCL_FOREGROUND and DISCL_BACKGROUND; E_HANDLE
    // for a foreground or exclusive level without a live window.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) = 0;
    // Controllers here deliver their changes by themselves: DI_NOEFFECT while acquired.
    virtual HRESULT Poll() = 0;
    // An event of CreateEventA, or null for none; DIERR_ACQUIRED while acquired, DIERR_INVALIDPARAM for a
    // handle that is not an open event.
    virtual HRESULT SetEventNotification(HANDLE event) = 0;

    // Force feedback. A device without it answers DIERR_UNSUPPORTED to GetCapabilities and DIERR_DEVICENOTREG
    // to CreateEffect, and enumerates no effect. A controller with it reports DIDC_FORCEFEEDBACK, enumerates
    // the effect types it plays (dwEffType: DIEFT_GETTYPE(flags) or DIEFT_ALL) and marks the axes that carry
    // actuators with DIDOI_FFACTUATOR in EnumObjects. CreateEffect with parameters also downloads the effect
    // when the device is acquired exclusively; a null effect makes one without parameters.
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) {
        (void)caps;
        return DIERR_UNSUPPORTED;
    }
    virtual HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, void* ref, DWORD type) {
        (void)ref, (void)type;
        return callback ? DI_OK : DIERR_INVALIDPARAM;
    }
    virtual HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, IUnknown* outer) {
        (void)type, (void)effect, (void)outer;
        if (out)
            *out = nullptr;
        return DIERR_DEVICENOTREG;
    }

protected:
    ~IDirectInputDevice7A() = default;
};

class IDirectInput7A : public IUnknown {
public:
    // DIDEVTYPE_JOYSTICK or 0 (all); the game controllers attached now, one callback each until one
    // answers DIENUM_STOP.
    virtual HRESULT EnumDevices(DWORD dev_type, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) = 0;
    // iid IID_IDirectInputDevice7A; DIERR_DEVICENOTREG for an instance that is not attached;
    // DIERR_NOAGGREGATION for an outer object.
    virtual HRESULT CreateDeviceEx(REFGUID instance, REFIID iid, void** device, IUnknown* outer) = 0;

protected:
    ~IDirectInput7A() = default;
};

// version 0x0700 or older (DIERR_OLDDIRECTINPUTVERSION above), iid IID_IDirectInput7A; the instance
// handle is not checked. The devices come from the source selected when the object is made.
HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, void** out, IUnknown* outer);
