// The types, values and records of the DirectInput 7 subset the engine calls, with the names and numbers of
// the platform's documentation. Record sizes are sizeof of these structures (DIDEVICEINSTANCEA: 580 bytes,
// DIJOYSTATE: 80, DIMOUSESTATE: 16, DIDEVICEOBJECTDATA: 16), which callers put into their dwSize fields.
#pragma once

#include "Platform/win32/win32_Com.h"
#include "Platform/win32/win32_Types.h"

constexpr u32 MAX_PATH = 260;

// ---- result codes ----
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOTATTACHED = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_PROPNOEFFECT = S_FALSE;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_POLLEDDEVICE = HRESULT(0x00000002);
constexpr HRESULT DI_DOWNLOADSKIPPED = HRESULT(0x00000003);
constexpr HRESULT DI_EFFECTRESTARTED = HRESULT(0x00000004);
constexpr HRESULT DI_TRUNCATED = HRESULT(0x00000008);
constexpr HRESULT DI_TRUNCATEDANDRESTARTED = HRESULT(0x0000000C);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = HRESULT(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = HRESULT(0x80070481u);
constexpr HRESULT DIERR_BADDRIVERVER = HRESULT(0x80070077u);
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
constexpr HRESULT DIERR_NOTFOUND = HRESULT(0x80070002u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = HRESULT(0x80070002u);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTINITIALIZED = HRESULT(0x80070015u);
constexpr HRESULT DIERR_ALREADYINITIALIZED = HRESULT(0x800704DFu);
constexpr HRESULT DIERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AAu);
constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
constexpr HRESULT DIERR_READONLY = E_ACCESSDENIED;
constexpr HRESULT DIERR_HANDLEEXISTS = E_ACCESSDENIED;
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = HRESULT(0x80040200u);
constexpr HRESULT DIERR_DEVICEFULL = HRESULT(0x80040201u);
constexpr HRESULT DIERR_MOREDATA = HRESULT(0x80040202u);
constexpr HRESULT DIERR_NOTDOWNLOADED = HRESULT(0x80040203u);
constexpr HRESULT DIERR_HASEFFECTS = HRESULT(0x80040204u);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = HRESULT(0x80040205u);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = HRESULT(0x80040206u);
constexpr HRESULT DIERR_NOTBUFFERED = HRESULT(0x80040207u);
constexpr HRESULT DIERR_EFFECTPLAYING = HRESULT(0x80040208u);
constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209u);
constexpr HRESULT DIERR_REPORTFULL = HRESULT(0x8004020Au);

constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

// ---- device types (the low byte of dwDevType; the subtype is the second byte) ----
constexpr DWORD DIDEVTYPE_DEVICE = 1;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DIDEVTYPE_HID = 0x00010000;
constexpr DWORD DIDEVTYPEMOUSE_UNKNOWN = 1;
constexpr DWORD DIDEVTYPEMOUSE_TRADITIONAL = 2;
constexpr DWORD DIDEVTYPEMOUSE_FINGERSTICK = 3;
constexpr DWORD DIDEVTYPEMOUSE_TOUCHPAD = 4;
constexpr DWORD DIDEVTYPEMOUSE_TRACKBALL = 5;
constexpr DWORD DIDEVTYPEJOYSTICK_UNKNOWN = 1;
constexpr DWORD DIDEVTYPEJOYSTICK_TRADITIONAL = 2;
constexpr DWORD DIDEVTYPEJOYSTICK_FLIGHTSTICK = 3;
constexpr DWORD DIDEVTYPEJOYSTICK_GAMEPAD = 4;
constexpr DWORD DIDEVTYPEJOYSTICK_RUDDER = 5;
constexpr DWORD DIDEVTYPEJOYSTICK_WHEEL = 6;
constexpr DWORD DIDEVTYPEJOYSTICK_HEADTRACKER = 7;
constexpr DWORD GET_DIDEVICE_TYPE(DWORD dev_type) {
    return dev_type & 0xFF;
}
constexpr DWORD GET_DIDEVICE_SUBTYPE(DWORD dev_type) {
    return (dev_type >> 8) & 0xFF;
}

// EnumDevices flags and the callbacks' answers.
constexpr DWORD DIEDFL_ALLDEVICES = 0x00000000;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr DWORD DIEDFL_FORCEFEEDBACK = 0x00000100;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// ---- object types (dwType) ----
constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
constexpr DWORD DIDFT_COLLECTION = 0x00000040;
constexpr DWORD DIDFT_NODATA = 0x00000080;
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_INSTANCEMASK = DIDFT_ANYINSTANCE;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) {
    return (n & 0xFFFF) << 8;
}
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) {
    return (type >> 8) & 0xFFFF;
}
constexpr DWORD DIDFT_GETTYPE(DWORD type) {
    return type & 0xFF;
}
constexpr DWORD DIDOI_ASPECTPOSITION = 0x00000100;

