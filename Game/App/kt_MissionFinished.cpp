// The mission finished stage: the scoring, the profile's progress, the results panel and the finish scene.
#include "Game/App/kt_MissionFinished.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Quaternion.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Common/kt_WholeCount.h"
#include "Game/Config/kt_Param.h"

#include <cmath>
#include <cstdio>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr u32 StarCount = 5;
constexpr f32 BackButtonWidth = 0.36f;
// A click that ends within this many seconds of the results showing goes on from the level's last fight (the
// strikes that felled its last enemy): it takes no button. Enter and the pad take them at once.
constexpr f32 FightClickSeconds = 1.0f;

} // namespace

const Kitewing01App::MissionFinished::LevelTrophies Kitewing01App::MissionFinished::LevelTrophyTable[LevelTrophyCount] =
    {
        {1010, 2, 3},   {1020, 4, 5},   {1030, 6, 7},   {1040, 8, 9},   {1050, 10, 11}, {1060, 12, 13},
        {1110, 14, 15}, {1120, 16, 17}, {1130, 18, 19}, {1140, 20, 21}, {1150, 22, 23}, {1160, 24, 25},
};

Kitewing01App::MissionFinished::MissionFinished() = default;

Kitewing01App::MissionFinished::~MissionFinished() {
    // Destroyed while current (at shutdown no stage is left): the world must not keep calling it.
    game3d::World::Instance()->remove_listener(this);
    if (VisualWorld3D::Instance()->camera() == &_camera)
        VisualWorld3D::Instance()->set_camera(nullptr);
}

Kitewing01App* Kitewing01App::MissionFinished::app() const {
    return static_cast<Kitewing01App*>(owner());
}

// ---- scoring ----

Kitewing01App::MissionFinished::Results Kitewing01App::MissionFinished::read_results() {
    Results r;
    r.minutes = whole_count(game3d::World::number_var("LevelTime_Minutes"));
    r.seconds = whole_count(game3d::World::number_var("LevelTime_Seconds"));
    r.gold = whole_count(game3d::World::number_var("Gold"));
    r.max_gold = whole_count(game3d::World::number_var("MaxGold"));
    r.respawns = whole_count(game3d::World::number_var("RespawnCount"));
    return r;
}

u32 Kitewing01App::MissionFinished::score(const Results& r, u32 par) {
    Log::write("level complete\n  gold : %u / %u\n  time : %u:%02u / %u:%02u\n  resp : %u\n", r.gold, r.max_gold,
               r.minutes, r.seconds, par / 60, par % 60, r.respawns);
    Log::write("scoring:\n");
    u32 rank = 0;
    if (r.gold > r.max_gold / 2) {
        Log::write("  half-gold bonus\n");
        rank = 1;
    }
    if (r.gold > u32(f64(r.max_gold) * 0.75)) {
        Log::write("  3/4-gold bonus\n");
        ++rank;
    }
    if (r.gold == r.max_gold) {
        Log::write("  all-gold bonus\n");
        ++rank;
    }
    // A time past the range of seconds is no time bonus.
    const u64 total = u64(r.minutes) * 60u + u64(r.seconds);
    if (total < u64(par)) {
        Log::write("  time bonus\n");
        ++rank;
    }
    if (r.respawns == 0) {
        Log::write("  no-respawn bonus\n");
        ++rank;
    }
    if (!ASSERT_TEXT(rank <= MaxRank, "rank <= 5"))
        rank = MaxRank;
    Log::write("rank = %u\n", rank);
    return rank;
}

void Kitewing01App::MissionFinished::unlock_level_achievements(i32 level_uid, u32 rank) {
    for (const LevelTrophies& row : LevelTrophyTable) {
        if (row.level_uid != level_uid)
            continue;
        unlock_achievement(row.finished);
        if (rank == MaxRank)
            unlock_achievement(row.perfect);
    }
}

u32 Kitewing01App::MissionFinished::target_stage(bool back, bool next) {
    return next ? StageWorldMap : back ? StageMainMenu : 0u;
}

