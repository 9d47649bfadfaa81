// Effects over a haptic device. The stand-in keeps DirectInput's form of the parameters and sends them in
// SDL's units: levels 0 to 10000 become 0 to 32767 (truncated), with the effect's own gain applied to every
// level since SDL has only a device gain; microseconds become milliseconds (INFINITE SDL's infinity);
// directions stay Cartesian. Download, Unload, Start and Stop become a new or updated effect, its
// destruction, a run and a stop on the haptic device.
#include "Platform/dinput/dinput_Effects.h"

#include "Platform/win32/win32_Messages.h"

#include <cstring>
#include <new>

// The documented identifiers.
const IID IID_IDirectInputEffect = {0xE7E1F7C0, 0x88D2, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_RampForce = {0x13541C21, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Square = {0x13541C22, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Triangle = {0x13541C24, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothUp = {0x13541C25, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothDown = {0x13541C26, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

namespace dinput::detail {

namespace {

struct WaveInfo {
    const GUID* guid;
    DWORD type;
    const char* name;
};

const WaveInfo Waves[waveCount] = {
    {&GUID_ConstantForce, DIEFT_CONSTANTFORCE, "Constant Force"},
    {&GUID_RampForce, DIEFT_RAMPFORCE, "Ramp Force"},
    {&GUID_Square, DIEFT_PERIODIC, "Square"},
    {&GUID_Sine, DIEFT_PERIODIC, "Sine"},
    {&GUID_Triangle, DIEFT_PERIODIC, "Triangle"},
    {&GUID_SawtoothUp, DIEFT_PERIODIC, "Sawtooth Up"},
    {&GUID_SawtoothDown, DIEFT_PERIODIC, "Sawtooth Down"},
};

constexpr DWORD Params = DIEP_DURATION | DIEP_GAIN | DIEP_TRIGGERBUTTON | DIEP_AXES | DIEP_DIRECTION | DIEP_ENVELOPE |
                         DIEP_TYPESPECIFICPARAMS | DIEP_STARTDELAY;
constexpr DWORD MaxLevel = DI_FFNOMINALMAX;
constexpr u32 MaxAxes = 3;

bool wave_of(REFGUID guid, HapticWave& wave) {
    for (u32 w = 0; w < waveCount; ++w)
        if (*Waves[w].guid == guid) {
            wave = HapticWave(w);
            return true;
        }
    return false;
}

DWORD block_size(HapticWave wave) {
    return wave == waveConstant ? sizeof(DICONSTANTFORCE) : wave == waveRamp ? sizeof(DIRAMPFORCE) : sizeof(DIPERIODIC);
}

bool signed_level(LONG v) {
    return v >= -LONG(MaxLevel) && v <= LONG(MaxLevel);
}

// A level (-10000 to 10000) at a gain (0 to 10000) in SDL's units, truncated toward zero.
i16 sdl_level(LONG level, DWORD gain) {
    return i16(i64(level) * i64(gain) * 32767 / (i64(MaxLevel) * MaxLevel));
}

u16 sdl_ms16(DWORD microseconds) {
    const DWORD ms = microseconds / 1000;
    return u16(ms > 0xFFFF ? 0xFFFF : ms);
}

class Effect final : public IDirectInputEffect {
public:
    Effect(EffectHost& host, Haptic* haptic, HapticWave wave) : _host(host), _haptic(haptic), _wave(wave) {
        _host.hold();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDirectInputEffect)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IDirectInputEffect*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override {
        const ULONG left = --_refs;
        if (left == 0) {
            if (_id >= 0)
                _haptic->destroy_effect(_id);
            EffectHost& host = _host;
            delete this;
            host.let_go();
        }
        return left;
    }

    HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override {
        HRESULT code = DI_OK;
        if (_host.injected(methodSetParameters, code))
            return done(methodSetParameters, code, flags);
        return done(methodSetParameters, set_parameters(effect, flags), flags);
    }
    HRESULT Download() override {
        HRESULT code = DI_OK;
        if (_host.injected(methodDownload, code))
            return done(methodDownload, code);
        return done(methodDownload, download());
    }
    HRESULT Unload() override {
        HRESULT code = DI_OK;
        if (_host.injected(methodUnload, code))
            return done(methodUnload, code);
        if (_id >= 0)
            _haptic->destroy_effect(_id);
        _id = -1;
        _dirty = true;
        return done(methodUnload, DI_OK);
    }
    HRESULT Start(DWORD iterations, DWORD flags) override {
        HRESULT code = DI_OK;
        if (!_host.injected(methodStart, code))
            code = start(iterations, flags);
        script::Call call{};
        call.how = flags;
        call.values[0] = i32(iterations);
        return _host.done(methodStart, code, call);
    }
    HRESULT Stop() override {
        HRESULT code = DI_OK;
        if (_host.injected(methodStop, code))
            return done(methodStop, code);
        code = _host.exclusive_access();
        if (SUCCEEDED(code) && _id >= 0 && !_haptic->stop_effect(_id))
            code = DIERR_GENERIC;
        return done(methodStop, code);
    }

    HRESULT set_parameters(const DIEFFECT* effect, DWORD flags);
    HRESULT download();

private:
    HRESULT done(Method method, HRESULT result, DWORD flags = 0) {
        script::Call call{};
        call.how = flags;
        return _host.done(method, result, call);
    }
    HRESULT check(const DIEFFECT& e, DWORD flags) const;
    HRESULT start(DWORD iterations, DWORD flags);
    HapticEffect sdl_effect() const;

    EffectHost& _host;
    Haptic* _haptic;
    HapticWave _wave;
    ULONG _refs = 1;
    int _id = -1;       // the haptic device's effect, -1 while not downloaded
    bool _dirty = true; // parameters changed since the device last received them

    DWORD _duration = 0;
    DWORD _gain = MaxLevel;
    DWORD _start_delay = 0;
    DWORD _axis_count = 0;
    DWORD _axes[MaxAxes] = {};
    LONG _directions[MaxAxes] = {};
    bool _has_envelope = false;
    DIENVELOPE _envelope{};
    bool _has_block = false;
    union {
        DICONSTANTFORCE constant;
        DIRAMPFORCE ramp;
        DIPERIODIC periodic;
    } _block{};
};

HRESULT Effect::check(const DIEFFECT& e, DWORD flags) const {
    if (e.dwSize != sizeof(DIEFFECT))
        return DIERR_INVALIDPARAM;
    if ((flags & DIEP_GAIN) && e.dwGain > MaxLevel)
        return DIERR_INVALIDPARAM;
    if ((flags & DIEP_TRIGGERBUTTON) && e.dwTriggerButton != DIEB_NOTRIGGER)
        return DIERR_INVALIDPARAM; // no object triggers effects
    DWORD axis_count = _axis_count;
    if (flags & (DIEP_AXES | DIEP_DIRECTION)) {
        if (flags & DIEP_AXES) {
            if (!(e.dwFlags & DIEFF_OBJECTOFFSETS))
                return (e.dwFlags & DIEFF_OBJECTIDS) ? DIERR_UNSUPPORTED : DIERR_INVALIDPARAM;
            if (e.cAxes == 0 || e.cAxes > _haptic->axes() || !e.rgdwAxes)
                return DIERR_INVALIDPARAM;
            u32 seen = 0;
            for (DWORD i = 0; i < e.cAxes; ++i) {
                const DWORD ofs = e.rgdwAxes[i];
                if (ofs % 4 != 0 || ofs / 4 >= _haptic->axes() || (seen & (1u << (ofs / 4))))
                    return DIERR_INVALIDPARAM; // not an actuator, or named twice
                seen |= 1u << (ofs / 4);
            }
            axis_count = e.cAxes;
        }
        if (flags & DIEP_DIRECTION) {
            if (!(e.dwFlags & DIEFF_CARTESIAN))
                return (e.dwFlags & (DIEFF_POLAR | DIEFF_SPHERICAL)) ? DIERR_UNSUPPORTED : DIERR_INVALIDPARAM;
            if (!e.rglDirection || axis_count == 0)
                return DIERR_INVALIDPARAM;
        }
    }
    if ((flags & DIEP_ENVELOPE) && e.lpEnvelope) {
        const DIENVELOPE& env = *e.lpEnvelope;
        if (env.dwSize != sizeof(DIENVELOPE) || env.dwAttackLevel > MaxLevel || env.dwFadeLevel > MaxLevel)
            return DIERR_INVALIDPARAM;
    }
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        if (!e.lpvTypeSpecificParams || e.cbTypeSpecificParams != block_size(_wave))
            return DIERR_INVALIDPARAM;
        if (_wave == waveConstant) {
            if (!signed_level(static_cast<const DICONSTANTFORCE*>(e.lpvTypeSpecificParams)->lMagnitude))
                return DIERR_INVALIDPARAM;
        } else if (_wave == waveRamp) {
            const DIRAMPFORCE& r = *static_cast<const DIRAMPFORCE*>(e.lpvTypeSpecificParams);
            if (!signed_level(r.lStart) || !signed_level(r.lEnd))
                return DIERR_INVALIDPARAM;
        } else {
            const DIPERIODIC& p = *static_cast<const DIPERIODIC*>(e.lpvTypeSpecificParams);
            if (p.dwMagnitude > MaxLevel || !signed_level(p.lOffset) || p.dwPhase >= 360 * DI_DEGREES)
                return DIERR_INVALIDPARAM;
        }
    }
    return DI_OK;
}

HRESULT Effect::set_parameters(const DIEFFECT* effect, DWORD flags) {
    if (!effect || (flags & ~(DIEP_ALLPARAMS | DIEP_START | DIEP_NORESTART | DIEP_NODOWNLOAD)))
        return DIERR_INVALIDPARAM;
    const HRESULT checked = check(*effect, flags);
    if (FAILED(checked))
        return checked;
    const DIEFFECT& e = *effect;
    if (flags & DIEP_DURATION)
        _duration = e.dwDuration;
    if (flags & DIEP_GAIN)
        _gain = e.dwGain;
    if (flags & DIEP_STARTDELAY)
        _start_delay = e.dwStartDelay;
    if (flags & DIEP_AXES) {
        _axis_count = e.cAxes;
        for (DWORD i = 0; i < MaxAxes; ++i)
            _axes[i] = i < e.cAxes ? e.rgdwAxes[i] : 0;
    }
    if (flags & DIEP_DIRECTION)
        for (DWORD i = 0; i < MaxAxes; ++i)
            _directions[i] = i < _axis_count ? e.rglDirection[i] : 0;
    if (flags & DIEP_ENVELOPE) {
        _has_envelope = e.lpEnvelope != nullptr;
        if (_has_envelope)
            _envelope = *e.lpEnvelope;
    }
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        std::memcpy(&_block, e.lpvTypeSpecificParams, block_size(_wave));
        _has_block = true;
    }
    if (flags & DIEP_ALLPARAMS)
        _dirty = true;
    if (flags & DIEP_NODOWNLOAD)
        return DI_OK;
    if (FAILED(_host.exclusive_access()))
        return DI_DOWNLOADSKIPPED;
    const HRESULT loaded = download();
    if (FAILED(loaded) || !(flags & DIEP_START))
        return loaded;
    return start(1, 0);
}

HapticEffect Effect::sdl_effect() const {
    HapticEffect h{};
    h.wave = _wave;
    h.length = _duration == INFINITE ? HapticInfinity : _duration / 1000;
    h.delay = sdl_ms16(_start_delay);
    // The axes in the order of their objects, X first.
    for (DWORD i = 0; i < _axis_count; ++i)
        h.direction[_axes[i] / 4] = _directions[i];
    if (_wave == waveConstant) {
        h.level = sdl_level(_block.constant.lMagnitude, _gain);
    } else if (_wave == waveRamp) {
        h.start = sdl_level(_block.ramp.lStart, _gain);
        h.end = sdl_level(_block.ramp.lEnd, _gain);
    } else {
        h.magnitude = sdl_level(LONG(_block.periodic.dwMagnitude), _gain);
        h.offset = sdl_level(_block.periodic.lOffset, _gain);
        h.phase = u16(_block.periodic.dwPhase);
        h.period = sdl_ms16(_block.periodic.dwPeriod);
    }
    if (_has_envelope) {
        h.attack_length = sdl_ms16(_envelope.dwAttackTime);
        h.attack_level = u16(sdl_level(LONG(_envelope.dwAttackLevel), _gain));
        h.fade_length = sdl_ms16(_envelope.dwFadeTime);
        h.fade_level = u16(sdl_level(LONG(_envelope.dwFadeLevel), _gain));
    }
    return h;
}

HRESULT Effect::download() {
    const HRESULT access = _host.exclusive_access();
    if (FAILED(access))
        return access;
    if (!_has_block || _axis_count == 0)
        return DIERR_INCOMPLETEEFFECT;
    if (_id >= 0 && !_dirty)
        return DI_NOEFFECT;
    const HapticEffect h = sdl_effect();
    if (_id < 0) {
        _id = _haptic->new_effect(h);
        if (_id < 0)
            return DIERR_DEVICEFULL;
    } else if (!_haptic->update_effect(_id, h)) {
        return DIERR_GENERIC;
    }
    _dirty = false;
    return DI_OK;
}

HRESULT Effect::start(DWORD iterations, DWORD flags) {
    if (iterations == 0 || (flags & ~(DIES_SOLO | DIES_NODOWNLOAD)))
        return DIERR_INVALIDPARAM;
    if (flags & DIES_SOLO)
        return DIERR_UNSUPPORTED;
    const HRESULT access = _host.exclusive_access();
    if (FAILED(access))
        return access;
    if (flags & DIES_NODOWNLOAD) {
        if (_id < 0)
            return DIERR_NOTDOWNLOADED;
    } else {
        const HRESULT loaded = download();
        if (FAILED(loaded))
            return loaded;
    }
    return _haptic->run_effect(_id, iterations == INFINITE ? HapticInfinity : iterations) ? DI_OK : DIERR_GENERIC;
}

} // namespace

void add_capabilities(Haptic* haptic, DIDEVCAPS& caps) {
    if (!haptic)
        return;
    caps.dwFlags |= DIDC_FORCEFEEDBACK | DIDC_FFATTACK | DIDC_FFFADE | DIDC_STARTDELAY;
    caps.dwFFSamplePeriod = 1000; // SDL's times are milliseconds
    caps.dwFFMinTimeResolution = 1000;
}

DWORD actuator_flags(Haptic* haptic, u32 object) {
    return haptic && object < MaxAxes && object < haptic->axes() ? DIDOI_FFACTUATOR : 0;
}

HRESULT enum_effects(Haptic* haptic, LPDIENUMEFFECTSCALLBACKA callback, void* ref, DWORD type) {
    if (!callback)
        return DIERR_INVALIDPARAM;
    if (!haptic)
        return DI_OK;
    const u32 waves = haptic->waves();
    for (u32 w = 0; w < waveCount; ++w) {
        if (!(waves & wave_bit(HapticWave(w))))
            continue;
        if (DIEFT_GETTYPE(type) != DIEFT_ALL && DIEFT_GETTYPE(type) != Waves[w].type)
            continue;
        DIEFFECTINFOA info{};
        info.dwSize = sizeof(info);
        info.guid = *Waves[w].guid;
        info.dwEffType = Waves[w].type | DIEFT_FFATTACK | DIEFT_FFFADE | DIEFT_STARTDELAY;
        info.dwStaticParams = Params;
        info.dwDynamicParams = Params;
        std::strcpy(info.tszName, Waves[w].name);
        if (callback(&info, ref) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT create_effect(EffectHost& host, Haptic* haptic, REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out,
                      IUnknown* outer) {
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    HapticWave wave = waveConstant;
    if (!haptic || !wave_of(type, wave) || !(haptic->waves() & wave_bit(wave)))
        return DIERR_DEVICENOTREG;
    Effect* made = new (std::nothrow) Effect(host, haptic, wave);
    if (!made)
        return DIERR_OUTOFMEMORY;
    if (effect) {
        // Parameters are taken whole; the effect is downloaded when the device allows it.
        const HRESULT set = made->set_parameters(effect, DIEP_ALLPARAMS | DIEP_NODOWNLOAD);
        const HRESULT loaded = FAILED(set) || FAILED(host.exclusive_access()) ? set : made->download();
        if (FAILED(loaded)) {
            made->Release();
            return loaded;
        }
    }
    *out = made;
    return DI_OK;
}

} // namespace dinput::detail
