#include "Driver/input/input_ForceFeedbackDeviceDI7.h"

#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Driver/input/input_InputDX7.h"

#include <new>

namespace {

constexpr const char* Channel = "ForceFeedbackDeviceDI7";
constexpr const char* EffectChannel = "ForceFeedbackDeviceDI7::EffectDI7";

const char* const KindTexts[ForceFeedbackDeviceDI7::effectKindCount + 1] = {
    "ConstForce", "RampForce", "Square", "Sine", "Triangle", "SawtoothUp", "SawtoothDown", "Unknown"};

// The DirectInput effect type of each kind.
const GUID* const KindGuids[ForceFeedbackDeviceDI7::effectKindCount] = {
    &GUID_ConstantForce, &GUID_RampForce,  &GUID_Square,      &GUID_Sine,
    &GUID_Triangle,      &GUID_SawtoothUp, &GUID_SawtoothDown};

// The actuator axes by object type, in ff_axes order.
const GUID* const AxisGuids[DeviceDI7::AxisCount] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,
                                                     &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};

constexpr f32 FullForce = 10000.0f;

// A fraction limited to lo..hi (with Mathf::clamp's tolerance) in DirectInput's units, truncated toward
// zero. What the tolerance lets through is kept inside DirectInput's range: a value just below a bound of
// 0 gives 0, never a negative count.
LONG force(f32 fraction, f32 lo, f32 hi) {
    const i32 scaled = Mathf::truncate_to_int(Mathf::clamp(fraction, lo, hi) * FullForce);
    const i32 low = i32(lo * FullForce);
    const i32 high = i32(hi * FullForce);
    return scaled < low ? low : scaled > high ? high : scaled;
}

// Milliseconds in DirectInput's microseconds; negative times are 0, the longest is INFINITE.
DWORD microseconds(int ms) {
    const i64 us = i64(ms) * 1000;
    return us < 0 ? 0 : us > i64(0xFFFFFFFFu) ? 0xFFFFFFFFu : DWORD(us);
}

} // namespace

const char* ForceFeedbackDeviceDI7::kind_text(unsigned kind) {
    return KindTexts[kind < effectKindCount ? kind : effectKindCount];
}

// ---- the device ----

void ForceFeedbackDeviceDI7::forget_capabilities() {
    _ff_supported = 0;
    for (u8& axis : _ff_axes)
        axis = 0;
    for (unsigned k = 0; k < effectKindCount; ++k)
        _effect_supported[k] = _effect_attack[k] = _effect_fade[k] = 0;
}

bool ForceFeedbackDeviceDI7::initialize(IDirectInputDevice7A* device) {
    forget_capabilities();
    if (!DeviceDI7::initialize(device))
        return false;
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    HRESULT hr = device->GetCapabilities(&caps);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to get device capabilities:\n%s\n", InputDX7::error_text(hr));
        forget_capabilities();
        DeviceDI7::uninitialize();
        return false;
    }
    _ff_supported = (caps.dwFlags & DIDC_FORCEFEEDBACK) ? 1 : 0;
    if (!_ff_supported)
        Log::warning(Channel, "Device do not support Force Feedback\n");

    hr = device->EnumEffects(on_effect, this, DIEFT_ALL);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to enumerate supported effects:\n%s\n", InputDX7::error_text(hr));
        forget_capabilities();
        DeviceDI7::uninitialize();
        return false;
    }
    hr = device->EnumObjects(on_axis, this, DIDFT_AXIS);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to enumerate supported effects:\n%s\n", InputDX7::error_text(hr));
        forget_capabilities();
        DeviceDI7::uninitialize();
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::uninitialize() {
    return DeviceDI7::uninitialize();
}

BOOL ForceFeedbackDeviceDI7::on_effect(const DIEFFECTINFOA* info, void* self) {
    ForceFeedbackDeviceDI7* d = static_cast<ForceFeedbackDeviceDI7*>(self);
    for (unsigned k = 0; k < effectKindCount; ++k)
        if (info->guid == *KindGuids[k]) {
            d->_effect_supported[k] = 1;
            d->_effect_attack[k] = (info->dwEffType & DIEFT_FFATTACK) ? 1 : 0;
            d->_effect_fade[k] = (info->dwEffType & DIEFT_FFFADE) ? 1 : 0;
        }
    return DIENUM_CONTINUE;
}

