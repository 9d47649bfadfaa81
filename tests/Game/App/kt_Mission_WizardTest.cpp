// The Wizard's Lair: the boss fight with the hero's controller on and a scripted gamepad.
#include "MissionTestSupport.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/script/script_ScriptEnv.h"
#include "CrtAllocationCount.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/Particles/kt_ParticlePreset.h"

#include <set>

// The Wizard's Lair (level-Forest04.tc) with the hero's controller on and a scripted gamepad, no health regenerating.
// The expectations come from the sources: the wizard's hit points (config/actor/wizard.tc), the hero's swing's damage
// (scripts/ktw1-rules.lua), the wizard's death action (its action map's "death1" and that action's clip).
// The music streams' worker stopped for a case's life: it plays on a thread of its own, whose blocks its own cases
// count, and the game makes no stream while it is stopped.
struct MusicWorkerStopped {
    MusicWorkerStopped() { MusicStreamOGG::suspend(); }
    ~MusicWorkerStopped() { MusicStreamOGG::resume(); }
};

class WizardTest : public MissionTest {
protected:
    void SetUp() override {
        ASSERT_NE(world_test::attach_five_axis_pad(), 0u);
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d].health_regeneration_period = 0.0f;
        app._adventure_level.assign("level-Forest04.tc");
    }
    // The lair's mission script makes the world's level the boss level: the later cases of the process start clean.
    void TearDown() override {
        game3d::World::set_boolean_var("BossLevel", false);
        game3d::World::set_boolean_var("FinalBossDefeated", false);
        MissionTest::TearDown();
    }
    static std::string source(const char* path) {
        return test::read_file(std::string(TARVOS_PROGRAM_DATA_DIR) + "/" + path);
    }
    static f32 source_number(const char* path, const std::string& pattern) {
        std::smatch m;
        const std::string text = source(path);
        EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << path << ": " << pattern;
        return m.size() > 1 ? std::stof(m[1].str()) : 0.0f;
    }
    // The lair entered and its start's fade run: the hero, his controller, the first pad and the wizard, each there.
    struct Fight {
        Actor* hero = nullptr;
        ktw1::CharPlayerController* controller = nullptr;
        Gamepad* pad = nullptr;
        game3d::Character* wizard = nullptr;
        game3d::Character* fighter = nullptr; // the hero's character
    };
    void enter_fight(Fight& f) {
        play();
        f.hero = mission->player_actor(0);
        ASSERT_NE(f.hero, nullptr);
        f.controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
        ASSERT_NE(f.controller, nullptr);
        f.pad = InputSystem::Instance()->gamepad(0);
        ASSERT_NE(f.pad, nullptr);
        f.wizard = wizard();
        ASSERT_NE(f.wizard, nullptr);
        f.fighter = game3d::Character::find_live(f.hero->uid());
        ASSERT_NE(f.fighter, nullptr);
    }
    static game3d::Character* wizard() {
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && strcmp(entry.value->subclass_name().text(), "Wizard") == 0)
                return entry.value;
        return nullptr;
    }
    static f32 hp(const Actor* a) { return SharedData::actors().number_var(a->uid(), "cur_hp"); }
    // The hero apart units south of the wizard, turned to him, and the cursor on the wizard's chest, a frame picked
    // under it; false when the chest lies off the screen.
    bool cursor_on_wizard(const Fight& f, f32 apart) {
        const Vector3 at = f.wizard->world_position();
        f.hero->set_position(at.x, 0.0f, at.z - apart);
        Actor::rotate_to_direction(f.hero->uid(), 0.0f, 0.0f, 1.0f);
        frames(2);
        const Vector3 chest = f.wizard->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        Vector2 pixel;
        if (!mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel))
            return false;
        f.controller->set_cursor(pixel.x, pixel.y);
        frames(1);
        return true;
    }
    static u32 summons_alive() {
        u32 n = 0;
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && entry.value->has_tag(Actor::tag_mask("Gang2")) &&
                !SharedData::actors().boolean_var(entry.value->uid(), "is_dying"))
                ++n;
        return n;
    }
};

