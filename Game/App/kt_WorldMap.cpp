#include "Game/App/kt_WorldMap.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Utility.h"
#include "Core/math/Color4.h"
#include "Core/math/Matrix4.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Config/kt_LevelGroups.h"
#include "Game/Config/kt_Param.h"
#include "Platform/win32/win32_Input.h"

#include <cmath>
#include <cstdio>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr i32 PadConfirm = Gamepad::vb_PS_Cross;
constexpr i32 PadBack = Gamepad::vb_PS_Circle;

// Layers, from the back: the map, the buttons, the flame, the name and the stars.
constexpr u32 LayerMap = 230;
constexpr u32 LayerButton = 229;
constexpr u32 LayerFlame = 228;
constexpr u32 LayerLabel = 227;
constexpr u32 White = 0xFFFFFFFFu;
constexpr u32 StarCount = 5;
// The GUI buttons' width, and the name's box and the stars' size, in screen heights.
constexpr f32 MenuButtonWidth = 0.38f;
constexpr f32 NameBoxWidth = 0.2f;
constexpr f32 NameBoxHeight = 0.05f;
constexpr f32 StarSize = 0.03f;

} // namespace

Kitewing01App::WorldMap::WorldMap() = default;

// Destroyed while current (at shutdown no stage is left): the world must not keep calling it.
Kitewing01App::WorldMap::~WorldMap() {
    game3d::World::Instance()->remove_listener(this);
}

Kitewing01App* Kitewing01App::WorldMap::app() const {
    return static_cast<Kitewing01App*>(owner());
}

// ---- buttons and selection ----

void Kitewing01App::WorldMap::build_buttons() {
    Kitewing01App* a = app();
    if (!a)
        return;
    const i32 group = i32(_level_group);
    const u32 n = a->level_count(group);
    if (!_buttons.resize(n)) {
        Log::error(Channel, "no memory for %u world-map buttons\n", n);
        _buttons.clear();
    }
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 half = LevelGroups::MapButtonSize * 0.5f;
    const i32 side = GameUI::to_pixels(LevelGroups::MapButtonSize);
    _selected = 0;
    for (u32 i = 0; i < _buttons.count(); ++i) {
        const i32 uid = a->level_uid(group, i);
        const Vector2 p = a->level_map_position(uid);
        const Vector2 centre = LevelGroups::map_button_centre({p.x, p.y}, f32(width), f32(height));
        LevelButton& b = _buttons[i];
        b.x = f32(GameUI::to_pixels(centre.x - half));
        b.y = f32(GameUI::to_pixels(centre.y - half));
        b.width = b.height = f32(side);
        b.name = a->level_name(group, i);
        b.flags = a->is_level_unlocked(uid) ? flagUnlocked : 0u;
        if (b.unlocked())
            _selected = i;
    }
    if (_buttons.count())
        set_current_level(_selected);

    _bg.construct("ui-back.bg-worldmap");
    _button_image.construct("ui.level_button");
    _button_over_image.construct("ui.level_button_over");
    _fire_image.construct("ui.fire*");
    _star_dark_image.construct("ui.star_dark");
    _star_image.construct("ui.star");
    _font = FontList::get_font("font'menu-item.outlined");
    _fire_time = 0.0f;
}

void Kitewing01App::WorldMap::set_current_level(u32 i) {
    Kitewing01App* a = app();
    if (!a)
        return;
    FixedString<252>& level = a->_game_mode == 1 ? a->_adventure_level : a->_arena_level;
    char name[MaxLevelName + 1] = {};
    const char* config = a->level_config(i32(_level_group), i);
    std::snprintf(name, sizeof(name), "%s", config ? config : "");
    level.assign(name);
    Log::note(Channel, "cur.level = \"%s\"\n", level.text());
}

void Kitewing01App::WorldMap::select_towards(f32 dx, f32 dy) {
    f32 length = std::sqrt(dx * dx + dy * dy);
    if (length > 1e-6f) {
        dx /= length;
        dy /= length;
    }
    if (_selected >= _buttons.count())
        return;
    const LevelButton& from = _buttons[_selected];
    const auto score = [&](const LevelButton& to) { return (to.x - from.x) * dx + (to.y - from.y) * dy; };
    i32 taken = -1;
    f32 best = 0.0f;
    if (_selected > 0 && _buttons[_selected - 1].unlocked()) {
        const f32 s = score(_buttons[_selected - 1]);
        if (s > 0.0f) {
            taken = i32(_selected) - 1;
            best = s;
        }
    }
    if (_selected + 1 < _buttons.count() && _buttons[_selected + 1].unlocked()) {
        const f32 s = score(_buttons[_selected + 1]);
        if (s > best)
            taken = i32(_selected) + 1;
    }
    if (taken < 0)
        return;
    _selected = u32(taken);
    if (Kitewing01App* a = app())
        a->play_ui_sound("ui--select", 1.0f);
    set_current_level(_selected);
}

