// The force-feedback device and its effects on scripted pads with fake haptic devices: what initialisation
// learns and its failures, the kinds create_effect refuses, the setters' values in DirectInput's units
// (fraction x 10000 truncated, milliseconds x 1000), the groups download sends, and the failures of each
// step with their messages. Values at the haptic backend are SDL's: a level L at full gain is
// trunc(L * 32767 / 10000), microseconds become whole milliseconds.
#include "Driver/input/input_ForceFeedbackDeviceDI7.h"

#include "Core/app/Core.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/DInputTestSupport.h"
#include "Platform/dinput/dinput_FakeHaptic.h"

#include "TestSupport.h"

#include <memory>
#include <string>
#include <tuple>

using namespace dinput;

namespace {

using Effect = ForceFeedbackDeviceDI7::EffectDI7;

bool ff_logged(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

std::string ff_text(HRESULT code) {
    return InputDX7::error_text(code);
}

class ForceFeedbackTest : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
    }
    void TearDown() override {
        effects.clear();
        device.uninitialize();
        for (IDirectInputDevice7A* d : made)
            d->Release();
        InputDX7::destroy();
        Core::Instance()->set_window(nullptr, 0);
        fake_haptic::reset();
        DInputFixture::TearDown();
    }

    // A pad with X, Y and Z, with a fake haptic device unless told otherwise; its DirectInput device.
    IDirectInputDevice7A* make(const fake_haptic::Device& haptic = {}, bool has_haptic = true) {
        script::Pad pad;
        pad.axes = axis_bit(axisX) | axis_bit(axisY) | axis_bit(axisZ);
        id = script::attach(pad);
        EXPECT_NE(id, 0u);
        if (has_haptic) {
            EXPECT_TRUE(fake_haptic::attach(id, haptic));
        }
        IDirectInputDevice7A* d = create_device(InputDX7::object(), script::instance(id));
        if (d)
            made.push_back(d);
        return d;
    }

    // An initialised device with force feedback and a new effect of the kind.
    Effect* ready(unsigned kind) {
        if (!device.device_held()) {
            EXPECT_TRUE(device.initialize(make()));
        }
        ForceFeedbackEffect* e = device.create_effect(kind);
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        effects.emplace_back(e);
        return static_cast<Effect*>(e);
    }

    // The recorded calls of one method on the pad's devices, oldest first.
    std::vector<script::Call> calls_of(Method method) const {
        const script::Call* calls = nullptr;
        const u32 n = script::calls(id, &calls);
        std::vector<script::Call> out;
        for (u32 i = 0; i < n; ++i)
            if (calls[i].method == method)
                out.push_back(calls[i]);
        return out;
    }

    std::vector<fake_haptic::Entry> backend() const {
        const fake_haptic::Entry* log = nullptr;
        const u32 n = fake_haptic::log(&log);
        return std::vector<fake_haptic::Entry>(log, log + n);
    }

    struct Device : ForceFeedbackDeviceDI7 {
        bool device_held() {
            test::AssertRecorder quiet;
            return device() != nullptr;
        }
    };

    test::LogSession log;
    Device device;
    u32 id = 0;
    std::vector<IDirectInputDevice7A*> made;
    std::vector<std::unique_ptr<ForceFeedbackEffect>> effects;
};

TEST_F(ForceFeedbackTest, InitializeLearnsTheEffectsEnvelopesAndActuators) {
    fake_haptic::Device haptic;
    haptic.waves = (1u << detail::waveCount) - 1 - fake_haptic::wave_bit(detail::waveSquare);
    ASSERT_TRUE(device.initialize(make(haptic)));
    EXPECT_TRUE(device.ff_supported());
    for (unsigned k = 0; k < ForceFeedbackDeviceDI7::effectKindCount; ++k) {
        const bool plays = k != ForceFeedbackDeviceDI7::effectSquare;
        EXPECT_EQ(device.effect_supported(k), plays) << k;
        EXPECT_EQ(device.effect_attack(k), plays) << k;
        EXPECT_EQ(device.effect_fade(k), plays) << k;
    }
    const bool axes[DeviceDI7::AxisCount] = {true, true, false, false, false, false};
    for (unsigned a = 0; a < DeviceDI7::AxisCount; ++a)
        EXPECT_EQ(device.ff_axis(a), axes[a]) << a;
    log.clear();
    EXPECT_EQ(device.create_effect(ForceFeedbackDeviceDI7::effectSquare), nullptr);
    EXPECT_TRUE(ff_logged(log.lines(), "error|ForceFeedbackDeviceDI7|Unsupported effect (Square)\n"));
}

