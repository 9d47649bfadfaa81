// RepAni: a representation animation. Keyframed channels, loaded once per file name into a process-wide registry
// of 512 entries and shared, drive properties of one visual representation's parts: a channel named
// "<part uid>'<property>" (the uid as the part record stores it, at most its first 11 characters) drives that
// property of the part with that uid. Each player owns a RepAni that binds the shared channels to its
// representation's parts and keeps its own time and evaluation states.
//
// Properties by part type: StaticMesh rotation.x/y/z, position.x/y/z, scale.x/y/z; MultiMesh rotation and
// position; Billboard opacity, width, height, position; SegmentBillboard opacity and position (no effect);
// ParticleSystem opacity and activity; Sound3D and Sound activity. Rotations are degrees. A transform group
// without channels resets to identity or zero whenever the animation applies.
//
// The registry's channel sets live until reset_registry (the process's end); auto_reload replaces a changed
// file's channels in place, so every bound animation sees the new keys. Messages go to "game3d.RepAni". Main
// thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"
#include "Engine/Animation/ani_ChannelSet.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

class DynamicBillboard;

namespace game3d {

// The interface every representation animation is held by.
class RepAniBase {
public:
    virtual ~RepAniBase() = default;
};

class RepAni : public RepAniBase {
public:
    static constexpr const char* Channel = "game3d.RepAni";
    static constexpr u32 RegistrySize = 512;
    static constexpr u32 MaxTargets = 16;
    static constexpr u32 MaxBindings = 8;
    // How long an "activity" of 0 fades its part out, in seconds.
    static constexpr f32 ActivityFade = 0.15f;

    enum Property : u8 {
        propRotationX,
        propRotationY,
        propRotationZ,
        propPositionX,
        propPositionY,
        propPositionZ,
        propScaleX,
        propScaleY,
        propScaleZ,
        propOpacity,
        propWidth,
        propHeight,
        propActivity,
        propCount
    };
    struct Binding {
        u32 channel = 0;
        u32 property_hash = 0;
        u8 property = 0;
    };
    // What every frame reads comes first.
    struct Target {
        u32 uid_hash = 0;
        u32 part = 0;         // the first part of the uid when bound, valid while the representation's generation holds
        u32 last_channel = 0; // the largest channel index bound
        u32 mask = 0;         // the bound properties' bits
        u32 channel_of[13];   // each bound property's channel (the bindings by property)
        char uid[12] = {};
        u32 binding_count = 0;
        Binding bindings[MaxBindings];
    };

    RepAni() = default;
    ~RepAni() override = default;
    RepAni(const RepAni&) = delete;
    RepAni& operator=(const RepAni&) = delete;

    // The registry's channel set of the file, loaded through the package file system on first use. Null, silently,
    // for a file that cannot be opened or parsed; null with "failed to construct animation from \"%s\"\n" for a
    // file without valid "/channel_set" channels, and with an error naming the file when the registry is full.
    static ani2::ChannelSet* load(const char* name);
    static ani2::ChannelSet* find(const char* name) { return load(name); }
    // Once a second of dt (seconds) while Core's auto-reload is on: every registered file whose write time has
    // grown is reloaded in place. A file that no longer loads keeps its old channels.
    static void auto_reload(f32 dt);
    // How many files the registry holds.
    static u32 registry_count();
    // Destroys every registered set and empties the registry and the reload countdown; no animation may be bound.
    static void reset_registry();

    // Takes the named animation and binds its channels to the representation's parts (at most 16 parts with
    // bindings, 8 properties each). False, unbound, when the animation cannot be had.
    bool bind(const char* name, VisualRepresentation& rep);
    void set_looping(bool on) { _looping = on; }
    // From time 0, applied at once. Nothing while unbound.
    void start(VisualRepresentation& rep);
    // Advances by dt seconds and applies. A looping animation wraps into [0, duration]; one of no duration
    // stays at 0. Nothing while unbound.
    void update(f32 dt, VisualRepresentation& rep);

    bool is_bound() const { return _set != nullptr; }
    const ani2::ChannelSet* channel_set() const { return _set; }
    const ShortName& name() const { return _name; }
    f32 time() const { return _time; }
    f32 duration() const { return _duration; }
    bool looping() const { return _looping; }
    u32 target_count() const { return _target_count; }
    const Target& target(u32 i) const { return _targets[i]; }
    // The property's name ("rotation.x" ... "activity").
    static const char* property_name(u32 property);

private:
    static constexpr u32 TransformMask = 0x1FF; // rotation, position and scale
    static constexpr u32 PositionMask = 0x38;
    // The largest channel index the compact form of a target holds.
    static constexpr u32 MaxCompactChannel = 0xFFFF;
    // What an application reads of a target while the representation keeps its parts, side by side for all
    // targets: the part's object and type as binding found them, the bound properties and their channels.
    struct Applied {
        Node3D* object = nullptr;
        u16 mask = 0;
        u8 type = 0;
        u16 channel_of[propCount] = {};
    };
    void apply(VisualRepresentation& rep);
    static void apply_activity(VisualRepresentation& rep, VisualRepresentation::Part& record, i32 a);
    // A billboard whose bound channels are all present: its properties in one pass.
    template <class T>
    static void apply_billboard(const T& t, DynamicBillboard* bb, const ani2::Channel::State* state_of);

    ShortName _name;
    ani2::ChannelSet* _set = nullptr;
    ani2::ChannelSet::State _states;
    f32 _time = 0.0f;
    f32 _duration = 0.0f;
    bool _looping = false;
    u32 _target_count = 0;
    u32 _generation = 0; // the bound representation's
    // The largest channel index of any binding; whether every one fits the compact form.
    u32 _last_channel = 0;
    bool _compact = false;
    Applied _applied[MaxTargets];
    Target _targets[MaxTargets];
};

} // namespace game3d