// ---- stage operations ----

void Kitewing01App::MissionFinished::enter() {
    start_segment(SegmentId, SegmentName);
    _shown_seconds = 0.0f;
    Kitewing01App* a = app();
    ktw1_SaveData::LevelInfo* record = a ? a->adventure_level_record() : nullptr;
    const i32 uid = record ? record->uid : -1;
    const u32 par = a && record ? a->level_best_time(uid) : 0u;
    const Results results = read_results();
    const u32 rank = score(results, par);

    // Only a level the mission completed counts: one ended by the hero's health shows its results and changes
    // nothing stored.
    const bool complete = game3d::World::boolean_var("MissionComplete");
    // The world keeps its variables from level to level: a completion is counted once, never again for a later
    // level that ends another way.
    if (complete)
        game3d::World::set_boolean_var("MissionComplete", false);
    if (a && complete) {
        a->record_gold(results.max_gold, results.gold);
        a->record_rank(rank);
        a->advance_to_next_level();
        a->write_save_data();
    }
    _results = results;
    _rank = rank;
    if (complete)
        unlock_level_achievements(uid, rank);

    game3d::World::Instance()->add_listener(this);

    Game* game = Game::Instance();
    _level_loaded = game->load_level(LevelFile);
    if (!_level_loaded)
        Log::error(Channel, "the finish scene \"%s\" is not loaded\n", LevelFile);
    if (a)
        game->apply_post_effect_params(a->_post_effect);
    game->set_camera(_camera.handle());
    if (const l3d::Marker* marker = _level_loaded ? game->camera_marker() : nullptr) {
        const Quaternion& q = marker->orientation;
        Matrix3 m;
        Quaternion::to_matrix3(q.x, q.y, q.z, q.w, &m);
        const Vector3 side(m.m[0], m.m[3], m.m[6]);
        const Vector3 up(m.m[1], m.m[4], m.m[7]);
        const Vector3 dir(m.m[2], m.m[5], m.m[8]);
        _camera.set_axes(dir, up, side, marker->position);
    }
    game3d::SpawnPoint::set_focus_point(_camera.position());
    game3d::SpawnPoint::update_spawners(1.0f);
    GameUI::reset();
}

void Kitewing01App::MissionFinished::leave() {
    game3d::World::Instance()->remove_listener(this);
    game3d::Actor::kill_all();
    game3d::ActorList::update_list();
    Game* game = Game::Instance();
    if (_level_loaded)
        game->unload_level();
    _level_loaded = false;
    game->set_camera(Handle());
    if (VisualWorld3D::Instance()->camera() == &_camera)
        VisualWorld3D::Instance()->set_camera(nullptr);
    stop_segment();
}

void Kitewing01App::MissionFinished::on__keyboard_key_pressed(int key) {
    Kitewing01App* a = app();
    if (a && !a->is_retail() && key == 'Q')
        a->quit();
}

