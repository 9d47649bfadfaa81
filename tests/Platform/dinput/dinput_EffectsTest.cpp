// Effects of the stand-in on the fake haptic backend: what a device with force feedback reports, how effect
// parameters reach the backend in SDL's units, DirectInput's parameter checks, and Download, Unload, Start
// and Stop with their failures. Expected SDL values follow the documented conversions worked by hand: a level
// L at gain G becomes trunc(L * G * 32767 / 10^8), microseconds become whole milliseconds.
#include "Platform/dinput/DInputTestSupport.h"
#include "Platform/dinput/dinput_FakeHaptic.h"

#include <string>

using namespace dinput;

namespace {

using fake_haptic::Entry;

class DInputEffects : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        input = create_input();
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override {
        for (IDirectInputEffect* e : effects)
            e->Release();
        for (IDirectInputDevice7A* d : devices)
            d->Release();
        if (input)
            input->Release();
        fake_haptic::reset();
        DInputFixture::TearDown();
    }

    // A pad with X, Y and Z (and a fake haptic device unless has_haptic is false), made and acquired
    // exclusively.
    IDirectInputDevice7A* pad(const fake_haptic::Device& haptic = {}, bool has_haptic = true, bool acquire = true) {
        script::Pad p;
        p.axes = axis_bit(axisX) | axis_bit(axisY) | axis_bit(axisZ);
        p.buttons = 4;
        p.hats = 1;
        pad_id = script::attach(p);
        EXPECT_NE(pad_id, 0u);
        if (has_haptic) {
            EXPECT_TRUE(fake_haptic::attach(pad_id, haptic));
        }
        IDirectInputDevice7A* d = create_device(input, script::instance(pad_id));
        if (!d)
            return nullptr;
        devices.push_back(d);
        if (acquire)
            configure(d);
        return d;
    }

    // A full description of an effect on X and Y with a periodic, constant or ramp block.
    struct Desc {
        DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
        LONG directions[2] = {1, -1};
        DIENVELOPE envelope{sizeof(DIENVELOPE), 10000, 300000, 2500, 1500};
        DICONSTANTFORCE constant{5000};
        DIRAMPFORCE ramp{-10000, 10000};
        DIPERIODIC periodic{10000, -2500, 9000, 1000000};
        DIEFFECT e{};

        explicit Desc(const GUID& type) {
            e.dwSize = sizeof(DIEFFECT);
            e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
            e.dwDuration = 250000;
            e.dwGain = 10000;
            e.dwTriggerButton = DIEB_NOTRIGGER;
            e.cAxes = 2;
            e.rgdwAxes = axes;
            e.rglDirection = directions;
            e.lpEnvelope = &envelope;
            if (type == GUID_ConstantForce) {
                e.cbTypeSpecificParams = sizeof(constant);
                e.lpvTypeSpecificParams = &constant;
            } else if (type == GUID_RampForce) {
                e.cbTypeSpecificParams = sizeof(ramp);
                e.lpvTypeSpecificParams = &ramp;
            } else {
                e.cbTypeSpecificParams = sizeof(periodic);
                e.lpvTypeSpecificParams = &periodic;
            }
            e.dwStartDelay = 1500;
        }
    };

    IDirectInputEffect* effect(IDirectInputDevice7A* d, const GUID& type, const DIEFFECT* e, HRESULT expected = DI_OK) {
        IDirectInputEffect* out = reinterpret_cast<IDirectInputEffect*>(1);
        EXPECT_EQ(d->CreateEffect(type, e, &out, nullptr), expected);
        if (out)
            effects.push_back(out);
        return out;
    }

    static std::vector<Entry> entries() {
        const Entry* log = nullptr;
        const u32 n = fake_haptic::log(&log);
        return std::vector<Entry>(log, log + n);
    }
    static std::vector<fake_haptic::Op> ops() {
        std::vector<fake_haptic::Op> out;
        for (const Entry& e : entries())
            out.push_back(e.op);
        return out;
    }

    IDirectInput7A* input = nullptr;
    u32 pad_id = 0;
    std::vector<IDirectInputDevice7A*> devices;
    std::vector<IDirectInputEffect*> effects;
};

BOOL fx_collect_effect(const DIEFFECTINFOA* info, void* ref) {
    static_cast<std::vector<DIEFFECTINFOA>*>(ref)->push_back(*info);
    return DIENUM_CONTINUE;
}

BOOL fx_collect_object(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(ref)->push_back(*object);
    return DIENUM_CONTINUE;
}

