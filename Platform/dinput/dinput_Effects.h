// The force feedback of the stand-in's devices: effects over a controller's haptic device, with
// DirectInput's parameter checks and units. Included only by the stand-in's sources.
#pragma once

#include "Platform/dinput/dinput_Haptic.h"
#include "Platform/dinput/dinput_Internal.h"

namespace dinput::detail {

// What an effect needs of the device that made it; the effect holds a reference to it (hold, let_go).
class EffectHost {
public:
    // DI_OK while the device is acquired exclusively; otherwise why not (DIERR_NOTEXCLUSIVEACQUIRED,
    // DIERR_UNPLUGGED).
    virtual HRESULT exclusive_access() = 0;
    virtual bool injected(Method method, HRESULT& code) = 0;
    virtual HRESULT done(Method method, HRESULT result, script::Call call) = 0;
    virtual void hold() = 0;
    virtual void let_go() = 0;

protected:
    ~EffectHost() = default;
};

// DIDC_ flags and timing of a device with this haptic device (null: none) added to caps.
void add_capabilities(Haptic* haptic, DIDEVCAPS& caps);
// DIDOI_FFACTUATOR for the axis objects (by index, X first) that the haptic device drives, else 0.
DWORD actuator_flags(Haptic* haptic, u32 object);
HRESULT enum_effects(Haptic* haptic, LPDIENUMEFFECTSCALLBACKA callback, void* ref, DWORD type);
HRESULT create_effect(EffectHost& host, Haptic* haptic, REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out,
                      IUnknown* outer);

} // namespace dinput::detail