// ---- cooperative levels ----
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
constexpr DWORD DISCL_FOREGROUND = 0x00000004;
constexpr DWORD DISCL_BACKGROUND = 0x00000008;

// ---- data formats ----
constexpr DWORD DIDF_ABSAXIS = 0x00000001;
constexpr DWORD DIDF_RELAXIS = 0x00000002;

struct DIOBJECTDATAFORMAT {
    const GUID* pguid; // null: any object of the type
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

struct DIDATAFORMAT {
    DWORD dwSize;    // sizeof(DIDATAFORMAT)
    DWORD dwObjSize; // sizeof(DIOBJECTDATAFORMAT)
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const DIOBJECTDATAFORMAT* rgodf;
};

struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];    // hundredths of a degree clockwise from north; 0xFFFFFFFF centred
    BYTE rgbButtons[32]; // bit 7 set while pressed
};

// The offsets of DIJOYSTATE's fields, the dwOfs of c_dfDIJoystick's objects.
constexpr DWORD DIJOFS_X = 0;
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;
constexpr DWORD DIJOFS_SLIDER(DWORD n) {
    return 24 + n * 4;
}
constexpr DWORD DIJOFS_POV(DWORD n) {
    return 32 + n * 4;
}
constexpr DWORD DIJOFS_BUTTON(DWORD n) {
    return 48 + n;
}

// The standard mouse format's state: relative X, Y and wheel (Z) motion since the previous read, and four
// buttons (bit 7 set while pressed).
struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

// The offsets of DIMOUSESTATE's fields, the dwOfs of c_dfDIMouse's objects.
constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIMOFS_BUTTON1 = 13;
constexpr DWORD DIMOFS_BUTTON2 = 14;
constexpr DWORD DIMOFS_BUTTON3 = 15;

// One buffered record.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;       // the object's offset in the data format
    DWORD dwData;      // its new value
    DWORD dwTimeStamp; // milliseconds, GetTickCount's clock
    DWORD dwSequence;  // increasing across all devices of the process
};

// GetDeviceData flags.
constexpr DWORD DIGDD_PEEK = 0x00000001;