const GUID* const FxTypes[] = {&GUID_ConstantForce, &GUID_RampForce,  &GUID_Square,      &GUID_Sine,
                               &GUID_Triangle,      &GUID_SawtoothUp, &GUID_SawtoothDown};

TEST_F(DInputEffects, AHapticPadReportsForceFeedbackItsEffectsAndActuators) {
    IDirectInputDevice7A* d = pad();
    ASSERT_NE(d, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & (DIDC_ATTACHED | DIDC_FORCEFEEDBACK | DIDC_FFATTACK | DIDC_FFFADE),
              DIDC_ATTACHED | DIDC_FORCEFEEDBACK | DIDC_FFATTACK | DIDC_FFFADE);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwButtons, 4u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    caps.dwSize = 40;
    EXPECT_EQ(d->GetCapabilities(&caps), DIERR_INVALIDPARAM);

    std::vector<DIEFFECTINFOA> found;
    ASSERT_EQ(d->EnumEffects(fx_collect_effect, &found, DIEFT_ALL), DI_OK);
    ASSERT_EQ(found.size(), 7u);
    const DWORD types[] = {DIEFT_CONSTANTFORCE, DIEFT_RAMPFORCE, DIEFT_PERIODIC, DIEFT_PERIODIC,
                           DIEFT_PERIODIC,      DIEFT_PERIODIC,  DIEFT_PERIODIC};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_TRUE(found[i].guid == *FxTypes[i]) << i;
        EXPECT_EQ(DIEFT_GETTYPE(found[i].dwEffType), types[i]) << i;
        EXPECT_EQ(found[i].dwEffType & (DIEFT_FFATTACK | DIEFT_FFFADE), DIEFT_FFATTACK | DIEFT_FFFADE) << i;
    }
    found.clear();
    ASSERT_EQ(d->EnumEffects(fx_collect_effect, &found, DIEFT_PERIODIC), DI_OK);
    EXPECT_EQ(found.size(), 5u);
    EXPECT_EQ(d->EnumEffects(nullptr, nullptr, DIEFT_ALL), DIERR_INVALIDPARAM);

    std::vector<DIDEVICEOBJECTINSTANCEA> axes;
    ASSERT_EQ(d->EnumObjects(fx_collect_object, &axes, DIDFT_AXIS), DI_OK);
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_TRUE(axes[0].dwFlags & DIDOI_FFACTUATOR);
    EXPECT_TRUE(axes[0].dwType & DIDFT_FFACTUATOR);
    EXPECT_TRUE(axes[1].dwFlags & DIDOI_FFACTUATOR);
    EXPECT_FALSE(axes[2].dwFlags & DIDOI_FFACTUATOR); // Z: the haptic device has two axes
    EXPECT_FALSE(axes[2].dwType & DIDFT_FFACTUATOR);
}

TEST_F(DInputEffects, WhatAPadPlaysFollowsItsHapticDevice) {
    struct Case {
        fake_haptic::Device haptic;
        bool has_haptic;
        u32 listed;
        u32 actuators;
    };
    const Case cases[] = {
        {{}, false, 0, 0},
        {{fake_haptic::wave_bit(detail::waveConstant) | fake_haptic::wave_bit(detail::waveSine), 1}, true, 2, 1},
        {{(1u << detail::waveCount) - 1, 3}, true, 7, 3},
    };
    for (const Case& c : cases) {
        IDirectInputDevice7A* d = pad(c.haptic, c.has_haptic);
        ASSERT_NE(d, nullptr);
        DIDEVCAPS caps{};
        caps.dwSize = sizeof(caps);
        ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
        EXPECT_EQ((caps.dwFlags & DIDC_FORCEFEEDBACK) != 0, c.has_haptic);
        std::vector<DIEFFECTINFOA> found;
        ASSERT_EQ(d->EnumEffects(fx_collect_effect, &found, DIEFT_ALL), DI_OK);
        EXPECT_EQ(found.size(), c.listed);
        std::vector<DIDEVICEOBJECTINSTANCEA> axes;
        ASSERT_EQ(d->EnumObjects(fx_collect_object, &axes, DIDFT_AXIS), DI_OK);
        u32 actuators = 0;
        for (const DIDEVICEOBJECTINSTANCEA& a : axes)
            actuators += (a.dwFlags & DIDOI_FFACTUATOR) ? 1 : 0;
        EXPECT_EQ(actuators, c.actuators);
        // Every type the device does not play is refused.
        for (const GUID* type : FxTypes) {
            bool listed = false;
            for (const DIEFFECTINFOA& f : found)
                listed = listed || f.guid == *type;
            Desc desc(*type);
            desc.e.cAxes = c.actuators < 2 ? 1 : 2;
            IDirectInputEffect* e = effect(d, *type, &desc.e, listed ? DI_OK : DIERR_DEVICENOTREG);
            EXPECT_EQ(e != nullptr, listed);
        }
    }
}