TEST_F(ForceFeedbackTest, UnknownKindsAndDevicesWithoutForceFeedbackGiveNoEffect) {
    ASSERT_TRUE(device.initialize(make()));
    for (unsigned kind : {7u, 8u, 1000u}) {
        log.clear();
        EXPECT_EQ(device.create_effect(kind), nullptr);
        EXPECT_TRUE(ff_logged(log.lines(), "error|ForceFeedbackDeviceDI7|Unsupported effect (Unknown)\n"));
    }
    log.clear();
    ASSERT_TRUE(device.initialize(make({}, false)));
    EXPECT_TRUE(ff_logged(log.lines(), "warning|ForceFeedbackDeviceDI7|Device do not support Force Feedback\n"));
    EXPECT_FALSE(device.ff_supported());
    for (unsigned kind = 0; kind < ForceFeedbackDeviceDI7::effectKindCount; ++kind) {
        log.clear();
        EXPECT_EQ(device.create_effect(kind), nullptr);
        EXPECT_TRUE(ff_logged(log.lines(), std::string("error|ForceFeedbackDeviceDI7|Unsupported effect (") +
                                               ForceFeedbackDeviceDI7::kind_text(kind) + ")\n"));
    }
    EXPECT_EQ(calls_of(methodCreateEffect).size(), 0u);
}

TEST_F(ForceFeedbackTest, InitializeFailsOnEachFailedQuery) {
    // The device layer enumerates the axes once before the capabilities are read.
    const std::tuple<Method, u32, const char*> failing[] = {
        {methodGetCapabilities, 0, "error|ForceFeedbackDeviceDI7|FAILED to get device capabilities:\n"},
        {methodEnumEffects, 0, "error|ForceFeedbackDeviceDI7|FAILED to enumerate supported effects:\n"},
        {methodEnumObjects, 1, "error|ForceFeedbackDeviceDI7|FAILED to enumerate supported effects:\n"},
    };
    ASSERT_TRUE(device.initialize(make()));
    for (const auto& [method, after, line] : failing) {
        IDirectInputDevice7A* d = make();
        ASSERT_TRUE(script::inject(id, method, DIERR_INPUTLOST, 1, after));
        log.clear();
        EXPECT_FALSE(device.initialize(d)) << method_name(method);
        EXPECT_TRUE(ff_logged(log.lines(), line + ff_text(DIERR_INPUTLOST) + "\n")) << method_name(method);
        EXPECT_FALSE(device.ff_supported());
        EXPECT_EQ(script::open_devices(id), 1u); // given back: only the test's reference
    }
    EXPECT_FALSE(device.initialize(nullptr));
}

TEST_F(ForceFeedbackTest, ANewEffectIsMadeWithDefaultsAndUnloaded) {
    Effect* e = ready(ForceFeedbackDeviceDI7::effectSine);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->downloaded());
    EXPECT_EQ(e->pending(), DIEP_NODOWNLOAD);
    EXPECT_EQ(e->params_kind(), Effect::paramsPeriodic);
    const DIEFFECT& d = e->description();
    EXPECT_EQ(d.dwFlags, DWORD(0x12));
    EXPECT_EQ(d.dwDuration, 1000000u);
    EXPECT_EQ(d.dwGain, 10000u);
    EXPECT_EQ(d.dwTriggerButton, 0xFFFFFFFFu);
    ASSERT_EQ(d.cAxes, 2u);
    EXPECT_EQ(d.rgdwAxes[0], 0u);
    EXPECT_EQ(d.rgdwAxes[1], 4u);
    EXPECT_EQ(d.lpEnvelope, nullptr);
    ASSERT_EQ(d.cbTypeSpecificParams, 16u);
    const DIPERIODIC& p = *static_cast<const DIPERIODIC*>(d.lpvTypeSpecificParams);
    EXPECT_EQ(p.dwMagnitude, 10000u);
    EXPECT_EQ(p.dwPeriod, 1000000u);
    // Created on the device (and downloaded there, as the device is acquired), then unloaded.
    const std::vector<fake_haptic::Entry> b = backend();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].op, fake_haptic::opNew);
    EXPECT_EQ(b[0].effect.magnitude, 32767);
    EXPECT_EQ(b[0].effect.period, 1000);
    EXPECT_EQ(b[0].effect.length, 1000u);
    EXPECT_EQ(b[1].op, fake_haptic::opDestroy);
    EXPECT_EQ(fake_haptic::live_effects(id), 0u);
}