// The hero's plain strikes from the gamepad, one every 50 frames from where the hero who walks into him stands (the
// bodies' anti-collision cylinders keep them about 1.05 m apart, farther than a skeleton's slashing reach of
// config/scripts/skeleton.lua), hurt the wizard only while his ward is down, and his health bar shows exactly then:
// the ward falls as his shock wave ends and the first strike (or his next shock wave) raises it again, so each strike
// that lands takes the swing's damage off his health, never two of them in one round of his spells (a shock wave cast
// between any two), until he dies after as many as his health takes, no sooner than 45 s into the fight; he plays his
// death ("death1" of his action map) and stays for his ghost's fade.
TEST_F(WizardTest, TheHerosStrikesHurtTheWizardOnceARoundUntilHeDiesAndPlaysHisDeath) {
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 swing = source_number("scripts/ktw1-rules.lua", "hero_melee = ([0-9.]+)");
    constexpr f32 Apart = 1.05f;
    ASSERT_GT(swing, 0.0f);
    const u32 strikes = u32(std::ceil(full / swing));
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    const u32 uid = w->uid();
    EXPECT_FLOAT_EQ(hp(w), full);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    // His shock waves so far, each counted as its action starts.
    u32 shock_waves = 0;
    bool in_wave = false;
    const auto dying = [&] { return SharedData::actors().boolean_var(uid, "is_dying"); };
    std::vector<f32> health{full};
    std::vector<u32> waves{0};
    u32 swings = 0, frame = 0, mismatched = 0;
    // A frame of the fight, watched: his shock waves as they start, his ward against his health bar, each hit taken
    // with the shock waves cast before it.
    const auto watch = [&] {
        frames(1);
        ++frame;
        const bool wave = w->primary_action_active("wizard_shockwave");
        const bool started = wave && !in_wave;
        shock_waves += started ? 1 : 0;
        in_wave = wave;
        const bool warded = SharedData::actors().boolean_var(uid, "is_invincible");
        if (!dying() && warded == w->has_tag(Actor::tag_mask("ShowHealth")))
            ++mismatched;
        if (hp(w) != health.back()) {
            health.push_back(hp(w));
            // A hit the step a shock wave starts in was taken before it raised his ward.
            waves.push_back(shock_waves - (started ? 1u : 0u));
        }
    };
    for (; swings < 40 * strikes && !dying(); ++swings) {
        const Vector3 at = w->world_position();
        hero->set_position(at.x, 0.0f, at.z - Apart);
        Actor::rotate_to_direction(hero->uid(), 0.0f, 0.0f, 1.0f);
        controller->on__mouse_moved(0.0f, -10000.0f, 0);
        watch();
        watch();
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        for (u32 i = 0; i < 48 && !dying(); ++i)
            watch();
    }
    ASSERT_TRUE(dying()) << swings << " swings";
    EXPECT_EQ(mismatched, 0u) << "frames whose health bar showed while warded or hid while open, of " << frame;
    EXPECT_GE(f32(frame) * 0.016f, 45.0f) << "seconds of the fight before he falls";
    EXPECT_FALSE(logged_raw("has no event named")) << "his behaviour takes the swing's event";
    ASSERT_EQ(health.size(), size_t(strikes + 1)) << "one strike for every " << swing << " of his " << full;
    for (size_t i = 1; i < health.size(); ++i) {
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, full - swing * f32(i))) << i;
        EXPECT_GT(waves[i], waves[i - 1]) << "a shock wave before strike " << i;
    }
    // His death plays as his action map names it, and he stays through his ghost's fade.
    frames(3);
    EXPECT_TRUE(w->primary_action_active("death1"));
    frames(90);
    EXPECT_TRUE(game3d::World::boolean_var("FinalBossDefeated"));
    EXPECT_NE(Actor::find_by_uid(uid), nullptr) << "1.5 s after the killing strike";
}

// A strike meets the enemy it is made at, from anywhere within the hero's reach, by the left button on him as by X:
// one who stands beyond the hero's arm has the hero step to him before the swing, and of the enemies within reach one
// that a blow cannot hurt now is passed over. With the cursor on the wizard, his ward down, from twice an arm's length
// off, the click's blow takes the swing's damage off him; with his ward up and a skeleton within reach behind the
// hero, the click on the wizard strikes the skeleton, and so does X, not the warded wizard nearer the hero.
TEST_F(WizardTest, AStrikeMeetsTheEnemyWithinReachThatABlowCanHurt) {
    const f32 swing = source_number("scripts/ktw1-rules.lua", "hero_melee = ([0-9.]+)");
    const f32 reach = source_number("config/player-controller.tc", "melee_attack \\{[^}]*min_distance = ([0-9.]+)");
    constexpr f32 Apart = 1.05f;
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    game3d::Character* w = fight.wizard;
    game3d::ScriptedBehaviour::remove_if_any(w->uid()); // he stands and casts nothing
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    const auto stand = [&](f32 apart) {
        EXPECT_TRUE(cursor_on_wizard(fight, apart));
        EXPECT_EQ(controller->target_uid(), w->uid()) << "the cursor rests on the wizard";
    };
    // The health a's blow took, the frames of a step and a swing and a half at most.
    const auto struck = [&](const Actor* a) {
        const f32 before = hp(a);
        for (u32 i = 0; i < 120 && hp(a) == before; ++i)
            frames(1);
        return before - hp(a);
    };

    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", false);
    stand(std::min(2.0f * Apart, 0.95f * reach));
    controller->on__mouse_button_pressed(0);
    controller->on__mouse_button_released(0);
    EXPECT_FLOAT_EQ(struck(w), swing) << "the click from two arms off strikes him";
    frames(30);

    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", true);
    stand(Apart);
    Matrix4 at;
    const Vector3 side = hero->world_position() + Vector3(0.0f, 0.0f, -Apart);
    at.set_column(3, Vector3(side.x, 0.5f, side.z));
    const game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make("Character", "Skeleton", at, nullptr);
    Actor* skeleton = Actor::create(&desc);
    ASSERT_NE(skeleton, nullptr);
    frames(2);
    const f32 full = hp(w);
    const auto in_reach = [&] { return (skeleton->world_position() - hero->world_position()).length() < reach; };
    ASSERT_TRUE(in_reach());
    controller->on__mouse_button_pressed(0);
    controller->on__mouse_button_released(0);
    EXPECT_FLOAT_EQ(struck(skeleton), swing) << "the click on the warded wizard strikes the skeleton";
    frames(30);
    stand(Apart);
    const Vector3 behind = hero->world_position() + Vector3(0.0f, 0.0f, -Apart);
    skeleton->set_position(behind.x, behind.y, behind.z);
    frames(1);
    ASSERT_TRUE(in_reach());
    controller->on__gamepad_button_pressed(fight.pad->button_of(1), 0);
    frames(1);
    EXPECT_EQ(controller->melee_target_uid(), skeleton->uid()) << "X strikes at the skeleton";
    frames(60);
    EXPECT_FLOAT_EQ(hp(w), full) << "the warded wizard is not struck";
}

