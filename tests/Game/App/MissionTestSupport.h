// The mission stage in the world fixture (the headless world harness) with the program's own content: the game
// module over the program's world configuration, the packages the build writes and Forest Path's level file. Each
// case enters the stage as the application does and runs frames of 16 ms: the world's pass, then the stage's update.
// Expected figures come from mission_ref.py (the level rules over the program's sources). The fixtures and helpers
// here are those the mission's test files share.
#pragma once

#include "Core/app/Core.h"
#include "Core/app/Updatable.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/WorldHarness.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Mission.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Rules/kt_Game.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "MissionWorld.h"
#include "ReferenceScript.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using game3d::Actor;
using game3d::SharedData;
using ktw1::Kitewing01App;
using Mission = Kitewing01App::Mission;

const std::map<std::string, std::string>& mission_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_REF);
    return sections;
}
std::vector<std::string> mission_lines(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(mission_reference().count(name) ? mission_reference().at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}
// The mission's treasure records as the reference writes them: kind, gold, index, icon and position.
std::vector<std::string> treasure_lines(const Mission& mission) {
    std::vector<std::string> out;
    for (const Mission::TreasureRecord& t : mission.treasures()) {
        char line[128];
        snprintf(line, sizeof(line), "%u %d %u %d %g %g %g", t.kind, t.gold, t.index, t.icon_i, t.position.x,
                 t.position.y, t.position.z);
        out.push_back(line);
    }
    return out;
}

// A stage that counts its visits.
struct VisitedStage : Stage {
    void enter() override { ++entered; }
    int entered = 0;
};

class MissionTest : public mission_world::MissionWorld {
protected:
    void SetUp() override {
        set_up_program_world();
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d] = {20.0f, 3};
        add_mission({{&main_menu, Kitewing01App::StageMainMenu}, {&finished, Kitewing01App::StageMissionFinished}});
        log.clear();
    }
    void TearDown() override { tear_down_program_world(); }

    void enter() {
        app.switch_to(Kitewing01App::StageMission);
        ASSERT_EQ(app.current_stage(), mission);
    }
    // Frames of 16 ms: the world's pass, then the stage's rules.
    void frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            step(1, 16.0f);
            if (app.current_stage() == mission)
                mission->update(16);
        }
    }
    // Enters and runs the level-start fade to its end.
    void play() {
        enter();
        frames(32);
        ASSERT_FALSE(mission->fading_in());
    }
    // A dying character's death reaches its "ActorDied" within two seconds; the rules then fade its ghost for 6 s
    // and it goes.
    void expect_ghost_fade(u32 uid) {
        bool fading = false;
        for (u32 i = 0; i < 120 && !fading; ++i) {
            frames(1);
            for (const ktw1::Game::DyingEntry& entry : game->dying())
                fading = fading || (entry.uid == uid && entry.fading);
        }
        EXPECT_TRUE(fading) << "\"ActorDied\" at the death's end";
        frames(370);
        EXPECT_NE(Actor::find_by_uid(uid), nullptr) << "5.9 s";
        frames(10);
        game3d::ActorList::update_list();
        EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "after 6 s";
    }
    bool logged_raw(const std::string& text) { return log.raw_text().find(text) != std::string::npos; }
    bool logged_line(const std::string& line) {
        for (const std::string& l : log.lines())
            if (l == line)
                return true;
        return false;
    }

    VisitedStage main_menu;
    VisitedStage finished;
};

