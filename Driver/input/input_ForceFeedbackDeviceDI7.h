// ForceFeedbackDeviceDI7: a DirectInput game controller that also plays force-feedback effects. At
// initialisation it learns whether the controller has force feedback, which of the seven effect kinds it
// plays, which of them take an attack or a fade envelope and which axes carry actuators; create_effect
// makes effects of the kinds it plays. The owner calls uninitialize before destroying it, and destroys its
// effects before that. Main thread only.
#pragma once

#include "Driver/input/input_DeviceDI7.h"
#include "Driver/input/input_ForceFeedbackEffect.h"

class ForceFeedbackDeviceDI7 : public DeviceDI7 {
public:
    // The effect kinds, each a DirectInput effect type.
    enum EffectKind : unsigned {
        effectConstForce = 0,
        effectRampForce,
        effectSquare,
        effectSine,
        effectTriangle,
        effectSawtoothUp,
        effectSawtoothDown,
        effectKindCount
    };
    // "ConstForce" ... "SawtoothDown"; "Unknown" for any other kind.
    static const char* kind_text(unsigned kind);

    class EffectDI7;

    ForceFeedbackDeviceDI7() = default;

    // DeviceDI7::initialize, then the capabilities ("FAILED to get device capabilities:\n%s\n"), the effects
    // and the actuator axes ("FAILED to enumerate supported effects:\n%s\n" for either): a failure gives the
    // device back, forgets what was learnt and answers false. A controller without force feedback is a warning
    // ("Device do not support Force Feedback\n"), and initialisation goes on.
    bool initialize(IDirectInputDevice7A* device);
    bool uninitialize();
    // A new effect of the kind, created on the device and unloaded; null when the device does not play the
    // kind ("Unsupported effect (%s)\n" with kind_text) or the device refuses the effect.
    ForceFeedbackEffect* create_effect(unsigned kind);

    bool ff_supported() const { return _ff_supported != 0; }
    bool effect_supported(unsigned kind) const { return kind < effectKindCount && _effect_supported[kind]; }
    bool effect_attack(unsigned kind) const { return kind < effectKindCount && _effect_attack[kind]; }
    bool effect_fade(unsigned kind) const { return kind < effectKindCount && _effect_fade[kind]; }
    // X, Y, Z, Rx, Ry, Rz.
    bool ff_axis(unsigned axis) const { return axis < AxisCount && _ff_axes[axis]; }

private:
    void forget_capabilities();
    static BOOL on_effect(const DIEFFECTINFOA* info, void* self);
    static BOOL on_axis(const DIDEVICEOBJECTINSTANCEA* object, void* self);

    u8 _effect_supported[effectKindCount] = {};
    u8 _effect_attack[effectKindCount] = {};
    u8 _effect_fade[effectKindCount] = {};
    u8 _ff_axes[AxisCount] = {};
    u8 _ff_supported = 0;
};

// The DirectInput effect behind a ForceFeedbackEffect: its DirectInput parameters, and the groups of them
// (DIEP_ flags) changed since the last download, which are what download sends.
class ForceFeedbackDeviceDI7::EffectDI7 final : public ForceFeedbackEffect {
public:
    enum ParamsKind : i32 { paramsConstant = 0, paramsRamp, paramsPeriodic, paramsNone };

    explicit EffectDI7(ForceFeedbackDeviceDI7* owner);
    ~EffectDI7() override;
    EffectDI7(const EffectDI7&) = delete;
    EffectDI7& operator=(const EffectDI7&) = delete;

    bool download() override;
    bool unload() override;
    bool start(unsigned iterations) override;
    bool stop() override;
    bool set_duration(int ms) override;
    bool set_gain(f32 gain) override;
    bool set_envelope(const Envelope& envelope) override;
    bool set_direction(const Vector3& direction) override;
    bool set_magnitude(f32 start, f32 end) override;
    bool set_magnitude(f32 magnitude) override;
    bool set_period(int ms) override;

    // Makes the DirectInput effect of the kind with default parameters (full force, one second, a period
    // of one second) and unloads it; the envelope and the pending groups stay. False when the kind is
    // unknown or the device refuses it.
    bool set_type(unsigned kind);

    bool downloaded() const { return _downloaded != 0; }
    ParamsKind params_kind() const { return _params_kind; }
    u32 pending() const { return _pending; }
    // The parameters as DirectInput receives them; lpvTypeSpecificParams points at the kind's block.
    const DIEFFECT& description() const { return _desc; }

private:
    u8 _downloaded = 0;
    ParamsKind _params_kind = paramsNone;
    union {
        DICONSTANTFORCE constant;
        DIRAMPFORCE ramp;
        DIPERIODIC periodic;
    } _params{};
    DIEFFECT _desc{};
    DIENVELOPE _envelope{};
    bool _has_envelope = false;
    u32 _pending = DIEP_NODOWNLOAD;
    IDirectInputEffect* _effect = nullptr;
    ForceFeedbackDeviceDI7* _owner;
    DWORD _axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG _directions[2] = {0, 0};
};
