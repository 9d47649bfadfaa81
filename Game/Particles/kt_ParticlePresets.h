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

// "ktw1'CannonShotExplode": the burst of a cannon shot's explosion, thrown from the side of a cylinder standing on
// the system (outwards, or along its axis), recoloured by the three-point colour envelope, slowed by the velocity
// damping envelope and resized by the scale envelope. Variant "default". Nodes under "/particle_system":
// "cylinder_emitter", "color_envelope_3pt", "lin_velocity_damping_envelope_2pt", "scale_envelope_2pt". The emitter
// has no attribute interface: its setters change nothing and answer false.
class CannonShotExplodePreset : public ps_Preset<ps::CylinderColor3Damping2Scale2, 256> {
public:
    static constexpr const char* ClassName = "ktw1'CannonShotExplode";
};

// "ktw1'Env": a level's ambient effect, released from a rectangle in the system's XY plane in one direction per
// emission within the cone around its Z axis, turned by the rotation envelope (degrees in the file) and faded by
// the three-point alpha envelope; red, green and blue keep their spawn values. Variant "leaves"; a level names it
// by its "env_particle_system" key. Nodes under "/particle_system": "area_emitter", "rotation_envelope_2pt",
// "alpha_envelope_3pt". The emitter has no attribute interface: its setters change nothing and answer false.
class EnvPreset : public ps_Preset<ps::AreaRotation2Alpha3, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'Env";
};

// The ground presets collide with a plane: in world space the particle manager's ground height, which the game sets
// before it spawns them and which the systems take at activate and start; in host space the configured
// "ground_y". A particle below the plane is killed (kill_particle) or bounced (x and z times the restitution, y
// reversed and times it), and a named collision_event is announced for it on every step it stays below.

// "ktw1'CannonShotHit": the spray of a cannon shot's hit, a cone of chunks that fall onto the ground, bounce or die
// there, and are resized by the scale envelope, faded by the three-point alpha envelope and turned by the rotation
// envelope (degrees in the file). Variant "default". Nodes under "/particle_system": "cone_emitter",
// "ground_collision_effector", "scale_envelope_2pt", "alpha_envelope_3pt", "rotation_envelope_2pt".
class CannonShotHitPreset : public ps_Preset<ps::ConeGroundScale2Alpha3Rotation2, 64> {
public:
    static constexpr const char* ClassName = "ktw1'CannonShotHit";
};

// "ktw1'FootStepPuff": the puff a footstep raises, a low cone faded by the three-point alpha envelope, held off the
// ground and turned by the three-point rotation envelope (degrees in the file). Variants "dust", "forest-dark" and
// "forest". Nodes under "/particle_system": "cone_emitter", "alpha_envelope_3pt", "ground_collision_effector",
// "rotation_envelope_3pt".
class FootStepPuffPreset : public ps_Preset<ps::ConeAlpha3GroundRotation3, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'FootStepPuff";
};

// "ktw1'CannonShotSmoke": a cannon shot's smoke, thrown out in all directions and resized, faded and recoloured over
// the particles' age by two-point envelopes (the colour envelope's alpha bytes are not used). Variant "default".
// Nodes under "/particle_system": "omni_emitter", "scale_envelope_2pt", "alpha_envelope_2pt", "color_envelope_2pt".
class CannonShotSmokePreset : public ps_Preset<ps::OmniScale2Alpha2Color2, 128> {
public:
    static constexpr const char* ClassName = "ktw1'CannonShotSmoke";
};

// The cylinder presets below release their particles from the side of a cylinder standing on the system (outwards,
// or along its unturned axis) and, like CannonShotExplode, have no emitter attribute interface: their setters
// change nothing and answer false.

// "ktw1'TreasureSparkles": the sparkle of treasures and coins, recoloured by the three-point colour envelope and
// resized by the scale envelope. Variants "bronze-treasure", "default", "gold-coin", "gold-treasure",
// "silver-coin" and "silver-treasure". Nodes under "/particle_system": "cylinder_emitter", "color_envelope_3pt",
// "scale_envelope_2pt".
class TreasureSparklesPreset : public ps_Preset<ps::CylinderColor3Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'TreasureSparkles";
};

// "ktw1'ZombifierBarrier": a barrier's turning wall, recoloured by the three-point colour envelope and turned by
// the rotation envelope (degrees in the file; it replaces any random rotation of emission). Variant "default".
// Nodes under "/particle_system": "cylinder_emitter", "color_envelope_3pt", "rotation_envelope_2pt".
class ZombifierBarrierPreset : public ps_Preset<ps::CylinderColor3Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'ZombifierBarrier";
};

// "ktw1'LevelEnd": the glow of a level's end, recoloured by the three-point colour envelope and then darkened by
// its depth along the particle camera's view from the system's position: full colour at the near plane, the far
// plane's colour and alpha behind. The alpha factor multiplies into the particle's alpha in every step. Variant
// "default". Nodes under "/particle_system": "cylinder_emitter", "color_envelope_3pt", "color_by_depth".
class LevelEndPreset : public ps_Preset<ps::CylinderColor3Depth, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'LevelEnd";
};