// The wizard summons only while fewer than a few (three) of his summons fight, and one summons raises each of its
// enemies at a spawn point of its own, so never more than the lair has (forest/markers-04.tc): a minute of his spells,
// with nobody fighting his summons, never has more than two and one summons' worth standing; each summons still
// raises its "SummonCount".
TEST_F(WizardTest, TheSummonsStopWhileAFewOfThemStand) {
    constexpr u32 Few = 3;
    const std::string markers = source("forest/markers-04.tc");
    const std::regex enemy_marker("name = \"enemy\"");
    const u32 points =
        u32(std::distance(std::sregex_iterator(markers.begin(), markers.end(), enemy_marker), std::sregex_iterator()));
    ASSERT_GT(points, 0u);
    const u32 count = u32(source_number("config/actor/wizard.tc", "name = \"SummonCount\"\\s+value = ([0-9]+)"));
    ASSERT_GT(count, 0u);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    if (ktw1::PlayerController* controller = mission->player_controller(0))
        controller->set_active(false);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    u32 most = 0;
    u32 seen = 0;
    std::set<u32> uids;
    for (u32 i = 0; i < 3750; ++i) {
        frames(1);
        SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
        most = std::max(most, summons_alive());
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && entry.value->has_tag(Actor::tag_mask("Gang2")))
                uids.insert(entry.value->uid());
    }
    seen = u32(uids.size());
    EXPECT_GE(seen, count) << "he summons";
    EXPECT_LE(most, Few - 1 + points) << seen << " summoned in a minute";
}

// A fighter who keeps at the wizard's side from the start and clears his summons as they rise takes only his spells:
// the push, the fireball, the shock wave and the cannon ball at his feet, round after round. With the health a new
// hero has (scripts/ktw1-rules.lua, vitality 1) and the regeneration of the normal difficulty (Kitewing01-app.tc, the
// seconds a whole bar takes), he lives through the 45 s a fight with the wizard lasts at the least.
TEST_F(WizardTest, AFighterAtHisSideWhoClearsHisSummonsOutlivesHisSpellsForTheFightsLength) {
    constexpr f32 Frame = 0.016f;
    constexpr f32 Fight = 45.0f;
    constexpr f32 Apart = 1.05f;
    const f32 period =
        source_number("Kitewing01-app.tc", "level \\{[^}]*\\}\\s+level \\{ health_regeneration_period = ([0-9.]+)");
    ASSERT_GT(period, 0.0f);
    for (u32 d = 0; d < 3; ++d)
        app._difficulty_params[d].health_regeneration_period = period;
    const f32 full = source_number("scripts/ktw1-rules.lua", "local hp = ([0-9.]+)");
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    if (ktw1::PlayerController* controller = mission->player_controller(0))
        controller->set_active(false);
    EXPECT_FLOAT_EQ(hp(hero), full);
    game3d::Character* w = wizard();
    ASSERT_NE(w, nullptr);
    const auto fallen = [&] {
        return SharedData::actors().boolean_var(hero->uid(), "is_dying") ||
               SharedData::actors().boolean_var(hero->uid(), "is_dead") || hp(hero) <= 0.0f;
    };
    f32 lowest = full;
    u32 frame = 0;
    for (; frame < u32(std::ceil(Fight / Frame)) && !fallen(); ++frame) {
        if (frame % 25 == 0) {
            const Vector3 at = w->world_position();
            hero->set_position(at.x, 0.0f, at.z - Apart);
        }
        frames(1);
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && entry.value->has_tag(Actor::tag_mask("Gang2")) &&
                !SharedData::actors().boolean_var(entry.value->uid(), "is_dying"))
                game->inflict_damage(entry.value->uid(), hp(entry.value), hero->uid());
        lowest = std::min(lowest, hp(hero));
    }
    EXPECT_FALSE(fallen()) << "he falls after " << f32(frame) * Frame << " s";
    EXPECT_FALSE(logged_raw("player death by")) << "lowest health " << lowest;
    EXPECT_LT(lowest, full) << "his spells reach him";
}