TEST_F(ForceFeedbackTest, TheSettersStoreDirectInputsValues) {
    Effect* constant = ready(ForceFeedbackDeviceDI7::effectConstForce);
    Effect* periodic = ready(ForceFeedbackDeviceDI7::effectTriangle);
    Effect* ramp = ready(ForceFeedbackDeviceDI7::effectRampForce);
    ASSERT_TRUE(constant && periodic && ramp);

    struct Gain {
        f32 gain;
        DWORD stored;
    };
    const Gain gains[] = {{1.5f, 10000}, {-2.0f, 0}, {0.5f, 5000}, {-0.0005f, 0}, {1.0005f, 10000}, {0.00019f, 1}};
    for (const Gain& g : gains) {
        EXPECT_TRUE(constant->set_gain(g.gain));
        EXPECT_EQ(constant->description().dwGain, g.stored) << g.gain;
    }

    const auto level = [](Effect* e) {
        return static_cast<const DICONSTANTFORCE*>(e->description().lpvTypeSpecificParams)->lMagnitude;
    };
    const auto wave = [](Effect* e) { return static_cast<const DIPERIODIC*>(e->description().lpvTypeSpecificParams); };
    const auto slope = [](Effect* e) {
        return static_cast<const DIRAMPFORCE*>(e->description().lpvTypeSpecificParams);
    };
    struct Magnitude {
        f32 value;
        LONG constant;
        DWORD periodic;
    };
    const Magnitude magnitudes[] = {
        {0.5f, 5000, 5000}, {-0.5f, -5000, 0}, {2.0f, 10000, 10000}, {-1.0005f, -10000, 0}, {-0.0005f, -5, 0}};
    for (const Magnitude& m : magnitudes) {
        EXPECT_TRUE(constant->set_magnitude(m.value));
        EXPECT_TRUE(periodic->set_magnitude(m.value));
        EXPECT_EQ(level(constant), m.constant) << m.value;
        EXPECT_EQ(wave(periodic)->dwMagnitude, m.periodic) << m.value;
    }
    EXPECT_TRUE(ramp->set_magnitude(-0.5f, 1.5f));
    EXPECT_EQ(slope(ramp)->lStart, -5000);
    EXPECT_EQ(slope(ramp)->lEnd, 10000);

    log.clear();
    EXPECT_FALSE(periodic->set_magnitude(0.1f, 0.2f));
    EXPECT_FALSE(constant->set_magnitude(0.1f, 0.2f));
    EXPECT_FALSE(ramp->set_period(100));
    EXPECT_FALSE(constant->set_period(100));
    EXPECT_FALSE(ramp->set_magnitude(0.3f));
    const std::string ch = "warning|ForceFeedbackDeviceDI7::EffectDI7|";
    EXPECT_TRUE(ff_logged(log.lines(), ch + "set_magnitude(float, float) can be used only for ramp effects\n"));
    EXPECT_TRUE(ff_logged(log.lines(), ch + "set_period(int) can be used only for periodic effects\n"));
    EXPECT_TRUE(
        ff_logged(log.lines(), ch + "set_magnitude(float) can be used only for periodic and constant effects\n"));
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(slope(ramp)->lStart, -5000); // unchanged by the refused call

    EXPECT_TRUE(periodic->set_period(250));
    EXPECT_EQ(wave(periodic)->dwPeriod, 250000u);
    EXPECT_TRUE(constant->set_duration(250));
    EXPECT_EQ(constant->description().dwDuration, 250000u);
    EXPECT_TRUE(constant->set_duration(-5));
    EXPECT_EQ(constant->description().dwDuration, 0u);

    const LONG* dirs = constant->description().rglDirection;
    EXPECT_TRUE(constant->set_direction(Vector3(1, 0, 0)));
    EXPECT_EQ(dirs[0], -1);
    EXPECT_EQ(dirs[1], 0);
    EXPECT_TRUE(constant->set_direction(Vector3(0.5f, 0, 0.5f)));
    EXPECT_EQ(dirs[0], 0);
    EXPECT_EQ(dirs[1], 0);
    EXPECT_TRUE(constant->set_direction(Vector3(-300.7f, 5, 20.2f)));
    EXPECT_EQ(dirs[0], 300);
    EXPECT_EQ(dirs[1], 20);

    EXPECT_TRUE(constant->set_envelope({0.25f, 100, 0.75f, 200}));
    const DIENVELOPE* env = constant->description().lpEnvelope;
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->dwSize, 20u);
    EXPECT_EQ(env->dwAttackLevel, 2500u);
    EXPECT_EQ(env->dwAttackTime, 100000u);
    EXPECT_EQ(env->dwFadeLevel, 7500u);
    EXPECT_EQ(env->dwFadeTime, 200000u);
    EXPECT_EQ(constant->pending(),
              DIEP_NODOWNLOAD | DIEP_GAIN | DIEP_TYPESPECIFICPARAMS | DIEP_DURATION | DIEP_DIRECTION | DIEP_ENVELOPE);
}

