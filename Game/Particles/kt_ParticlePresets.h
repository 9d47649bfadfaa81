// The game's particle presets, one class per effect, each a row of the engine's particle system template with its
// registered name and creation capacity (kt_ParticlePreset.h). Their variants are configuration files under
// "config/particles/" named after the effect and the variant ("config/particles/HitSplash--mid.tc").
#pragma once

#include "Engine/Particles/ps_Classes.h"
#include "Game/Particles/kt_ParticlePreset.h"

namespace ktw1 {

// "ktw1'HitSplash": a burst of particles thrown out in all directions from one point, slowed by the velocity
// damping envelope (a time constant in seconds: each step multiplies the velocity by 1 - dt / value), recoloured
// over their age by the three-point colour envelope (alpha keeps its spawn value) and resized by the scale
// envelope. Variants "default", "mid" and "mid-evil". Nodes under "/particle_system": "omni_emitter",
// "color_envelope_3pt", "lin_velocity_damping_envelope_2pt", "scale_envelope_2pt".
class HitSplashPreset : public ps_Preset<ps::OmniColor3Damping2Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'HitSplash";
};

// "ktw1'Fire": particles thrown out in all directions from the host's position, coloured over their age by the
// three-point colour envelope. Variants "default" and "spawner". Nodes under "/particle_system": "omni_emitter",
// "color_envelope_3pt". The class also serves "ktw1'HoleSpawnLight" and "ktw1'MeleeHit", which behave exactly as
// Fire with their own configurations.
class FirePreset : public ps_Preset<ps::OmniColor3, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'Fire";
};

// "ktw1'FireBall": particles thrown out in all directions, recoloured by the three-point colour envelope, shrunk by
// the scale envelope and turned by the rotation envelope (degrees in the file, radians on the particle) over their
// age, and pulled back towards the system's current position by acceleration_k times their distance, wherever the
// system moves. Variants "breath", "default" and "evil"; the application keeps five systems ready. Nodes under
// "/particle_system": "omni_emitter", "color_envelope_3pt", "scale_envelope_2pt", "rotation_envelope_2pt",
// "attraction_a_effector".
class FireBallPreset : public ps_Preset<ps::OmniColor3Scale2Rotation2Attraction, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'FireBall";
};

// The cone presets shoot beams: each emission picks one direction within cone.angle of the system's Z axis and
// releases its particles one behind the other along it. The axes are taken at activate, start, each load, copy and
// setter and at the end of every emitting step, so a turning system turns its beam one emitting step later.

// "ktw1'FireballShot": a beam of particles recoloured by the three-point colour envelope and shrunk by the scale
// envelope. Variant "default". Nodes under "/particle_system": "cone_emitter", "color_envelope_3pt",
// "scale_envelope_2pt".
class FireballShotPreset : public ps_Preset<ps::ConeColor3Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'FireballShot";
};

// "ktw1'BreathBlow": a beam of particles recoloured by the three-point colour envelope. Variant "default". Nodes
// under "/particle_system": "cone_emitter", "color_envelope_3pt".
class BreathBlowPreset : public ps_Preset<ps::ConeColor3, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'BreathBlow";
};

// "ktw1'FireBreath": a beam of particles recoloured, shrunk and turned over their age (the rotation envelope in
// degrees in the file; it replaces any random rotation of emission). Variant "default". Nodes under
// "/particle_system": "cone_emitter", "color_envelope_3pt", "scale_envelope_2pt", "rotation_envelope_2pt".
class FireBreathPreset : public ps_Preset<ps::ConeColor3Scale2Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'FireBreath";
};

} // namespace ktw1