// The hero's strikes from the gamepad in the middle of the lair's fight, the wizard and his summons about him: once the
// first has been struck, a press of the strike's button takes nothing from an engine allocator or the C runtime's heap
// (the enemies in reach are gathered where the controller keeps them).
TEST_F(WizardTest, TheHerosStrikesFromTheGamepadAllocateNothingOnceTheFirstIsStruck) {
    // The lair's music plays on a worker of its own, whose blocks its own cases count: it is left out here.
    const MusicWorkerStopped music;
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    game3d::Character* fighter = fight.fighter;
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", true);
    const f32 full = hp(w);
    const auto strike = [&](bool counted) {
        // His ward down and his health whole for each press: the strike is at him, the enemy most nearly before the
        // hero, and he never falls.
        SharedData::actors().set_boolean_var(w->uid(), "is_invincible", false);
        SharedData::actors().set_number_var(w->uid(), "cur_hp", full);
        const Vector3 at = w->world_position();
        hero->set_position(at.x, 0.0f, at.z - 1.05f);
        Actor::rotate_to_direction(hero->uid(), 0.0f, 0.0f, 1.0f);
        controller->on__mouse_moved(0.0f, -10000.0f, 0);
        frames(2);
        const i64 engine = test::allocation_calls();
        const test::AllocationReading reading;
        crt_count::start();
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        const u64 crt = crt_count::stop();
        const test::AllocationReading after;
        EXPECT_TRUE(fighter->primary_action_active("melee") || fighter->primary_attack_action_active())
            << "the strike started";
        if (counted) {
            EXPECT_EQ(test::allocation_calls() - engine, 0)
                << "engine allocations of a strike's press: " << after.changed_since(reading);
            if (crt_count::available()) {
                EXPECT_EQ(crt, 0u) << "C runtime allocations of a strike's press";
            }
        }
        frames(50);
    };
    // A few seconds of the fight first, so that his summons stand about the hero.
    frames(300);
    strike(false);
    strike(false);
    for (u32 i = 0; i < 4; ++i)
        strike(true);
}
// Two minutes of the lair's fight as a player fights it, in frames of 16 ms with the stage's draw: the wizard goes
// round his spells (the push, his summons, the fireballs, the shock wave, the cannon balls), and the hero takes on
// what is near him, a strike from the gamepad at a summons within his reach, else a click of the mouse on the nearest
// summons' chest or, with none standing, on the wizard's, each shot a fireball of his own. The two of them cannot
// fall, so the fight goes on; the summons can, and are summoned again. Once a warm-up of the same fight has made
// what it keeps (summons raised and fallen and faded, every spell and shot with its particles, hit reactions on
// both sides), the fight takes nothing from an engine allocator or the C runtime's heap but the actors' variable
// store's growth: that store keeps the variables of every actor the fight makes, since nothing is ever removed from
// it, and each of its tables doubles as they pile up (a block of "TmpMem" each time, further apart each time).
TEST_F(WizardTest, TwoMinutesOfTheLairsFightAllocateNothing) {
    const MusicWorkerStopped music;
    load_program_package("KT-FX.tp25");
    // Every effect by name, and the systems the game spawns most kept ready, as the program's start-up does.
    ktw1::ParticlePreset::register_all();
    ps_Manager::Instance()->preallocate("ktw1'HitSplash", 5);
    ps_Manager::Instance()->preallocate("ktw1'FireBall", 5);
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    game3d::Character* fighter = fight.fighter;
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    world->remove_listener(&listener);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", true);
    // The hero stands before the wizard, within his sight.
    const Vector3 stand = w->world_position() - Vector3(0.0f, w->world_position().y, 6.0f);
    hero->set_position(stand.x, 0.0f, stand.z);
    // What the fight has seen: summons raised and fallen, strikes and shots (in storage made before the count).
    std::vector<u32> raised, fell;
    raised.reserve(512);
    fell.reserve(512);
    const auto note = [](std::vector<u32>& seen, u32 uid) {
        if (std::find(seen.begin(), seen.end(), uid) == seen.end() && seen.size() < seen.capacity())
            seen.push_back(uid);
    };
    u32 strikes = 0, shots = 0;
    u32 rest = 0, aimed = 0, far = 0;
    const auto fighting = [](const Actor* a) {
        return !SharedData::actors().boolean_var(a->uid(), "is_dying") &&
               !SharedData::actors().boolean_var(a->uid(), "is_dead");
    };
    // His ward lets a shot through once a round: his health is given back every frame, so that he cannot fall.
    const f32 full = SharedData::actors().number_var(w->uid(), "max_hp");
    const auto frame = [&] {
        SharedData::actors().set_number_var(w->uid(), "cur_hp", full);
        // The nearest summons that still fights about the lair (one that has fallen out of it is left).
        game3d::Character* nearest = nullptr;
        f32 best = 1e9f;
        for (const auto& entry : game3d::Character::live_table()) {
            game3d::Character* c = entry.value;
            if (!c || !c->has_tag(Actor::tag_mask("Gang2")))
                continue;
            note(raised, c->uid());
            if (!fighting(c)) {
                note(fell, c->uid());
                continue;
            }
            const Vector3 at = c->world_position();
            if ((at - w->world_position()).length() > 40.0f || at.y < -2.0f)
                continue;
            const f32 d = (c->world_position() - hero->world_position()).length();
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        // A summons that keeps away for two seconds is gone up to, as a player walks up to one; with none about, a
        // hero taken far from his place goes back to it.
        far = nearest && best > 6.0f ? far + 1 : 0;
        if (far > 120 && !fighter->primary_attack_action_active()) {
            const Vector3 at = nearest->world_position();
            const Vector3 away =
                Vector3(hero->world_position().x - at.x, 0.0f, hero->world_position().z - at.z).safe_normalized();
            hero->set_position(at.x + 1.2f * away.x, 0.0f, at.z + 1.2f * away.z);
            far = 0;
        } else if (!nearest && (hero->world_position() - stand).length() > 8.0f &&
                   !fighter->primary_attack_action_active()) {
            hero->set_position(stand.x, 0.0f, stand.z);
        }
        if (rest > 0) {
            --rest;
        } else if (!fighter->primary_attack_action_active()) {
            // A summons the cursor does not pick for half a second gives way to the wizard for a shot.
            game3d::Character* target = nearest && aimed < 30 ? nearest : w;
            if (aimed >= 60)
                aimed = 0;
            const Vector3 d = target->world_position() - hero->world_position();
            if (nearest && best < 1.6f) {
                Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
                controller->on__mouse_moved(0.0f, -10000.0f, 0);
                controller->on__gamepad_button_pressed(pad->button_of(1), 0);
                ++strikes;
                rest = 20;
            } else {
                const Vector3 chest = target->world_position() + Vector3(0.0f, 1.1f, 0.0f);
                Vector2 pixel;
                if (mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel)) {
                    controller->set_cursor(pixel.x, pixel.y);
                    ++aimed;
                    if (controller->target_uid() == target->uid()) {
                        aimed = 0;
                        controller->on__mouse_button_pressed(0);
                        controller->on__mouse_button_released(0);
                        ++shots;
                        rest = 40;
                    }
                }
            }
        }
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    const u32 minute = 60 * 1000 / 16;
    // The warm-up: five minutes at the collector's own pace (long enough for the fight's busiest moments, the most
    // summons, missiles and footstep puffs at once, to have come), half a minute with a cycle of the collector ended
    // after each frame (see the steady frame's cases), and another minute at its own pace. Then what the collector's timed pace
    // may leave untaken at once, ahead of the count: twice the live memory in small tables, and sixteen threads with
    // grown stacks (a fallen summons' thread is ended by resuming it, its stack grows once more for the ending, and
    // the ended thread keeps that block until the collector takes it).
    for (u32 i = 0; i < 5 * minute; ++i)
        frame();
    for (u32 i = 0; i < minute / 2; ++i) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    for (u32 i = 0; i < minute; ++i)
        frame();
    ASSERT_EQ(luaL_dostring(L,
                            "local made, live = {}, collectgarbage('count')\n"
                            "while collectgarbage('count') < 2 * live do made[#made + 1] = {x = 0, y = 0, z = 0} end\n"
                            "made = nil\n"
                            "local function dive(n) if n == 0 then coroutine.yield() else dive(n - 1) end end\n"
                            "for i = 1, 16 do local t = coroutine.create(dive) coroutine.resume(t, 40) end\n"
                            "collectgarbage()\n"),
              0);
    ASSERT_EQ(app.current_stage(), mission) << "the fight goes on";
    const size_t warm_raised = raised.size(), warm_fallen = fell.size();
    const u32 warm_strikes = strikes, warm_shots = shots;
    EXPECT_GT(warm_fallen, 0u) << "summons fell in the warm-up";
    Log::enable_output(test::RecordingLogOutput::type_id_of(), false);
    // The doublings of the actors' store's tables so far.
    const auto store_doublings = [] {
        const SharedData& store = SharedData::actors();
        return u32(std::countr_zero(store.number_capacity()) + std::countr_zero(store.boolean_capacity()) +
                   std::countr_zero(store.string_capacity()));
    };
    const u32 store_before = store_doublings();
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    crt_count::start();
    for (u32 i = 0; i < 2 * minute; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    const u32 grown = store_doublings() - store_before;
    EXPECT_EQ(test::allocation_calls() - engine_before, i64(grown))
        << "engine allocations in two minutes of the fight, the actors' store doubled " << grown
        << " times: " << reading_after.changed_since(reading_before);
    EXPECT_EQ(reading_after.changed_since(reading_before), grown ? "TmpMem +" + std::to_string(grown) : "");
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in two minutes of the fight";
    }
    EXPECT_GT(raised.size(), warm_raised) << "summons were raised in the counted fight";
    EXPECT_GT(fell.size(), warm_fallen) << "summons fell in the counted fight";
    EXPECT_GT(strikes, warm_strikes);
    EXPECT_GT(shots, warm_shots);
    EXPECT_EQ(app.current_stage(), mission);
    EXPECT_FALSE(mission->level_ending());
}
// The hero's shot as the mouse fires it: the cursor on the wizard's chest from farther than a strike reaches, a click,
// and the ranged attack's fireball (config/actor/fireball-hero.tc) flies from his hand and takes its "damage" off the
// wizard's health, once for each click, and he flinches.
TEST_F(WizardTest, TheHerosShotsFromTheMouseHurtTheWizard) {
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 damage = source_number("config/actor/fireball-hero.tc", "name = \"damage\"\\s+value = ([0-9.]+)");
    ASSERT_GT(damage, 0.0f) << "the shot's damage";
    constexpr f32 Apart = 6.0f;
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    game3d::Character* w = fight.wizard;
    game3d::ScriptedBehaviour::remove_if_any(w->uid()); // he stands and casts nothing, his ward down
    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", false);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    EXPECT_FLOAT_EQ(hp(w), full);
    std::vector<f32> health;
    for (u32 shot = 0; shot < 2; ++shot) {
        ASSERT_TRUE(cursor_on_wizard(fight, Apart));
        ASSERT_EQ(controller->target_uid(), w->uid()) << "the cursor rests on the wizard, shot " << shot;
        const f32 before = hp(w);
        controller->on__mouse_button_pressed(0);
        for (u32 i = 0; i < 120 && hp(w) == before; ++i)
            frames(1);
        health.push_back(hp(w));
        frames(30);
    }
    ASSERT_EQ(health.size(), 2u);
    EXPECT_FLOAT_EQ(health[0], full - damage);
    EXPECT_FLOAT_EQ(health[1], full - 2.0f * damage);
    EXPECT_FALSE(SharedData::actors().boolean_var(w->uid(), "is_dying"));
    // Each hit plays one of the two hit reactions the rules choose from on his Additive layer.
    for (const std::string& line : log.lines())
        EXPECT_TRUE(line.find("ignoring unknown action") == std::string::npos &&
                    line.find("layer/action type mismatch") == std::string::npos)
            << line;
}

// The wizard's death as his killing hit starts it, in frames of 16 ms: through the first 1.4 s he stays in sight,
// playing "death1" (config/action/wizard_death1.tc over the clip "hero/fall_down", whose length data/hero/make_hero.py
// gives) to its end; its "ActorDied", at its fraction of the clip, hands him to the mission's ghost fade of 6 s, and
// he goes when that fade has run out or the level his defeat finishes has ended, not before.
TEST_F(WizardTest, HisDeathPlaysInSightAndHisGhostStaysUntilItsFadeOrTheLevelEnds) {
    constexpr f32 Frame = 0.016f;
    constexpr f32 GhostFade = 6.0f;
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 clip = source_number("hero/make_hero.py", "def fall_down\\(\\):\\s+d = ([0-9.]+)");
    const f32 died = source_number("config/action/wizard_death1.tc", "\"ActorDied\"\\s+time = ([0-9.]+)");
    ASSERT_GT(clip, 0.0f);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* w = wizard();
    ASSERT_NE(w, nullptr);
    const u32 uid = w->uid();
    const auto fading = [&] {
        for (const ktw1::Game::DyingEntry& entry : game->dying())
            if (entry.uid == uid && entry.fading)
                return true;
        return false;
    };
    const auto shown = [&] {
        const game3d::VisualRepresentation* visual = w->visual_representation();
        const game3d::VisualRepresentation::Part* body = visual ? visual->part(0) : nullptr;
        return body && body->object && !static_cast<const Node3D*>(body->object)->hidden();
    };
    SharedData::actors().set_boolean_var(uid, "is_invincible", false); // his ward down
    game->inflict_damage(uid, full, hero->uid());
    ASSERT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    const u32 sight = u32(std::ceil(1.4f / Frame));
    const u32 handed = u32(std::ceil(died * clip / Frame));
    const u32 played = u32(clip / Frame);
    u32 frame = 0, fade_from = 0;
    for (; frame < sight; ++frame) {
        frames(1);
        ASSERT_EQ(Actor::find_by_uid(uid), w) << "frame " << frame;
        EXPECT_TRUE(shown()) << "frame " << frame;
        EXPECT_TRUE(frame < 2 || frame + 2 >= played || w->primary_action_active("death1")) << "frame " << frame;
        if (!fade_from && fading())
            fade_from = frame;
    }
    EXPECT_GE(fade_from + 2, handed) << "the ghost fade begins at the death's \"ActorDied\"";
    EXPECT_LE(fade_from, handed + 2);
    // His defeat finishes the level, whose end may come before his fade's: until then he stays.
    const u32 gone = fade_from + u32(std::ceil(GhostFade / Frame));
    for (; frame + 2 < gone && app.current_stage() == mission; ++frame) {
        frames(1);
        ASSERT_TRUE(app.current_stage() != mission || Actor::find_by_uid(uid))
            << "frame " << frame << ", his fade began at " << fade_from;
    }
    if (app.current_stage() != mission)
        return;
    for (u32 i = 0; i < 4 && Actor::find_by_uid(uid); ++i)
        frames(1);
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "after his fade";
}

// A fireball the hero escapes (thrown from the wizard's palm straight away from him) is pushed round by its forward
// force towards the hero it homes on until it meets the ground by him, and ends there: the missile goes and its
// particle system with it. The bound comes from the sources (config/actor/fireball-evil.tc: its launch speed, its
// forward force, its body's mass of 1 when none is given; config/particles/FireBall--evil.tc: its particles' longest
// life): the time the force takes to turn the launch round, then to carry it back over the way it went out and the
// way from the palm to the ground at the hero's feet, then the last particles' life.
TEST_F(WizardTest, AFireballTheHeroEscapesTurnsBackAndEndsWithItsParticles) {
    const char* fireball = "config/actor/fireball-evil.tc";
    const f32 v0 = source_number(fireball, "name = \"initial_velocity\"\\s+value = ([0-9.]+)");
    const f32 force = source_number(fireball, "name = \"force_forward\"\\s+value = ([0-9.]+)");
    const f32 life = source_number("config/particles/FireBall--evil.tc", "particle_life_time \\{[^}]*max = ([0-9.]+)");
    ASSERT_GT(force, 0.0f) << "a homing missile is steered by its forward force";
    const f32 a = force / 1.0f;
    ktw1::ParticlePreset::register_all();
    ASSERT_NE(ps_Container::memory(), nullptr);
    const auto used = [] { return ps_Container::memory_size() - ps_Container::memory()->free_bytes(); };
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    if (ktw1::PlayerController* controller = mission->player_controller(0))
        controller->set_active(false);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    game3d::Character* w = wizard();
    ASSERT_NE(w, nullptr);
    game3d::ScriptedBehaviour::remove_if_any(w->uid()); // he casts nothing else meanwhile
    // The splash of its end, an effect the world keeps for its next spawn, has been seen once.
    game3d::Effect::spawn_at("Hit.EvilFireball", 0.0f, 0.0f, 0.0f);
    frames(150);
    const u32 before = used();
    const Vector3 from = w->bone_transform("r_palm").translation();
    const Vector3 h = hero->world_position();
    const Vector3 away = Vector3(from.x - h.x, 0.0f, from.z - h.z).safe_normalized();
    Matrix4 at = Matrix4::from_direction(away, Vector3(0.0f, 1.0f, 0.0f));
    at.set_column(3, from);
    Actor* missile = game3d::Actor::spawn("Missile", "Fireball-Evil", &at, nullptr);
    ASSERT_NE(missile, nullptr);
    const u32 uid = missile->uid();
    const f32 out = v0 * v0 / (2.0f * a);
    const f32 back = out + (from - h).length();
    const f32 seconds = v0 / a + std::sqrt(2.0f * back / a);
    const u32 flight = u32(std::ceil(seconds / 0.016f));
    u32 flown = 0;
    while (Actor::find_by_uid(uid) && flown <= flight) {
        frames(1);
        ++flown;
    }
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "still flying after " << flown << " frames";
    frames(u32(std::ceil(life / 0.016f)) + 2);
    EXPECT_EQ(used(), before) << "its particles' memory, " << flown << " frames after the throw";
}

// The lair fought five times in one process, as a player goes back to it from the map: each visit's effects (the
// falling leaves, the wizard's spells, the summons' rising) take particle memory while they play and give all of it
// back once the level has gone and their last particles have died, so the fifth visit spawns as the first did.
TEST_F(WizardTest, FiveLairFightsInOneProcessGiveTheirParticleMemoryBack) {
    ktw1::ParticlePreset::register_all(); // every effect by name, as the program registers them at start-up
    ASSERT_NE(ps_Container::memory(), nullptr);
    const auto used = [] { return ps_Container::memory_size() - ps_Container::memory()->free_bytes(); };
    const u32 start = used();
    // The leaves' capacity, from their source.
    std::ifstream in(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles/Env--leaves.tc");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t at = text.find("max_particle_count = ");
    ASSERT_NE(at, std::string::npos);
    const u32 leaves = u32(std::stoul(text.substr(at + 21))) * u32(sizeof(ps_Particle));
    u32 first_resting = 0;
    for (u32 visit = 1; visit <= 5; ++visit) {
        log.clear();
        play();
        ASSERT_TRUE(logged_raw("{1040} start segment \"mission\"\n")) << visit;
        vfx::ParticleSystem* env = game->env_particles();
        ASSERT_NE(env, nullptr) << visit;
        EXPECT_TRUE(env->container().has_memory()) << "the leaves fall on visit " << visit;
        EXPECT_GE(used(), start + leaves) << visit;
        const u32 resting = used(); // the leaves, the campfire and the lair's other standing effects
        if (visit == 1)
            first_resting = resting;
        EXPECT_EQ(resting, first_resting) << "the lair stands as on the first visit, visit " << visit;
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
        // A minute of the fight: the wizard goes round his spells at the hero standing in his lair.
        u32 peak = 0;
        for (u32 i = 0; i < 3750; ++i) {
            frames(1);
            SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
            peak = std::max(peak, used());
        }
        EXPECT_GT(peak, resting) << "the spells' effects took memory on visit " << visit;
        EXPECT_FALSE(logged_raw("failed to allocate memory for particles")) << visit;
        // Back to the map; what still flies dies within its life.
        app.switch_to(Kitewing01App::StageMainMenu);
        frames(250);
        EXPECT_EQ(used(), start) << "after visit " << visit;
    }
}

// A hit reaction plays over the pose on the Additive layer, which composes its clip's transforms before the pose's:
// the body keeps together through it (every bone as far from its parent as at rest), the hero, the skeleton and the
// wizard (his skeleton the hero's with one joint more) alike, and the reaction ends with its clip.
TEST_F(WizardTest, TheHitReactionsBendTheBodyAndKeepItWhole) {
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    play();
    for (const char* kind : {"hero", "Skeleton", "Wizard"}) {
        for (const char* reaction : {"take-damage1", "take-damage2"}) {
            SCOPED_TRACE(std::string(kind) + " " + reaction);
            auto* c = static_cast<game3d::Character*>(Actor::spawn_at("Character", kind, 20.0f, 0.0f, 20.0f, nullptr));
            ASSERT_NE(c, nullptr);
            SharedData::actors().set_boolean_var(c->uid(), "is_invincible", true);
            frames(10);
            MeshSkeleton* skeleton = c->skeleton();
            ASSERT_NE(skeleton, nullptr);
            const auto length = [&](u32 i) {
                Vector3 at, parent;
                skeleton->bone_position(&at, i32(i));
                skeleton->bone_position(&parent, skeleton->part_parent(i));
                return (at - parent).length();
            };
            std::vector<f32> rest;
            for (u32 i = 0; i < skeleton->part_count(); ++i)
                rest.push_back(length(i));
            const i32 head = skeleton->find_part("head");
            ASSERT_GE(head, 0);
            Vector3 head_rest, head_now;
            skeleton->bone_position(&head_rest, head);
            f32 bent = 0.0f;
            ASSERT_TRUE(c->set_additive_action(reaction, 1.0f));
            f32 worst = 0.0f;
            std::string where;
            u32 n = 0;
            for (; n < 60 && c->layer(2)->is_active(); ++n) {
                frames(1);
                skeleton->bone_position(&head_now, head);
                bent = std::max(bent, (head_now - head_rest).length());
                for (u32 i = 0; i < rest.size(); ++i)
                    if (std::fabs(length(i) - rest[i]) > worst) {
                        worst = std::fabs(length(i) - rest[i]);
                        where = skeleton->bone_name(i);
                    }
            }
            EXPECT_LT(worst, 0.002f) << where;
            EXPECT_GT(bent, 0.02f) << "the head moves with the reaction";
            EXPECT_LT(bent, 0.5f);
            EXPECT_LT(n, 30u) << "the reaction ends with its clip";
            Actor::kill(c);
            frames(1);
        }
    }
}