TEST_F(DInputEffects, ParametersReachTheBackendInSdlUnits) {
    IDirectInputDevice7A* d = pad();
    ASSERT_NE(d, nullptr);
    // Constant 5000 at gain 10000: 16383; envelope 10000 -> 32767, 2500 -> 8191; 300000 us -> 300 ms.
    Desc constant(GUID_ConstantForce);
    ASSERT_NE(effect(d, GUID_ConstantForce, &constant.e), nullptr);
    // Periodic at gain 5000, infinite, axes named Y first: magnitude 10000 -> 16383, offset -2500 -> -4095.
    Desc sine(GUID_Sine);
    sine.e.dwGain = 5000;
    sine.e.dwDuration = INFINITE;
    sine.axes[0] = DIJOFS_Y;
    sine.axes[1] = DIJOFS_X;
    sine.directions[0] = 7;
    sine.directions[1] = 3;
    sine.e.lpEnvelope = nullptr;
    ASSERT_NE(effect(d, GUID_Sine, &sine.e), nullptr);
    // Ramp -10000 to 10000 at gain 9999: -32763 and 32763.
    Desc ramp(GUID_RampForce);
    ramp.e.dwGain = 9999;
    ASSERT_NE(effect(d, GUID_RampForce, &ramp.e), nullptr);

    const std::vector<Entry> log = entries();
    ASSERT_EQ(log.size(), 3u);
    for (const Entry& e : log) {
        EXPECT_EQ(e.op, fake_haptic::opNew);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.pad_id, pad_id);
    }
    const detail::HapticEffect& c = log[0].effect;
    EXPECT_EQ(c.wave, detail::waveConstant);
    EXPECT_EQ(c.level, 16383);
    EXPECT_EQ(c.length, 250u);
    EXPECT_EQ(c.delay, 1);
    EXPECT_EQ(c.direction[0], 1);
    EXPECT_EQ(c.direction[1], -1);
    EXPECT_EQ(c.attack_level, 32767);
    EXPECT_EQ(c.attack_length, 300);
    EXPECT_EQ(c.fade_level, 8191);
    EXPECT_EQ(c.fade_length, 1);
    const detail::HapticEffect& s = log[1].effect;
    EXPECT_EQ(s.wave, detail::waveSine);
    EXPECT_EQ(s.length, detail::HapticInfinity);
    EXPECT_EQ(s.magnitude, 16383);
    EXPECT_EQ(s.offset, -4095);
    EXPECT_EQ(s.phase, 9000);
    EXPECT_EQ(s.period, 1000);
    EXPECT_EQ(s.direction[0], 3); // X
    EXPECT_EQ(s.direction[1], 7); // Y
    EXPECT_EQ(s.attack_level, 0);
    EXPECT_EQ(s.fade_length, 0);
    const detail::HapticEffect& r = log[2].effect;
    EXPECT_EQ(r.wave, detail::waveRamp);
    EXPECT_EQ(r.start, -32763);
    EXPECT_EQ(r.end, 32763);
}