// The point presets release their particles still at the emission point (the j-th of a batch at j times the
// emitter's initial_particle_offset from it, every particle of a single shot at one offset) and move them only by
// their acceleration, so their envelopes make the picture. Their setters go through the point emitter's interface.

// "ktw1'ShockWave": a wave recoloured by the three-point colour envelope and grown or shrunk by the scale
// envelope. Variants "default" and "wizard". Nodes under "/particle_system": "point_emitter",
// "color_envelope_3pt", "scale_envelope_2pt".
class ShockWavePreset : public ps_Preset<ps::PointColor3Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'ShockWave";
};

// "ktw1'TreasureUI": the treasure effect the mission screen spawns and draws over its display, passing the
// four-point colour envelope (alpha keeps its spawn value) while the rotation envelope turns it (degrees in the
// file). Variant "default". Nodes under "/particle_system": "point_emitter", "color_envelope_4pt",
// "rotation_envelope_2pt".
class TreasureUIPreset : public ps_Preset<ps::PointColor4Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'TreasureUI";
};

// "ktw1'HoleSpawnDebris": the debris a spawning hole throws out in all directions, falling onto the ground plane
// (see the ground presets above), where it bounces or dies and may announce each hit, faded by the three-point
// alpha envelope and turned by the rotation envelope (degrees in the file). Variant "default". Nodes under
// "/particle_system": "omni_emitter", "ground_collision_effector", "alpha_envelope_3pt", "rotation_envelope_2pt".
class HoleSpawnDebrisPreset : public ps_Preset<ps::OmniGroundAlpha3Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'HoleSpawnDebris";
};

// "ktw1'HoleSpawnDust": the dust of a spawning hole, thrown out in all directions and coloured wholly by its
// envelopes: alpha from the three-point alpha envelope, red, green and blue from the two-point colour envelope (its
// alpha bytes and the emitter's colour never show), turned by the rotation envelope (degrees in the file). Variant
// "default". Nodes under "/particle_system": "omni_emitter", "alpha_envelope_3pt", "color_envelope_2pt",
// "rotation_envelope_2pt".
class HoleSpawnDustPreset : public ps_Preset<ps::OmniAlpha3Color2Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'HoleSpawnDust";
};

// "ktw1'HoleSpawnLight": the light of a spawning hole, a Fire system in every operation with its own name and
// configuration. Variant "default".
class HoleSpawnLightPreset : public FirePreset {
public:
    static constexpr const char* ClassName = "ktw1'HoleSpawnLight";
};

// "ktw1'MeleeHit": the flash of a melee hit, a Fire system in every operation with its own name and
// configurations. Variants "default", "enemy-hit" and "player-hit".
class MeleeHitPreset : public FirePreset {
public:
    static constexpr const char* ClassName = "ktw1'MeleeHit";
};

// "ktw1'PandaTrail": a trail behind a moving host (a moving system spreads each step's particles along its path),
// thrown out in all directions, recoloured by the three-point colour envelope (alpha keeps its spawn value), turned
// by the rotation envelope (degrees in the file) and resized by the scale envelope. Variant "default". Nodes under
// "/particle_system": "omni_emitter", "color_envelope_3pt", "rotation_envelope_2pt", "scale_envelope_2pt".
class PandaTrailPreset : public ps_Preset<ps::OmniColor3Rotation2Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'PandaTrail";
};

// "ktw1'Poisoned": the poisoned look, thrown out in all directions, faded in and out by the three-point alpha
// envelope (red, green and blue keep the emitter's colour, unclamped), turned by the rotation envelope (degrees in
// the file) and resized by the scale envelope. Variant "default". Nodes under "/particle_system": "omni_emitter",
// "alpha_envelope_3pt", "rotation_envelope_2pt", "scale_envelope_2pt".
class PoisonedPreset : public ps_Preset<ps::OmniAlpha3Rotation2Scale2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'Poisoned";
};

// The point-cloud presets release their particles on a configured cloud of at most 256 points that moves, turns
// and scales with the system, each along its point's normal and pushed off it along the offset direction.

// "ktw1'MagicMirrorDust": the dust of a magic mirror, faded by the three-point alpha envelope, resized by the
// scale envelope and turned by the rotation envelope (degrees in the file). Variant "default". Nodes under
// "/particle_system": "point_cloud_emitter", "alpha_envelope_3pt", "scale_envelope_2pt", "rotation_envelope_2pt".
class MagicMirrorDustPreset : public ps_Preset<ps::PointCloudAlpha3Scale2Rotation2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'MagicMirrorDust";
};

// "ktw1'PoisonFog": a poison fog, faded by the three-point alpha envelope, turned by the rotation envelope (degrees
// in the file) and recoloured by the two-point colour envelope (its alpha bytes are not used). Variant "default".
// Nodes under "/particle_system": "point_cloud_emitter", "alpha_envelope_3pt", "rotation_envelope_2pt",
// "color_envelope_2pt".
class PoisonFogPreset : public ps_Preset<ps::PointCloudAlpha3Rotation2Color2, 1024> {
public:
    static constexpr const char* ClassName = "ktw1'PoisonFog";
};

} // namespace ktw1