TEST_F(ForceFeedbackTest, DownloadSendsOnlyTheChangedGroups) {
    Effect* e = ready(ForceFeedbackDeviceDI7::effectConstForce);
    ASSERT_NE(e, nullptr);
    log.clear();
    EXPECT_FALSE(e->start(1));
    EXPECT_FALSE(e->stop());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error|ForceFeedbackDeviceDI7::EffectDI7|Effect is not bound\n",
                                                     "error|ForceFeedbackDeviceDI7::EffectDI7|Effect is not bound\n"}));
    EXPECT_EQ(calls_of(methodStart).size(), 0u);

    EXPECT_TRUE(e->set_gain(0.5f));
    script::clear_calls(id);
    fake_haptic::clear_log();
    ASSERT_TRUE(e->download());
    EXPECT_TRUE(e->downloaded());
    EXPECT_EQ(e->pending(), DIEP_NODOWNLOAD);
    const script::Call* calls = nullptr;
    const u32 n = script::calls(id, &calls);
    std::vector<Method> order;
    for (u32 i = 0; i < n; ++i)
        if (calls[i].method != methodAcquire)
            order.push_back(calls[i].method);
    EXPECT_EQ(order, (std::vector<Method>{methodSetParameters, methodDownload}));
    EXPECT_EQ(calls_of(methodSetParameters)[0].how, DIEP_GAIN | DIEP_NODOWNLOAD);
    // At the backend: 10000 at gain 5000 is 16383.
    std::vector<fake_haptic::Entry> b = backend();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].op, fake_haptic::opNew);
    EXPECT_EQ(b[0].effect.level, 16383);

    EXPECT_TRUE(e->set_duration(250));
    EXPECT_TRUE(e->set_direction(Vector3(1, 0, 0)));
    ASSERT_TRUE(e->download());
    EXPECT_EQ(calls_of(methodSetParameters).back().how, DIEP_DURATION | DIEP_DIRECTION | DIEP_NODOWNLOAD);
    b = backend();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].op, fake_haptic::opUpdate);
    EXPECT_EQ(b[1].effect.length, 250u);
    EXPECT_EQ(b[1].effect.direction[0], -1);

    EXPECT_TRUE(e->start(3));
    EXPECT_EQ(calls_of(methodStart).back().values[0], 3);
    EXPECT_EQ(calls_of(methodStart).back().how, DIES_NODOWNLOAD);
    EXPECT_TRUE(e->stop());
    EXPECT_TRUE(e->unload());
    EXPECT_FALSE(e->downloaded());
    EXPECT_FALSE(e->start(1));
    b = backend();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[2].op, fake_haptic::opRun);
    EXPECT_EQ(b[2].iterations, 3u);
    EXPECT_EQ(b[3].op, fake_haptic::opStop);
    EXPECT_EQ(b[4].op, fake_haptic::opDestroy);
}

