// The game's preset table: every particle effect by name.
#include "Engine/Particles/ps_Manager.h"
#include "Game/Particles/kt_ParticlePreset.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include <cstdio>

namespace ktw1 {

namespace {

struct PresetRow {
    ps_Manager::Creator creator;
    const char* class_name;
    const char* variants[6]; // in registration order, ended by null
};

const PresetRow Table[] = {
    {&ParticlePreset::create<BreathBlowPreset>, BreathBlowPreset::ClassName, {"default"}},
    {&ParticlePreset::create<CannonShotExplodePreset>, CannonShotExplodePreset::ClassName, {"default"}},
    {&ParticlePreset::create<CannonShotHitPreset>, CannonShotHitPreset::ClassName, {"default"}},
    {&ParticlePreset::create<CannonShotSmokePreset>, CannonShotSmokePreset::ClassName, {"default"}},
    {&ParticlePreset::create<EnvPreset>, EnvPreset::ClassName, {"leaves"}},
    {&ParticlePreset::create<FirePreset>, FirePreset::ClassName, {"default", "spawner"}},
    {&ParticlePreset::create<FireBallPreset>, FireBallPreset::ClassName, {"breath", "default", "evil"}},
    {&ParticlePreset::create<FireballShotPreset>, FireballShotPreset::ClassName, {"default"}},
    {&ParticlePreset::create<FireBreathPreset>, FireBreathPreset::ClassName, {"default"}},
    {&ParticlePreset::create<FootStepPuffPreset>, FootStepPuffPreset::ClassName, {"dust", "forest-dark", "forest"}},
    {&ParticlePreset::create<HitSplashPreset>, HitSplashPreset::ClassName, {"default", "mid-evil", "mid"}},
    {&ParticlePreset::create<HoleSpawnDebrisPreset>, HoleSpawnDebrisPreset::ClassName, {"default"}},
    {&ParticlePreset::create<HoleSpawnDustPreset>, HoleSpawnDustPreset::ClassName, {"default"}},
    {&ParticlePreset::create<HoleSpawnLightPreset>, HoleSpawnLightPreset::ClassName, {"default"}},
    {&ParticlePreset::create<LevelEndPreset>, LevelEndPreset::ClassName, {"default"}},
    {&ParticlePreset::create<MagicMirrorDustPreset>, MagicMirrorDustPreset::ClassName, {"default"}},
    {&ParticlePreset::create<MeleeHitPreset>, MeleeHitPreset::ClassName, {"default", "enemy-hit", "player-hit"}},
    {&ParticlePreset::create<PandaTrailPreset>, PandaTrailPreset::ClassName, {"default"}},
    {&ParticlePreset::create<PoisonedPreset>, PoisonedPreset::ClassName, {"default"}},
    {&ParticlePreset::create<PoisonFogPreset>, PoisonFogPreset::ClassName, {"default"}},
    {&ParticlePreset::create<ShockWavePreset>, ShockWavePreset::ClassName, {"default", "wizard"}},
    {&ParticlePreset::create<TreasureSparklesPreset>,
     TreasureSparklesPreset::ClassName,
     {"bronze-treasure", "default", "gold-coin", "gold-treasure", "silver-coin", "silver-treasure"}},
    {&ParticlePreset::create<TreasureUIPreset>, TreasureUIPreset::ClassName, {"default"}},
    {&ParticlePreset::create<ZombifierBarrierPreset>, ZombifierBarrierPreset::ClassName, {"default"}},
};

} // namespace

void ParticlePreset::register_all() {
    for (const PresetRow& r : Table) {
        ps_Manager::Instance()->register_class(r.creator, r.class_name);
        // "config/particles/", the name without its "ktw1'" prefix, "--", the variant, ".tc".
        const char* effect = r.class_name + 5;
        for (const char* variant : r.variants) {
            if (!variant)
                break;
            char file[128];
            std::snprintf(file, sizeof(file), "config/particles/%s--%s.tc", effect, variant);
            ps_Manager::Instance()->register_subclass(r.class_name, variant, file);
        }
    }
}

} // namespace ktw1
