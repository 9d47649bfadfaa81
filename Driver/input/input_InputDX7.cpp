#include "Driver/input/input_InputDX7.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"

#include <cstdio>

namespace {

constexpr const char* Channel = "Input-DX7";

IDirectInput7A* s_object = nullptr;

struct ErrorText {
    HRESULT code;
    const char* text;
};

// Codes equal to a standard COM code say so in their last sentence.
constexpr ErrorText s_texts[] = {
    {DI_OK, "The operation completed successfully. This value is equal to the S_OK standard COM return value."},
    {DI_BUFFEROVERFLOW, "The device buffer overflowed and some input was lost. This value is equal to the S_FALSE "
                        "standard COM return value."},
    {DI_POLLEDDEVICE, "The device is polled: its buffer collects data and its event notifications are signaled only "
                      "when Poll is called."},
    {DI_DOWNLOADSKIPPED, "The parameters of the effect were changed, but the effect was not downloaded to the device."},
    {DI_EFFECTRESTARTED, "The effect was stopped, its parameters were changed, and it was started again."},
    {DI_TRUNCATED, "The parameters of the effect were changed, but some exceeded what the device supports and were "
                   "truncated."},
    {DI_TRUNCATEDANDRESTARTED, "The parameters of the effect were truncated to what the device supports, and the "
                               "effect was started again."},
    {E_PENDING, "Data is not yet available."},
    {DIERR_UNSUPPORTED, "The function called is not supported at this time. This value is equal to the E_NOTIMPL "
                        "standard COM return value."},
    {DIERR_NOINTERFACE, "The object does not support the requested interface. This value is equal to the "
                        "E_NOINTERFACE standard COM return value."},
    {DIERR_GENERIC, "An undetermined error occurred inside the DirectInput subsystem. This value is equal to the "
                    "E_FAIL standard COM return value."},
    {DIERR_NOAGGREGATION, "This object does not support aggregation. This value is equal to the "
                          "CLASS_E_NOAGGREGATION standard COM return value."},
    {DIERR_DEVICENOTREG, "The device or device instance is not registered with DirectInput. This value is equal to "
                         "the REGDB_E_CLASSNOTREG standard COM return value."},
    {DIERR_DEVICEFULL, "The device has no room left for another effect."},
    {DIERR_MOREDATA, "Not all of the requested information fitted into the buffer."},
    {DIERR_NOTDOWNLOADED, "The effect has not been downloaded to the device."},
    {DIERR_HASEFFECTS, "The device cannot be reinitialized while effects are attached to it."},
    {DIERR_NOTEXCLUSIVEACQUIRED, "The operation needs the device to be acquired exclusively, and it is not."},
    {DIERR_INCOMPLETEEFFECT, "The effect could not be downloaded because information it needs is missing."},
    {DIERR_NOTBUFFERED, "The device is not buffered; set its DIPROP_BUFFERSIZE property to buffer its data."},
    {DIERR_EFFECTPLAYING, "The parameters were changed in memory but not downloaded, because the device cannot "
                          "change the effect while it plays."},
    {DIERR_UNPLUGGED, "The operation could not be completed because the device is not plugged in."},
    {DIERR_REPORTFULL, "More information was to be sent to the device than it can take."},
    {DIERR_OBJECTNOTFOUND, "The requested object does not exist."},
    {DIERR_HANDLEEXISTS, "The device already has an event notification associated with it. This value is equal to "
                         "the E_ACCESSDENIED standard COM return value."},
    {E_HANDLE, "The window handle is not a valid top-level window that belongs to the process."},
    {DIERR_NOTACQUIRED, "The operation cannot be performed unless the device is acquired."},
    {DIERR_OUTOFMEMORY, "The DirectInput subsystem could not allocate enough memory to complete the call. This value "
                        "is equal to the E_OUTOFMEMORY standard COM return value."},
    {DIERR_NOTINITIALIZED, "This object has not been initialized."},
    {DIERR_INPUTLOST, "Access to the input device has been lost; it must be acquired again."},
    {DIERR_INVALIDPARAM, "An invalid parameter was passed to the function, or the object was not in a state that "
                         "allows the call. This value is equal to the E_INVALIDARG standard COM return value."},
    {DIERR_BADDRIVERVER, "The object could not be created because the driver's version is incompatible or its "
                         "components are mismatched or incomplete."},
    {DIERR_ACQUIRED, "The operation cannot be performed while the device is acquired."},
    {DIERR_OLDDIRECTINPUTVERSION, "The application needs a newer version of DirectInput."},
    {DIERR_BETADIRECTINPUTVERSION, "The application was written for a prerelease version of DirectInput that is no "
                                   "longer supported."},
    {DIERR_ALREADYINITIALIZED, "This object is already initialized"},
};

constexpr u32 UnknownTextSize = 256;
thread_local char t_unknown_text[UnknownTextSize];

} // namespace

bool InputDX7::create() {
    if (s_object)
        return true;
    void* object = nullptr;
    const HRESULT hr = DirectInputCreateEx(static_cast<HINSTANCE>(Core::Instance()->instance()), DIRECTINPUT_VERSION,
                                           IID_IDirectInput7A, &object, nullptr);
    if (FAILED(hr) || !object) {
        Log::error(Channel, "FAILED to create direct input object:\n%s\n", error_text(hr));
        return false;
    }
    s_object = static_cast<IDirectInput7A*>(object);
    Log::note(Channel, "DInput7 created, using version %i.%i\n", 7, 0);
    return true;
}

bool InputDX7::destroy() {
    if (s_object) {
        s_object->Release();
        s_object = nullptr;
        Log::note(Channel, "DInput destroyed\n");
    }
    return true;
}

IDirectInput7A* InputDX7::object() {
    return s_object;
}

const char* InputDX7::error_text(HRESULT code) {
    for (const ErrorText& entry : s_texts)
        if (entry.code == code)
            return entry.text;
    std::snprintf(t_unknown_text, sizeof(t_unknown_text), "Unrecongnized DInput error [%08X]", u32(code));
    return t_unknown_text;
}