BOOL ForceFeedbackDeviceDI7::on_axis(const DIDEVICEOBJECTINSTANCEA* object, void* self) {
    ForceFeedbackDeviceDI7* d = static_cast<ForceFeedbackDeviceDI7*>(self);
    if (object->dwFlags & DIDOI_FFACTUATOR)
        for (u32 a = 0; a < AxisCount; ++a)
            if (object->guidType == *AxisGuids[a])
                d->_ff_axes[a] = 1;
    return DIENUM_CONTINUE;
}

ForceFeedbackEffect* ForceFeedbackDeviceDI7::create_effect(unsigned kind) {
    if (!_ff_supported || kind >= effectKindCount || !_effect_supported[kind]) {
        Log::error(Channel, "Unsupported effect (%s)\n", kind_text(kind));
        return nullptr;
    }
    EffectDI7* effect = new (std::nothrow) EffectDI7(this);
    if (!effect)
        return nullptr;
    if (!effect->set_type(kind)) {
        delete effect;
        return nullptr;
    }
    return effect;
}

// ---- the effect ----

ForceFeedbackDeviceDI7::EffectDI7::EffectDI7(ForceFeedbackDeviceDI7* owner) : _owner(owner) {}

ForceFeedbackDeviceDI7::EffectDI7::~EffectDI7() {
    if (_effect)
        _effect->Release();
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_type(unsigned kind) {
    if (_effect) {
        _effect->Release();
        _effect = nullptr;
    }
    _params_kind = paramsNone;
    _desc = DIEFFECT{};
    if (kind >= effectKindCount) {
        Log::error(EffectChannel, "unsupported effect-type (%s)", kind_text(kind));
        return false;
    }
    DWORD block = 0;
    if (kind == effectConstForce) {
        _params_kind = paramsConstant;
        _params.constant = DICONSTANTFORCE{10000};
        block = sizeof(DICONSTANTFORCE);
    } else if (kind == effectRampForce) {
        _params_kind = paramsRamp;
        _params.ramp = DIRAMPFORCE{0, 10000};
        block = sizeof(DIRAMPFORCE);
    } else {
        _params_kind = paramsPeriodic;
        _params.periodic = DIPERIODIC{10000, 0, 0, 1000000};
        block = sizeof(DIPERIODIC);
    }
    _owner->acquire();
    _desc.dwSize = sizeof(DIEFFECT);
    _desc.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    _desc.dwDuration = 1000000;
    _desc.dwSamplePeriod = 0;
    _desc.dwGain = 10000;
    _desc.dwTriggerButton = DIEB_NOTRIGGER;
    _desc.dwTriggerRepeatInterval = 0;
    _desc.cAxes = 2;
    _desc.rgdwAxes = _axes;
    _desc.rglDirection = _directions;
    _desc.lpEnvelope = _has_envelope ? &_envelope : nullptr;
    _desc.cbTypeSpecificParams = block;
    _desc.lpvTypeSpecificParams = &_params;
    _desc.dwStartDelay = 0;

    IDirectInputDevice7A* device = _owner->device();
    if (!device)
        return false;
    HRESULT hr = device->CreateEffect(*KindGuids[kind], &_desc, &_effect, nullptr);
    if (FAILED(hr)) {
        _effect = nullptr;
        Log::error(EffectChannel, "Couldn`t create effect:%s\n", InputDX7::error_text(hr));
        return false;
    }
    hr = _effect->Unload();
    if (FAILED(hr)) {
        Log::error(EffectChannel, "Couldn`t unload effect after creating:%s\n", InputDX7::error_text(hr));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::download() {
    if (!_effect)
        return false;
    HRESULT hr = _effect->SetParameters(&_desc, _pending);
    if (FAILED(hr)) {
        Log::warning(EffectChannel, "Couldn`t change effect parameters:%s\n", InputDX7::error_text(hr));
        return false;
    }
    _pending = DIEP_NODOWNLOAD;
    _owner->acquire();
    hr = _effect->Download();
    if (FAILED(hr)) {
        Log::error(EffectChannel, "Couldn`t download effect:%s\n", InputDX7::error_text(hr));
        return false;
    }
    _downloaded = 1;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::unload() {
    if (!_effect)
        return false;
    _owner->acquire();
    const HRESULT hr = _effect->Unload();
    if (FAILED(hr)) {
        Log::error(EffectChannel, "Couldn`t unload effect:%s\n", InputDX7::error_text(hr));
        return false;
    }
    _downloaded = 0;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::start(unsigned iterations) {
    if (!_downloaded || !_effect) {
        Log::error(EffectChannel, "Effect is not bound\n");
        return false;
    }
    _owner->acquire();
    const HRESULT hr = _effect->Start(iterations, DIES_NODOWNLOAD);
    if (FAILED(hr)) {
        Log::error(EffectChannel, "Couldn`t start effect:%s\n", InputDX7::error_text(hr));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::stop() {
    if (!_downloaded || !_effect) {
        Log::error(EffectChannel, "Effect is not bound\n");
        return false;
    }
    _owner->acquire();
    const HRESULT hr = _effect->Stop();
    if (FAILED(hr)) {
        Log::error(EffectChannel, "Couldn`t stop effect:%s\n", InputDX7::error_text(hr));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_duration(int ms) {
    _desc.dwDuration = microseconds(ms);
    _pending |= DIEP_DURATION;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_gain(f32 gain) {
    _desc.dwGain = DWORD(force(gain, 0.0f, 1.0f));
    _pending |= DIEP_GAIN;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_envelope(const Envelope& e) {
    // Levels are passed as they are: the device refuses those out of its range at download.
    _envelope.dwSize = sizeof(DIENVELOPE);
    _envelope.dwAttackLevel = DWORD(Mathf::truncate_to_int(e.attack_level * FullForce));
    _envelope.dwAttackTime = microseconds(e.attack_time);
    _envelope.dwFadeLevel = DWORD(Mathf::truncate_to_int(e.fade_level * FullForce));
    _envelope.dwFadeTime = microseconds(e.fade_time);
    _has_envelope = true;
    _desc.lpEnvelope = &_envelope;
    _pending |= DIEP_ENVELOPE;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_direction(const Vector3& direction) {
    _directions[0] = Mathf::truncate_to_int(-direction.x);
    _directions[1] = Mathf::truncate_to_int(direction.z);
    _pending |= DIEP_DIRECTION;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_magnitude(f32 start, f32 end) {
    if (_params_kind != paramsRamp) {
        Log::warning(EffectChannel, "set_magnitude(float, float) can be used only for ramp effects\n");
        return false;
    }
    _params.ramp.lStart = force(start, -1.0f, 1.0f);
    _params.ramp.lEnd = force(end, -1.0f, 1.0f);
    _pending |= DIEP_TYPESPECIFICPARAMS;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_magnitude(f32 magnitude) {
    if (_params_kind == paramsConstant) {
        _params.constant.lMagnitude = force(magnitude, -1.0f, 1.0f);
    } else if (_params_kind == paramsPeriodic) {
        _params.periodic.dwMagnitude = DWORD(force(magnitude, 0.0f, 1.0f));
    } else {
        Log::warning(EffectChannel, "set_magnitude(float) can be used only for periodic and constant effects\n");
        return false;
    }
    _pending |= DIEP_TYPESPECIFICPARAMS;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_period(int ms) {
    if (_params_kind != paramsPeriodic) {
        Log::warning(EffectChannel, "set_period(int) can be used only for periodic effects\n");
        return false;
    }
    _params.periodic.dwPeriod = microseconds(ms);
    _pending |= DIEP_TYPESPECIFICPARAMS;
    return true;
}