void Kitewing01App::MissionFinished::update(u32 dt_ms) {
    const f32 s = f32(dt_ms) * 0.001f;
    run_store_callbacks();
    const f32 b = ktw1_Param::instance().ui.button_height;
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::orientVertical, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(GameUI::aspect_ratio() * 0.5f, 0.0f);
    GameUI::begin_sizer(GameUI::orientVertical, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, b);

    // The stars.
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, b, GameUI::sizerPlain);
    GameUI::spacer(0.0f, b);
    GameUI::spacer(0.07f * b, 0.0f);
    for (u32 k = 1; k <= StarCount; ++k) {
        GameUI::set_next_style(k <= _rank ? MenuSkin::styleStar : MenuSkin::styleStarDark);
        GameUI::begin_sizer(GameUI::orientHorizontal, 0.7f * b, 0.7f * b, GameUI::sizerPanel);
        GameUI::end_sizer();
        GameUI::spacer(0.07f * b, 0.0f);
    }
    GameUI::spacer(0.0f, b);
    GameUI::end_sizer();
    GameUI::spacer(0.0f, b);

    // The results.
    char gold[32], time[32], attempts[16];
    std::snprintf(gold, sizeof(gold), "%u / %u", _results.gold, _results.max_gold);
    std::snprintf(time, sizeof(time), "%u : %02u", _results.minutes, _results.seconds);
    std::snprintf(attempts, sizeof(attempts), "%u", _results.respawns + 1);
    const char* const rows[3][2] = {{"$IDS_GOLD", gold}, {"$IDS_TIME", time}, {"$IDS_ATTEMPTS", attempts}};
    for (const auto& row : rows) {
        GameUI::set_next_style(MenuSkin::styleMenuRow);
        GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, 0.6f * b, GameUI::sizerPanel);
        GameUI::label(row[0], 2, 0.25f, 0.6f * b);
        GameUI::spacer(0.05f, 0.0f);
        GameUI::label(row[1], 0, 0.0f, 0.6f * b);
        GameUI::end_sizer();
    }
    GameUI::end_sizer();
    GameUI::spacer(0.03f, 0.0f);
    GameUI::end_sizer();

    // The buttons.
    const f32 w = BackButtonWidth * GameUI::unit_scale();
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, b, GameUI::sizerPlain);
    GameUI::spacer(0.03f, 0.0f);
    GameUI::set_next_style(MenuSkin::styleMenuRow);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, b, GameUI::sizerPanel);
    GameUI::begin_sel_group(false);
    GameUI::set_next_id("fin.back");
    const bool back = GameUI::button("$IDS_BACK", w, b);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::focus_first();
    GameUI::set_next_id("fin.next");
    const bool next = GameUI::button("$IDS_NEXT", w, b);
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer(0.03f, 0.0f);
    GameUI::end_sizer();
    GameUI::spacer(0.0f, 0.03f);
    GameUI::end_sizer();
    const bool fight_click = _shown_seconds < FightClickSeconds && GameUI::pointer_released();
    GameUI::end_frame(s, nullptr);

    Game::Instance()->update_music_tension(s);
    add_segment_time(s);

    _shown_seconds += s;
    u32 target = fight_click ? 0u : target_stage(back, next);
    Kitewing01App* a = app();
    if (!target || !a)
        return;
    // After the game's last level either button leads to the main menu, which opens with the credits.
    if (a->_game_completed)
        target = StageMainMenu;
    a->play_ui_sound("ui--click", 1.0f);
    a->switch_to(target);
}

void Kitewing01App::MissionFinished::draw() {
    RenderDX9* render = VideoSystem::Instance()->render();
    Render2D* render2d = Render2D::Instance();
    Kitewing01App* a = app();
    if (!render || !render2d)
        return;
    const bool post = a && a->_settings.posteffect.enabled;
    if (post)
        a->post_effect_begin(*render);
    begin_device_frame(*render, 0xFF000000u);

    VisualWorld3D* world = VisualWorld3D::Instance();
    Game* game = Game::Instance();
    if (_level_loaded && world->is_initialized()) {
        world->set_ambient(Vector3(0.25f, 0.25f, 0.25f));
        world->set_light_dir(world->sun_light_id(), Vector3(0.0f, -1.0f, 0.5f));
        world->set_light_color(world->sun_light_id(), 0.8f, 0.8f, 0.4f, 1.0f);
        game->select_first_scene();
        world->set_camera(&_camera);
        ps_Manager::Instance()->set_camera(&_camera);
        world->render(VisualWorld3D::passOpaque);
        world->render(VisualWorld3D::passTransparent);
        game->debug_draw_markers(&_camera, 1);
    }
    render->end();
    if (post) {
        a->post_effect_end(*render);
        a->post_effect_render(*render);
    }
    game3d::Actor::update_shadows(*render);
    render->begin();
    render2d->begin();
    MenuSkin::draw_ui(a, 1.0f);
    render2d->end();
    DbgDraw::render(render, _camera.view_matrix(), _camera.projection_matrix());
    render->end();
    render->present();
}

} // namespace ktw1