TEST_F(ForceFeedbackTest, FailedStepsKeepWhatTheyShould) {
    Effect* e = ready(ForceFeedbackDeviceDI7::effectSawtoothUp);
    ASSERT_NE(e, nullptr);
    const std::string ch = "|ForceFeedbackDeviceDI7::EffectDI7|";

    // A failed SetParameters keeps the pending groups for the next download.
    EXPECT_TRUE(e->set_gain(0.25f));
    ASSERT_TRUE(script::inject(id, methodSetParameters, DIERR_INPUTLOST));
    log.clear();
    EXPECT_FALSE(e->download());
    EXPECT_TRUE(ff_logged(log.lines(),
                          "warning" + ch + "Couldn`t change effect parameters:" + ff_text(DIERR_INPUTLOST) + "\n"));
    EXPECT_EQ(e->pending(), DIEP_GAIN | DIEP_NODOWNLOAD);
    EXPECT_EQ(calls_of(methodDownload).size(), 0u);
    ASSERT_TRUE(e->download());
    EXPECT_EQ(calls_of(methodSetParameters).back().how, DIEP_GAIN | DIEP_NODOWNLOAD);

    // A failed Download leaves the parameters set: nothing is pending, and the next download sends them.
    EXPECT_TRUE(e->set_period(20));
    ASSERT_TRUE(script::inject(id, methodDownload, DIERR_NOTEXCLUSIVEACQUIRED));
    log.clear();
    EXPECT_FALSE(e->download());
    EXPECT_TRUE(ff_logged(log.lines(),
                          "error" + ch + "Couldn`t download effect:" + ff_text(DIERR_NOTEXCLUSIVEACQUIRED) + "\n"));
    EXPECT_EQ(e->pending(), DIEP_NODOWNLOAD);
    fake_haptic::clear_log();
    ASSERT_TRUE(e->download());
    EXPECT_EQ(calls_of(methodSetParameters).back().how, DIEP_NODOWNLOAD);
    ASSERT_EQ(backend().size(), 1u);
    EXPECT_EQ(backend()[0].effect.period, 20);

    // The failures of Start, Stop and Unload.
    const struct {
        Method method;
        bool (*call)(Effect*);
        const char* text;
    } steps[] = {
        {methodStart, [](Effect* x) { return x->start(1); }, "Couldn`t start effect:"},
        {methodStop, [](Effect* x) { return x->stop(); }, "Couldn`t stop effect:"},
        {methodUnload, [](Effect* x) { return x->unload(); }, "Couldn`t unload effect:"},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(script::inject(id, s.method, DIERR_GENERIC));
        log.clear();
        EXPECT_FALSE(s.call(e)) << method_name(s.method);
        EXPECT_TRUE(ff_logged(log.lines(), "error" + ch + s.text + ff_text(DIERR_GENERIC) + "\n"));
    }
    EXPECT_TRUE(e->downloaded()); // the unload failed

    // An envelope level of 2.0 is refused by the device at download.
    EXPECT_TRUE(e->set_envelope({2.0f, 10, 0.5f, 10}));
    log.clear();
    EXPECT_FALSE(e->download());
    EXPECT_TRUE(ff_logged(log.lines(),
                          "warning" + ch + "Couldn`t change effect parameters:" + ff_text(DIERR_INVALIDPARAM) + "\n"));
    EXPECT_TRUE(e->set_envelope({1.0f, 10, 0.5f, 10}));
    fake_haptic::clear_log();
    ASSERT_TRUE(e->download());
    ASSERT_EQ(backend().size(), 1u);
    EXPECT_EQ(backend()[0].effect.attack_level, 8191); // 10000 at gain 2500
}

TEST_F(ForceFeedbackTest, FailedCreationGivesNoEffect) {
    ASSERT_TRUE(device.initialize(make()));
    const std::string ch = "error|ForceFeedbackDeviceDI7::EffectDI7|";
    ASSERT_TRUE(script::inject(id, methodCreateEffect, DIERR_DEVICEFULL));
    log.clear();
    EXPECT_EQ(device.create_effect(ForceFeedbackDeviceDI7::effectSine), nullptr);
    EXPECT_TRUE(ff_logged(log.lines(), ch + "Couldn`t create effect:" + ff_text(DIERR_DEVICEFULL) + "\n"));

    ASSERT_TRUE(script::inject(id, methodUnload, DIERR_INPUTLOST));
    log.clear();
    EXPECT_EQ(device.create_effect(ForceFeedbackDeviceDI7::effectSine), nullptr);
    EXPECT_TRUE(
        ff_logged(log.lines(), ch + "Couldn`t unload effect after creating:" + ff_text(DIERR_INPUTLOST) + "\n"));
    // The effect that could not be unloaded was released with its object.
    EXPECT_EQ(fake_haptic::live_effects(id), 0u);
    // A device that refuses the effect on the backend.
    fake_haptic::fail(fake_haptic::opNew);
    log.clear();
    EXPECT_EQ(device.create_effect(ForceFeedbackDeviceDI7::effectConstForce), nullptr);
    EXPECT_TRUE(ff_logged(log.lines(), ch + "Couldn`t create effect:" + ff_text(DIERR_DEVICEFULL) + "\n"));
    effects.emplace_back(device.create_effect(ForceFeedbackDeviceDI7::effectConstForce));
    EXPECT_NE(effects.back(), nullptr);
}

} // namespace