std::vector<std::string> events_lines(const std::string& name) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_EVENTS_REF);
    std::vector<std::string> out;
    std::istringstream in(sections.count(name) ? sections.at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

game3d::Event named_event(const char* name) {
    game3d::Event event;
    event.id = StringUtil::hash(name);
    return event;
}

// The mission's "ActorHitsActor": source's action strikes target at pos.
game3d::Event hit_event(Actor* source, Actor* target, const Vector3& pos, const char* action) {
    game3d::Event hit = named_event("ActorHitsActor");
    hit.set_actor(StringUtil::hash("source"), "source", source);
    hit.set_actor(StringUtil::hash("target"), "target", target);
    hit.set_vector3f("pos", pos.x, pos.y, pos.z);
    hit.set_string("action", action);
    return hit;
}

// Of the world's actors whose subclass is the name, the last the actor list gives; null when there is none.
Actor* last_actor_of(const char* subclass) {
    Actor* found = nullptr;
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    for (Actor* a : all)
        if (strcmp(a->subclass_name().text(), subclass) == 0)
            found = a;
    return found;
}

std::string rounded(const std::vector<f32>& values) {
    std::string out;
    for (f32 v : values) {
        char text[32];
        snprintf(text, sizeof(text), "%.5f", std::fabs(v) < 5e-6f ? 0.0f : v);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

// The shake's vector (its direction times its strength), duration and period, or "none".
std::string last_shake(cam::CameraController& controller, u32 before) {
    const cam::CameraShake& shake = controller.shake();
    if (shake.count() == before)
        return "none";
    const cam::ShakeOscillator& s = shake[shake.count() - 1];
    return rounded(
        {s.direction.x * s.strength, s.direction.y * s.strength, s.direction.z * s.strength, s.duration, s.period});
}

// A player controller whose targets and holding the case sets.
class TargetController : public ktw1::PlayerController {
public:
    bool has_target() const override { return false; }
    bool target_is_enemy() const override { return false; }
    i32 target_kind() const override { return targetNone; }
    bool is_grabbing() const override { return holding; }
    Vector2 cursor_position() const override { return {0, 0}; }
    f32 target_distance() const override { return NoTargetDistance; }
    u32 interactive_in_reach() const override { return target; }
    u32 grabbable_in_reach() const override { return grab; }
    bool walk_button_held() const override { return false; }
    bool walking_to_destination() const override { return false; }
    bool guide_active() const override { return false; }
    Vector3 destination() const override { return {0, 0, 0}; }
    Vector3 pick_normal() const override { return {0, 1, 0}; }
    f32 walk_time() const override { return 0; }

    u32 target = 0, grab = 0;
    bool holding = false;

protected:
    void on_attach() override {}
    void on_detach() override {}
    void do_reset_input() override {}
    void on_activate() override {}
    void on_deactivate() override {}
    void control(f32) override {}
};

class MissionPromptTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        for (const char* tag : {"Grabbable", "Pickup"})
            if (!TagSet::is_tag_registered(Actor::TagTypeName, tag))
                TagSet::register_tag(Actor::TagTypeName, tag);
    }
    void TearDown() override {
        if (mission) {
            mission->set_character_controller(0, nullptr);
            mission->set_character_controller(1, nullptr);
        }
        MissionTest::TearDown();
    }
    // A decoration at x along the hero's start, named for the case.
    Actor* spawn(const std::string& name, f32 x) {
        Actor* a = Actor::spawn_at("Decoration", "CoinGold", x, 1.0f, 0.0f, nullptr);
        if (a)
            actors[name] = a->uid();
        return a;
    }
    std::string name_of(u32 uid) const {
        for (const auto& [name, id] : actors)
            if (id == uid)
                return name;
        return "?";
    }
    f32 window_height() const {
        u32 w = 0, h = 0;
        Core::Instance()->window_size(1, w, h);
        return f32(h);
    }
    const Mission::InteractionPrompt* prompt_of(const std::string& name) const {
        for (const Mission::InteractionPrompt& p : mission->prompts())
            if (p.actor == actors.at(name))
                return &p;
        return nullptr;
    }
    std::map<std::string, u32> actors;
    TargetController slot[2];
};

// What one mission frame recorded: the device's scenes ("B" begin, "C" clear, "d" one or more draws, "E" end, "P"
// present) and the 2D batches of the frame by their sort keys.
struct RecordedFrame {
    std::string scenes;
    u32 clear_colour = 0;
    std::vector<u32> batches;
    bool has(u32 layer, u8 slot) const {
        for (u32 key : batches)
            if (255u - (key >> 24) == layer && (key & 0xFFu) == slot)
                return true;
        return false;
    }
    bool has_layer(u32 layer) const {
        for (u32 key : batches)
            if (255u - (key >> 24) == layer)
                return true;
        return false;
    }
};

RecordedFrame record_frame(Mission& mission) {
    RecordedFrame out;
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    if (!null) {
        ADD_FAILURE() << "no null backend";
        return out;
    }
    null->clear_calls();
    Render2D::Instance()->clear();
    mission.draw();
    for (u32 i = 0; i < null->call_count(); ++i) {
        const std::string text = null->call_text(i);
        const auto starts = [&text](const char* name) { return text.rfind(name, 0) == 0; };
        char token = 0;
        if (starts("BeginScene"))
            token = 'B';
        else if (starts("Clear(")) {
            token = 'C';
            out.clear_colour = u32(null->call(i).args[3].value);
        } else if (starts("Draw"))
            token = 'd';
        else if (starts("EndScene"))
            token = 'E';
        else if (starts("Present"))
            token = 'P';
        if (token && !(token == 'd' && !out.scenes.empty() && out.scenes.back() == 'd'))
            out.scenes += token;
    }
    Render2D* r = Render2D::Instance();
    for (u32 i = 0; i < r->draw_list_count(); ++i)
        out.batches.push_back(r->draw_list_entry(i)->hash());
    return out;
}

game3d::Event actor_event(const char* name, Actor* actor) {
    game3d::Event event = named_event(name);
    event.set_actor(StringUtil::hash("actor"), "actor", actor);
    return event;
}

u32 playing(const Mission::FootstepSet& set) {
    u32 n = 0;
    for (const Sound3D* node : set.nodes)
        n += node && node->is_playing() ? 1u : 0u;
    return n;
}

// The skeleton's fight against skeleton_ref.py (its behaviour's numbers, the damage table, the hit points and the
// enemy path from the program's sources). Each case gives the hero's place with his controller taken away, so that
// the skeletons' behaviour (config/scripts/skeleton.lua) and the game's rules alone act, and no health regenerates.
class SkeletonTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The characters' actions, as the application's start loads them.
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d].health_regeneration_period = 0.0f;
        const std::map<std::string, std::string> sections = test::script_sections(TARVOS_SKELETON_REF);
        for (const auto& [name, text] : sections) {
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                ref[name].push_back(split(line));
        }
        ASSERT_EQ(ref["behaviour"].size(), 1u);
        reach = std::stof(ref["behaviour"][0][1]);
        ASSERT_EQ(ref["fight"].size(), 1u);
    }
    static std::vector<std::string> split(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> out;
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }
    f32 fight(u32 i) const { return std::stof(ref.at("fight")[0][i]); }
    // The level's skeleton that the spawn point of that name brought.
    game3d::Character* skeleton(const std::string& name) {
        for (const std::vector<std::string>& row : ref["spawns"]) {
            if (row[0] != name)
                continue;
            const Vector3 at(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
            for (const auto& entry : game3d::Character::live_table())
                if (entry.value && strcmp(entry.value->subclass_name().text(), "Skeleton") == 0 &&
                    std::hypot(entry.value->world_position().x - at.x, entry.value->world_position().z - at.z) < 0.1f)
                    return entry.value;
        }
        return nullptr;
    }
    // Plays the level and stands the hero at the place, on his own.
    Actor* hero_at(const Vector3& at) {
        play();
        Actor* hero = mission->player_actor(0);
        if (!hero)
            return nullptr;
        if (ktw1::PlayerController* controller = mission->player_controller(0))
            controller->set_active(false);
        hero->set_position(at.x, at.y, at.z);
        return hero;
    }
    static f32 ground_distance(Actor* a, Actor* b) {
        return std::hypot(a->world_position().x - b->world_position().x, a->world_position().z - b->world_position().z);
    }
    static f32 hp(const Actor* a) { return SharedData::actors().number_var(a->uid(), "cur_hp"); }
    // Frames until the skeleton stands within reach of the hero (at most n); false when it never does.
    bool close_in(game3d::Character* s, Actor* hero, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            frames(1);
            if (ground_distance(s, hero) <= reach + 0.05f && !s->primary_action_active("walk"))
                return true;
        }
        return false;
    }
    // Plays the level with the hero at the fight's place (the second step) on his own and frames until the step's
    // skeleton stands within his reach: the hero, the skeleton and the hero's character.
    void face_off(Actor*& hero, game3d::Character*& s, game3d::Character*& fighter) {
        const std::vector<std::string>& row = ref["steps"][1];
        hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
        ASSERT_NE(hero, nullptr);
        s = skeleton(row[0]);
        ASSERT_NE(s, nullptr);
        fighter = game3d::Character::find_live(hero->uid());
        ASSERT_NE(fighter, nullptr);
        ASSERT_TRUE(close_in(s, hero, 900));
    }

    std::map<std::string, std::vector<std::vector<std::string>>> ref;
    f32 reach = 0.0f;
};

} // namespace