f32 Kitewing01App::WorldMap::advance_flame(f32 time, f32 seconds, u32 frame_count) {
    if (frame_count == 0)
        return 0.0f;
    const f32 n = f32(frame_count);
    time += FlameRate * seconds;
    // Whole frames wrap away; a time that is not a number or negative starts again.
    if (!(time >= 0.0f))
        return 0.0f;
    if (time >= n)
        time = std::fmod(time, n);
    return time < n ? time : 0.0f;
}

// ---- stage operations ----

void Kitewing01App::WorldMap::initialize() {
    build_buttons();
    _clicked = 0;
}

void Kitewing01App::WorldMap::enter() {
    Kitewing01App* a = app();
    if (!a)
        return;
    game3d::World::Instance()->add_listener(this);
    _level_group = a->_game_mode == 1 ? a->_adventure_level_group : a->_arena_level_group;
    build_buttons();
    const u32 level_count = a->level_count(i32(_level_group));
    ASSERT_TEXT(_buttons.count() == level_count, "_marker.count() == level_count");
    Log::note(Channel, "world-map\n");
    _fading = 1;
    _fade.start(1.0f, 0.0f, FadeSeconds);
    GameUI::reset();
    a->set_stage_flag(true);
    load_music();
    start_segment(SegmentId, SegmentName);
}

void Kitewing01App::WorldMap::leave() {
    _music->stop();
    game3d::World::Instance()->remove_listener(this);
    stop_segment();
    if (Kitewing01App* a = app())
        a->set_stage_flag(false);
}

void Kitewing01App::WorldMap::load_music() {
    DataTree tree;
    if (!DataUtility::parse_file(MusicConfig, &tree)) {
        Log::warning(Channel, "no map music in \"%s\"\n", MusicConfig);
        return;
    }
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    const DataTree::Node* node = root ? root->find_child("kt_MusicPlayerConfig") : nullptr;
    if (!node) {
        Log::warning(Channel, "no block \"kt_MusicPlayerConfig\" in \"%s\"\n", MusicConfig);
        return;
    }
    _music->remove_tracks();
    _music->load(node);
    _music->play_immediately("bgm");
}

void Kitewing01App::WorldMap::update(u32 dt_ms) {
    Kitewing01App* a = app();
    if (!a)
        return;
    const f32 s = f32(dt_ms) * 0.001f;
    run_store_callbacks();
    if (_fading) {
        _fade.update(s);
        if (_fade.is_finished())
            _fading = 0;
    }
    _fire_time = advance_flame(_fire_time, s, _fire_image.frame_count());

    const f32 b = ktw1_Param::instance().ui.button_height;
    const f32 w = MenuButtonWidth * GameUI::unit_scale();
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::orientVertical, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, b, GameUI::sizerPlain);
    GameUI::set_next_id("wmap.back");
    const bool back = GameUI::button("$IDS_BACK", w, b);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::set_next_id("wmap.play");
    const bool play = GameUI::button("$IDS_PLAY", w, b);
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_frame(s, nullptr);

    u32 target = 0;
    if (play) {
        set_current_level(_selected);
        target = StageMission;
    } else if (back) {
        target = StageMainMenu;
    }
    if (GameUI::key_pressed(VK_ESCAPE) || GameUI::pad_button_pressed(PadBack))
        target = StageMainMenu;
    if (GameUI::key_pressed(VK_RETURN) || GameUI::pad_button_pressed(PadConfirm)) {
        set_current_level(_selected);
        target = StageMission;
    }
    if (!target)
        return;
    a->play_ui_sound(target == StageMission ? "ui--click" : "ui--back", 1.0f);
    a->switch_to(target);
}

// ---- input ----

void Kitewing01App::WorldMap::on__keyboard_key_pressed(int key) {
    f32 dx = 0.0f, dy = 0.0f;
    switch (key) {
    case VK_LEFT:
        dx = -1.0f;
        break;
    case VK_RIGHT:
        dx = 1.0f;
        break;
    case VK_UP:
        dy = -1.0f;
        break;
    case VK_DOWN:
        dy = 1.0f;
        break;
    default:
        break;
    }
    select_towards(dx, dy);
    Kitewing01App* a = app();
    if (!a || a->is_retail())
        return;
    if (key == 'Q') {
        a->quit();
    } else if (key == 'R') {
        a->reset_current_profile();
        a->write_save_data();
    }
}

void Kitewing01App::WorldMap::on__gamepad_button_pressed(int pad, int button) {
    Gamepad* gamepad = pad >= 0 ? InputSystem::Instance()->gamepad(u32(pad)) : nullptr;
    f32 dx = 0.0f, dy = 0.0f;
    if (gamepad) {
        if (button == gamepad->button_of(Gamepad::vb_PS_Left))
            dx = -1.0f;
        else if (button == gamepad->button_of(Gamepad::vb_PS_Right))
            dx = 1.0f;
        else if (button == gamepad->button_of(Gamepad::vb_PS_Up))
            dy = -1.0f;
        else if (button == gamepad->button_of(Gamepad::vb_PS_Down))
            dy = 1.0f;
    }
    select_towards(dx, dy);
}