struct DIDEVICEINSTANCEA {
    DWORD dwSize; // sizeof(DIDEVICEINSTANCEA)
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[MAX_PATH];
    char tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize; // sizeof(DIDEVICEOBJECTINSTANCEA)
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    char tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReserved;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

// ---- properties ----
// A property is named by a small number in place of a GUID's address (MAKEDIPROP); the calls take it as a
// pointer and never read through it.
using DIPROPERTY = const GUID*;
inline DIPROPERTY MAKEDIPROP(uintptr_t id) {
    return reinterpret_cast<DIPROPERTY>(id);
}
inline const DIPROPERTY DIPROP_BUFFERSIZE = MAKEDIPROP(1);
inline const DIPROPERTY DIPROP_AXISMODE = MAKEDIPROP(2);
inline const DIPROPERTY DIPROP_GRANULARITY = MAKEDIPROP(3);
inline const DIPROPERTY DIPROP_RANGE = MAKEDIPROP(4);
inline const DIPROPERTY DIPROP_DEADZONE = MAKEDIPROP(5);
inline const DIPROPERTY DIPROP_SATURATION = MAKEDIPROP(6);
inline const DIPROPERTY DIPROP_FFGAIN = MAKEDIPROP(7);
inline const DIPROPERTY DIPROP_FFLOAD = MAKEDIPROP(8);
inline const DIPROPERTY DIPROP_AUTOCENTER = MAKEDIPROP(9);
inline const DIPROPERTY DIPROP_CALIBRATIONMODE = MAKEDIPROP(10);

constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;
constexpr DWORD DIPROPCALIBRATIONMODE_COOKED = 0;
constexpr DWORD DIPROPCALIBRATIONMODE_RAW = 1;

struct DIPROPHEADER {
    DWORD dwSize;       // the whole structure's size
    DWORD dwHeaderSize; // sizeof(DIPROPHEADER)
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

static_assert(sizeof(DIJOYSTATE) == 80 && sizeof(DIMOUSESTATE) == 16 && sizeof(DIDEVICEOBJECTDATA) == 16 &&
              sizeof(DIDEVICEINSTANCEA) == 580 && sizeof(DIDEVICEOBJECTINSTANCEA) == 316 &&
              sizeof(DIPROPHEADER) == 16 && sizeof(DIPROPDWORD) == 20 && sizeof(DIPROPRANGE) == 24);

// ---- force feedback (sizeof of these records: DIDEVCAPS 44, DIENVELOPE 20, DIEFFECTINFOA 292; DIEFFECT holds
// pointers, so it is larger than its 56 bytes of a 32-bit build) ----
constexpr DWORD DIDC_ATTACHED = 0x00000001;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x00000100;
constexpr DWORD DIDC_FFATTACK = 0x00000200;
constexpr DWORD DIDC_FFFADE = 0x00000400;
constexpr DWORD DIDC_STARTDELAY = 0x00008000;

struct DIDEVCAPS {
    DWORD dwSize; // sizeof(DIDEVCAPS)
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;      // microseconds
    DWORD dwFFMinTimeResolution; // microseconds
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};

// Objects that drive or trigger effects (dwFlags of DIDEVICEOBJECTINSTANCEA; dwType bits).
constexpr DWORD DIDOI_FFACTUATOR = 0x00000001;
constexpr DWORD DIDOI_FFEFFECTTRIGGER = 0x00000002;
constexpr DWORD DIDFT_FFACTUATOR = 0x01000000;

// Effect types (dwEffType: the type in the low byte, then what the effect accepts).
constexpr DWORD DIEFT_ALL = 0x00000000;
constexpr DWORD DIEFT_CONSTANTFORCE = 0x00000001;
constexpr DWORD DIEFT_RAMPFORCE = 0x00000002;
constexpr DWORD DIEFT_PERIODIC = 0x00000003;
constexpr DWORD DIEFT_CONDITION = 0x00000004;
constexpr DWORD DIEFT_CUSTOMFORCE = 0x00000005;
constexpr DWORD DIEFT_FFATTACK = 0x00000200;
constexpr DWORD DIEFT_FFFADE = 0x00000400;
constexpr DWORD DIEFT_STARTDELAY = 0x00008000;
constexpr DWORD DIEFT_GETTYPE(DWORD type) {
    return type & 0xFF;
}

// Parameter groups of SetParameters and GetParameters.
constexpr DWORD DIEP_DURATION = 0x00000001;
constexpr DWORD DIEP_SAMPLEPERIOD = 0x00000002;
constexpr DWORD DIEP_GAIN = 0x00000004;
constexpr DWORD DIEP_TRIGGERBUTTON = 0x00000008;
constexpr DWORD DIEP_TRIGGERREPEATINTERVAL = 0x00000010;
constexpr DWORD DIEP_AXES = 0x00000020;
constexpr DWORD DIEP_DIRECTION = 0x00000040;
constexpr DWORD DIEP_ENVELOPE = 0x00000080;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x00000100;
constexpr DWORD DIEP_STARTDELAY = 0x00000200;
constexpr DWORD DIEP_ALLPARAMS = 0x000003FF;
constexpr DWORD DIEP_START = 0x20000000;
constexpr DWORD DIEP_NORESTART = 0x40000000;
constexpr DWORD DIEP_NODOWNLOAD = 0x80000000;

// DIEFFECT's dwFlags.
constexpr DWORD DIEFF_OBJECTIDS = 0x00000001;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x00000002;
constexpr DWORD DIEFF_CARTESIAN = 0x00000010;
constexpr DWORD DIEFF_POLAR = 0x00000020;
constexpr DWORD DIEFF_SPHERICAL = 0x00000040;

// Start flags.
constexpr DWORD DIES_SOLO = 0x00000001;
constexpr DWORD DIES_NODOWNLOAD = 0x80000000;

constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;
constexpr DWORD DI_FFNOMINALMAX = 10000;
constexpr DWORD DI_SECONDS = 1000000;
constexpr DWORD DI_DEGREES = 100;

struct DIENVELOPE {
    DWORD dwSize;        // sizeof(DIENVELOPE)
    DWORD dwAttackLevel; // 0 to 10000
    DWORD dwAttackTime;  // microseconds
    DWORD dwFadeLevel;   // 0 to 10000
    DWORD dwFadeTime;    // microseconds
};

struct DICONSTANTFORCE {
    LONG lMagnitude; // -10000 to 10000
};

struct DIRAMPFORCE {
    LONG lStart; // -10000 to 10000
    LONG lEnd;
};

struct DIPERIODIC {
    DWORD dwMagnitude; // 0 to 10000
    LONG lOffset;      // -10000 to 10000
    DWORD dwPhase;     // hundredths of a degree, below 36000
    DWORD dwPeriod;    // microseconds
};

struct DIEFFECT {
    DWORD dwSize; // sizeof(DIEFFECT)
    DWORD dwFlags;
    DWORD dwDuration; // microseconds, INFINITE
    DWORD dwSamplePeriod;
    DWORD dwGain; // 0 to 10000
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay; // microseconds
};

struct DIEFFECTINFOA {
    DWORD dwSize; // sizeof(DIEFFECTINFOA)
    GUID guid;
    DWORD dwEffType;
    DWORD dwStaticParams;
    DWORD dwDynamicParams;
    char tszName[MAX_PATH];
};

using LPDIENUMEFFECTSCALLBACKA = BOOL (*)(const DIEFFECTINFOA* effect, void* ref);

static_assert(sizeof(DIDEVCAPS) == 44 && sizeof(DIENVELOPE) == 20 && sizeof(DICONSTANTFORCE) == 4 &&
              sizeof(DIRAMPFORCE) == 8 && sizeof(DIPERIODIC) == 16 && sizeof(DIEFFECTINFOA) == 292);