TEST_F(DInputEffects, ParametersOutOfRangeAreRefusedAndChangeNothing) {
    IDirectInputDevice7A* d = pad();
    ASSERT_NE(d, nullptr);
    Desc good(GUID_Sine);
    IDirectInputEffect* e = effect(d, GUID_Sine, &good.e);
    ASSERT_NE(e, nullptr);
    struct Case {
        const char* what;
        void (*spoil)(Desc&);
        DWORD flags;
        HRESULT expected;
    };
    const Case cases[] = {
        {"gain 10001", [](Desc& x) { x.e.dwGain = 10001; }, DIEP_GAIN, DIERR_INVALIDPARAM},
        {"attack level 20000", [](Desc& x) { x.envelope.dwAttackLevel = 20000; }, DIEP_ENVELOPE, DIERR_INVALIDPARAM},
        {"fade level 10001", [](Desc& x) { x.envelope.dwFadeLevel = 10001; }, DIEP_ENVELOPE, DIERR_INVALIDPARAM},
        {"envelope size", [](Desc& x) { x.envelope.dwSize = 16; }, DIEP_ENVELOPE, DIERR_INVALIDPARAM},
        {"magnitude 10001", [](Desc& x) { x.periodic.dwMagnitude = 10001; }, DIEP_TYPESPECIFICPARAMS,
         DIERR_INVALIDPARAM},
        {"offset -10001", [](Desc& x) { x.periodic.lOffset = -10001; }, DIEP_TYPESPECIFICPARAMS, DIERR_INVALIDPARAM},
        {"phase 36000", [](Desc& x) { x.periodic.dwPhase = 36000; }, DIEP_TYPESPECIFICPARAMS, DIERR_INVALIDPARAM},
        {"block size", [](Desc& x) { x.e.cbTypeSpecificParams = sizeof(DICONSTANTFORCE); }, DIEP_TYPESPECIFICPARAMS,
         DIERR_INVALIDPARAM},
        {"three axes", [](Desc& x) { x.e.cAxes = 3; }, DIEP_AXES, DIERR_INVALIDPARAM},
        {"Z is no actuator", [](Desc& x) { x.axes[1] = DIJOFS_Z; }, DIEP_AXES, DIERR_INVALIDPARAM},
        {"X twice", [](Desc& x) { x.axes[1] = DIJOFS_X; }, DIEP_AXES, DIERR_INVALIDPARAM},
        {"polar", [](Desc& x) { x.e.dwFlags = DIEFF_POLAR | DIEFF_OBJECTOFFSETS; }, DIEP_DIRECTION, DIERR_UNSUPPORTED},
        {"no direction", [](Desc& x) { x.e.rglDirection = nullptr; }, DIEP_DIRECTION, DIERR_INVALIDPARAM},
        {"a trigger", [](Desc& x) { x.e.dwTriggerButton = DIJOFS_BUTTON(0); }, DIEP_TRIGGERBUTTON, DIERR_INVALIDPARAM},
        {"record size", [](Desc& x) { x.e.dwSize = 56; }, DIEP_GAIN, DIERR_INVALIDPARAM},
        {"unknown flag", [](Desc&) {}, 0x00100000, DIERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        Desc bad(GUID_Sine);
        bad.e.dwGain = 5000; // a change, if anything were taken
        c.spoil(bad);
        EXPECT_EQ(e->SetParameters(&bad.e, c.flags | DIEP_GAIN | DIEP_NODOWNLOAD), c.expected) << c.what;
    }
    // The effect still holds its first parameters: nothing is sent again.
    fake_haptic::clear_log();
    EXPECT_EQ(e->Download(), DI_NOEFFECT);
    EXPECT_TRUE(entries().empty());
    // A refused CreateEffect makes no effect.
    Desc bad(GUID_Sine);
    bad.envelope.dwAttackLevel = 20000;
    EXPECT_EQ(effect(d, GUID_Sine, &bad.e, DIERR_INVALIDPARAM), nullptr);
    EXPECT_EQ(fake_haptic::live_effects(pad_id), 1u);
}

TEST_F(DInputEffects, DownloadUnloadStartAndStopDriveTheBackend) {
    IDirectInputDevice7A* d = pad(fake_haptic::Device{}, true, false);
    ASSERT_NE(d, nullptr);
    Desc desc(GUID_Triangle);
    // Not acquired: the effect is made but not downloaded.
    IDirectInputEffect* e = effect(d, GUID_Triangle, &desc.e);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(e->Download(), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(e->Start(1, DIES_NODOWNLOAD), DIERR_NOTEXCLUSIVEACQUIRED);
    EXPECT_EQ(e->SetParameters(&desc.e, DIEP_GAIN), DI_DOWNLOADSKIPPED);
    // A shared acquisition is not enough.
    ASSERT_EQ(d->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(d->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(e->Download(), DIERR_NOTEXCLUSIVEACQUIRED);
    ASSERT_EQ(d->Unacquire(), DI_OK);
    configure(d);

    EXPECT_EQ(e->Start(1, DIES_NODOWNLOAD), DIERR_NOTDOWNLOADED);
    EXPECT_EQ(e->Download(), DI_OK);
    EXPECT_EQ(e->Download(), DI_NOEFFECT);
    desc.e.dwDuration = 2000000;
    EXPECT_EQ(e->SetParameters(&desc.e, DIEP_DURATION | DIEP_NODOWNLOAD), DI_OK);
    EXPECT_EQ(e->Download(), DI_OK);
    EXPECT_EQ(e->Start(3, DIES_NODOWNLOAD), DI_OK);
    EXPECT_EQ(e->Start(INFINITE, DIES_NODOWNLOAD), DI_OK);
    EXPECT_EQ(e->Start(0, DIES_NODOWNLOAD), DIERR_INVALIDPARAM);
    EXPECT_EQ(e->Stop(), DI_OK);
    EXPECT_EQ(e->Unload(), DI_OK);
    EXPECT_EQ(fake_haptic::live_effects(pad_id), 0u);
    EXPECT_EQ(e->Start(1, DIES_NODOWNLOAD), DIERR_NOTDOWNLOADED);
    // Without DIES_NODOWNLOAD Start downloads first; SetParameters with DIEP_START also starts.
    EXPECT_EQ(e->Start(1, 0), DI_OK);
    EXPECT_EQ(e->SetParameters(&desc.e, DIEP_GAIN | DIEP_START), DI_OK);

    using fake_haptic::Op;
    const std::vector<Op> want = {fake_haptic::opNew,    fake_haptic::opUpdate,  fake_haptic::opRun, fake_haptic::opRun,
                                  fake_haptic::opStop,   fake_haptic::opDestroy, fake_haptic::opNew, fake_haptic::opRun,
                                  fake_haptic::opUpdate, fake_haptic::opRun};
    EXPECT_EQ(ops(), want);
    const std::vector<Entry> log = entries();
    ASSERT_EQ(log.size(), want.size());
    EXPECT_EQ(log[0].effect.length, 250u);
    EXPECT_EQ(log[1].effect.length, 2000u);
    EXPECT_EQ(log[2].iterations, 3u);
    EXPECT_EQ(log[3].iterations, detail::HapticInfinity);
    EXPECT_EQ(log[7].iterations, 1u);
}

TEST_F(DInputEffects, BackendFailuresBecomeDirectInputResults) {
    IDirectInputDevice7A* d = pad();
    ASSERT_NE(d, nullptr);
    Desc desc(GUID_ConstantForce);
    fake_haptic::fail(fake_haptic::opNew);
    EXPECT_EQ(effect(d, GUID_ConstantForce, &desc.e, DIERR_DEVICEFULL), nullptr);
    IDirectInputEffect* e = effect(d, GUID_ConstantForce, &desc.e);
    ASSERT_NE(e, nullptr);
    fake_haptic::fail(fake_haptic::opUpdate);
    EXPECT_EQ(e->SetParameters(&desc.e, DIEP_GAIN), DIERR_GENERIC);
    EXPECT_EQ(e->Download(), DI_OK); // still pending, sent now
    fake_haptic::fail(fake_haptic::opRun);
    EXPECT_EQ(e->Start(1, DIES_NODOWNLOAD), DIERR_GENERIC);
    fake_haptic::fail(fake_haptic::opStop);
    EXPECT_EQ(e->Stop(), DIERR_GENERIC);
    // Injected results come first and are recorded.
    ASSERT_TRUE(script::inject(pad_id, methodDownload, DIERR_INPUTLOST));
    EXPECT_EQ(e->Download(), DIERR_INPUTLOST);
    EXPECT_EQ(script::call_count(pad_id, methodDownload), 2u);
    EXPECT_EQ(script::call_count(pad_id, methodCreateEffect), 2u);
}

TEST_F(DInputEffects, AnEffectKeepsItsDeviceAndIncompleteEffectsAreNotDownloaded) {
    IDirectInputDevice7A* d = pad();
    ASSERT_NE(d, nullptr);
    IDirectInputEffect* bare = effect(d, GUID_Sine, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->Download(), DIERR_INCOMPLETEEFFECT);
    Desc desc(GUID_Sine);
    IDirectInputEffect* e = effect(d, GUID_Sine, &desc.e);
    ASSERT_NE(e, nullptr);
    void* again = nullptr;
    EXPECT_EQ(e->QueryInterface(IID_IDirectInputEffect, &again), S_OK);
    EXPECT_EQ(e->Release(), 1u);
    // The device lives while its effects do.
    devices.clear();
    EXPECT_EQ(d->Release(), 2u);
    EXPECT_EQ(e->Start(1, DIES_NODOWNLOAD), DI_OK);
    EXPECT_EQ(fake_haptic::live_effects(pad_id), 1u);
    effects.clear();
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(fake_haptic::live_effects(pad_id), 0u);
    EXPECT_EQ(script::open_devices(pad_id), 1u);
    EXPECT_EQ(bare->Release(), 0u);
    EXPECT_EQ(script::open_devices(pad_id), 0u);
}

} // namespace