void Kitewing01App::WorldMap::on__mouse_button_pressed(int button) {
    if (button == 0)
        _clicked = 1;
}

// ---- drawing ----

u32 Kitewing01App::WorldMap::current_best_rank(const LevelButton& button) {
    Kitewing01App* a = app();
    if (!a || !button.unlocked())
        return 0;
    ktw1_SaveData::LevelInfo* record = a->_game_mode == 1 ? a->adventure_level_record() : a->arena_level_record();
    return record && record->best_rank > 0 ? u32(record->best_rank) : 0u;
}

void Kitewing01App::WorldMap::draw_selection(const LevelButton& b, f32 alpha) {
    Render2D* r2d = Render2D::Instance();
    const Color4 colour(1.0f, 1.0f, 1.0f, alpha);
    if (const u32 frames = _fire_image.frame_count()) {
        const u32 frame = u32(_fire_time) < frames ? u32(_fire_time) : frames - 1;
        r2d->image(_fire_image.frame(frame), b.x - b.width * 0.5f, b.y - b.height * 0.5f - 0.6f * b.height,
                   2.0f * b.width, 2.0f * b.height, LayerFlame, colour, blendAlpha, 0);
    }
    const f32 box_w = f32(GameUI::to_pixels(NameBoxWidth));
    const f32 box_h = f32(GameUI::to_pixels(NameBoxHeight));
    const f32 cx = b.x + b.width * 0.5f;
    const f32 cy = b.y + 1.3f * b.height;
    if (b.name && box_w > 0.0f && box_h > 0.0f)
        r2d->text_in_box(_font, cx - box_w * 0.5f, cy - box_h * 0.5f, LayerLabel, box_w, box_h, White, 2, 2, b.name);
    const f32 star = f32(GameUI::to_pixels(StarSize));
    const f32 top = cy + box_h * 0.5f + 0.25f * star;
    const u32 rank = current_best_rank(b);
    for (u32 k = 1; k <= StarCount; ++k) {
        const TextureImage& image = rank >= k ? _star_image : _star_dark_image;
        r2d->image(image.frame(0), cx - 2.5f * star + f32(k - 1) * star, top, star, star, LayerLabel,
                   Color4(1.0f, 1.0f, 1.0f, 1.0f), blendAlpha, 0);
    }
}

void Kitewing01App::WorldMap::draw_buttons() {
    Render2D* r2d = Render2D::Instance();
    const Vector2 cursor = GameUI::cursor_pos();
    i32 px = 0, py = 0;
    GameUI::size_to_pixels(cursor.x, cursor.y, px, py);
    for (u32 i = 0; i < _buttons.count(); ++i) {
        const LevelButton& b = _buttons[i];
        const f32 ddx = f32(px) - (b.x + b.width * 0.5f);
        const f32 ddy = f32(py) - (b.y + b.height * 0.5f);
        const f32 reach = 0.5f * std::sqrt(b.width * b.width + b.height * b.height);
        const bool hovered = b.unlocked() && std::sqrt(ddx * ddx + ddy * ddy) < reach;
        if (_clicked && hovered) {
            _selected = i;
            if (Kitewing01App* a = app())
                a->play_ui_sound("ui--select", 1.0f);
            set_current_level(i);
        }
        const f32 alpha = b.unlocked() ? 1.0f : LockedAlpha;
        const TextureImage& image = hovered ? _button_over_image : _button_image;
        r2d->image(image.frame(0), b.x, b.y, b.width, b.height, LayerButton, Color4(1.0f, 1.0f, 1.0f, alpha),
                   blendAlpha, 0);
    }
    // The selection is drawn after every button has had the click, so that a newly chosen level shows at once.
    if (_selected < _buttons.count()) {
        const LevelButton& b = _buttons[_selected];
        draw_selection(b, b.unlocked() ? 1.0f : LockedAlpha);
    }
}

void Kitewing01App::WorldMap::draw() {
    RenderDX9* render = VideoSystem::Instance()->render();
    Kitewing01App* a = app();
    if (render && a) {
        render->begin();
        render->clear(0, 1.0f);
        Render2D* r2d = Render2D::Instance();
        r2d->begin();
        u32 width = 0, height = 0;
        Core::Instance()->window_size(1, width, height);
        r2d->image_fit(_bg.frame(0), 0.0f, 0.0f, f32(width), f32(height), LayerMap, Color4(1.0f, 1.0f, 1.0f, 1.0f),
                       blendAlpha, fitCover);
        draw_buttons();
        MenuSkin::draw_ui(a, 1.0f);
        r2d->end();
        if (_fading)
            _fade.draw(*render);
        if (a->_overlay.visible()) {
            a->_overlay.draw();
            DbgDraw::render(render, Matrix4(), Matrix4());
        }
        render->end();
        a->_overlay.draw_render_stats(*render);
        render->present();
    }
    _clicked = 0;
}

} // namespace ktw1
