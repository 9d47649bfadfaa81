// Kitewing01App::Mission: the frame's drawing, the treasure panel, the click-to-start box and the menus' place.
#include "Game/App/kt_Mission.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/DebugDraw/dbg_MessageBoard.h"
#include "Engine/DebugDraw/dbg_WatchList.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Render2D/Drawable2D.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Render2D/Text2D.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Common/kt_WholeCount.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ktw1 {

namespace {

constexpr u32 ClearColour = 0xFF8C99E5u;
constexpr u32 ClickBoxColour = 0x990C0C0Cu;
constexpr u32 ClickTextColour = 0xFFFF7F00u;
constexpr u32 GoldTextColour = 0xFFFF9900u;
constexpr f32 ClickBoxWidth = 500.0f;
constexpr f32 ClickBoxTop = 300.0f;
constexpr f32 ClickBoxBottom = 350.0f;
constexpr u32 PanelBackgroundLayer = 12;
constexpr u32 PanelIconLayer = 10;
constexpr u32 FlightIconLayer = 9;
constexpr f32 FlightDepth = 10.0f;
constexpr const char* TreasureEffectClass = "ktw1'TreasureUI";
constexpr u32 TreasureEffectRunMs = 86400000u;

u32 ceil_div(u32 n, u32 d) {
    return d ? (n + d - 1) / d : 0;
}

} // namespace

Kitewing01App::Mission::TreasurePanelLayout Kitewing01App::Mission::treasure_panel_layout(u32 w, u32 h,
                                                                                          const u32 (&kind_count)[3]) {
    TreasurePanelLayout out;
    const f32 s = 0.03f * f32(h);
    out.cell[0] = s;
    out.cell[1] = 1.5f * s;
    out.cell[2] = 2.0f * s;
    out.width = 8.0f * s;
    out.per_row[0] = 8;
    out.per_row[1] = out.cell[1] > 0.0f ? u32(std::floor(out.width / out.cell[1])) : 1;
    out.per_row[2] = out.cell[2] > 0.0f ? u32(std::floor(out.width / out.cell[2])) : 1;
    for (u32 k = 0; k < 3; ++k)
        out.rows[k] = ceil_div(kind_count[k], out.per_row[k]);
    out.margin = std::floor(0.02f * f32(h));
    out.gap = std::floor(0.006f * f32(h));
    out.left = std::floor(f32(w) - out.width - 1.5f * out.margin);
    out.top = std::floor(1.5f * out.margin);
    out.group_top[0] = out.top;
    out.group_top[1] = out.group_top[0] + f32(out.rows[0]) * out.cell[0] + out.gap;
    out.group_top[2] = out.group_top[1] + f32(out.rows[1]) * out.cell[1] + out.gap;
    out.bg_x = out.left - out.margin;
    out.bg_y = out.top - out.margin;
    out.bg_w = out.width + 2.0f * out.margin;
    out.bg_h = f32(out.rows[0]) * out.cell[0] + f32(out.rows[1]) * out.cell[1] + f32(out.rows[2]) * out.cell[2] +
               2.0f * out.margin;
    out.gold_x = out.left;
    out.gold_y = out.group_top[2] + out.cell[2] + out.margin;
    out.gold_w = out.width;
    out.gold_h = 1.5f * s;
    return out;
}

void Kitewing01App::Mission::treasure_cell(const TreasurePanelLayout& layout, u32 kind, u32 index,
                                           TreasureRecord& out) {
    const u32 k = kind < 3 ? kind : 0;
    const f32 cell = layout.cell[k];
    const u32 per_row = layout.per_row[k] ? layout.per_row[k] : 1;
    const f32 column = f32(index % per_row), row = f32(index / per_row);
    const f32 g = 0.06f * cell;
    out.left = layout.left + column * cell + g;
    out.top = layout.group_top[k] + row * cell + g;
    out.right = layout.left + column * cell + cell - 2.0f * g;
    out.bottom = layout.group_top[k] + row * cell + cell - 2.0f * g;
    out.flags |= TreasureRecord::flagUiRectValid;
}

f32 Kitewing01App::Mission::treasure_pulse(f32 q) {
    if (q < 0.3f) {
        const f32 v = q / 0.3f;
        return v * v;
    }
    if (q <= 0.6f)
        return 1.0f;
    const f32 u = (q - 0.6f) / 0.39999998f;
    return 1.0f - (3.0f - 2.0f * u) * u * u;
}

f32 Kitewing01App::Mission::clamp_unit(f32 v) {
    if (v <= -0.001f)
        return 0.0f;
    if (v - 1.0f >= 0.001f)
        return 1.0f;
    return v;
}

f32 Kitewing01App::Mission::menu_opacity(bool death_menu, f32 death_menu_seconds) {
    if (!death_menu)
        return 1.0f;
    f32 t = 0.5f * death_menu_seconds;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (3.0f - 2.0f * t) * t * t;
}

bool Kitewing01App::Mission::cursor_shown(u32 input_class, bool holding, bool death_menu, bool keyboard_aim) {
    if (death_menu || keyboard_aim)
        return false;
    if (holding)
        return input_class == 2;
    return input_class == 0 || input_class == 2;
}

// The frame in its fixed order: the lit world and the debug views, the post effect, the shadows, then the 2D pass
// (the click-to-start box, the prompts and the cursor, the HUD and the treasure panel, the comics, the popup, the
// menus), the health bars, the fade and the developer overlays.
void Kitewing01App::Mission::draw() {
    Kitewing01App* application = app();
    RenderDX9* render = VideoSystem::Instance()->render();
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    _camera.set_horz_fov(85.0f, h ? f32(w) / f32(h) : 16.0f / 9.0f);
    if (!render)
        return;
    const bool post = application && application->_settings.posteffect.enabled;
    const bool draw_visual = !application || application->_settings.draw_visual;
    const bool draw_hud = (!application || application->_settings.draw_hud) && _hud_visible;
    const bool draw_debug = application && application->_settings.draw_debug;
    const bool comics_active = application && application->_comics.is_active();
    if (post)
        application->post_effect_begin(*render);
    begin_device_frame(*render, ClearColour);
    VisualWorld3D* world = VisualWorld3D::Instance();
    const bool world_ready = _level_loaded && world->is_initialized();
    Game* game = Game::Instance();
    if (world_ready) {
        world->set_ambient(Vector3(0.25f, 0.25f, 0.25f));
        world->set_light_dir(world->sun_light_id(), Vector3(0.7f, -1.0f, 0.7f));
        world->set_light_color(world->sun_light_id(), 0.8f, 0.8f, 0.4f, 1.0f);
        game->select_first_scene();
        world->set_camera(&_camera);
        if (draw_debug)
            world->render(VisualWorld3D::passDebug);
    }
    if (PhysWorld* physics = PhysWorld::Instance()) {
        physics->set_draw_clipmesh(application && application->_settings.draw_clipping);
        physics->set_draw_world(draw_debug);
        physics->debug_draw(_camera.view_matrix(), _camera.projection_matrix(), *render);
    }
    if (draw_visual && world_ready) {
        ps_Manager::Instance()->set_camera(&_camera);
        world->render(VisualWorld3D::passOpaque);
        world->render(VisualWorld3D::passTransparent);
        game->debug_draw_markers(&_camera, 1);
    }
    if (post) {
        render->end();
        application->post_effect_end(*render);
        application->post_effect_render(*render);
        render->begin();
    }
    if (draw_debug) {
        game->debug_draw_markers(&_camera, 2);
        _scenic_cam.debug_draw();
        AudioWorld3D::Instance()->visualize(*render, AudioWorld3D::DebugPass);
    }
    render->end();
    if (draw_visual)
        game3d::Actor::update_shadows(*render);
    render->begin();
    Render2D* render2d = Render2D::Instance();
    render2d->begin();
    if (_player_count == 0)
        draw_click_to_start(*render2d, w);
    if (!_pause_menu_active && !comics_active) {
        draw_prompts(*render2d);
        const u32 input_class = application ? application->last_input_device_class() : 0;
        const bool holding = _player_ctrl[0] && _player_ctrl[0]->is_grabbing();
        if (_player_ctrl[0] && cursor_shown(input_class, holding, _death_menu != 0, _keyboard_aim != 0))
            _cursor.draw(*_player_ctrl[0], render2d);
    }
    if (draw_hud && !comics_active) {
        _hud.draw(*render2d);
        draw_treasure_panel(*render2d);
        _minimap.draw(render2d);
        Notification::draw(render2d);
    }
    if (application && !application->_settings.dont_show_dialogs)
        application->_comics.draw(render2d);
    game->draw_popup(render2d);
    draw_menus();
    render2d->end();
    if (draw_hud)
        _health_indicator.draw(render2d);
    for (u32 i = 0; i < TreasureFlightCount; ++i)
        if (_treasure_flights[i].system)
            _treasure_flights[i].system->draw(*render, VisualWorld3D::passTransparent);
    if (_fading_in || _fading_out || _level_ending)
        _fade.draw(*render);
    DbgWatchList::instance().draw();
    if (application)
        application->_overlay.draw();
    _dashboard.draw();
    _debug_hud.draw();
    if (_screen_log_visible)
        game3d::MessageBoard::Instance()->draw();
    DbgDraw::render(render, _camera.view_matrix(), _camera.projection_matrix());
    render->end();
    copy_render_stats(*render, _render_stats);
    if (application)
        application->_overlay.draw_render_stats(*render);
    copy_render_stats(*render, _render_stats_after);
    render->present();
}

void Kitewing01App::Mission::copy_render_stats(RenderDX9& render, u32 (&out)[RenderStatCount]) {
    const u32* stats = render.frame_stats();
    for (u32 i = 0; i < RenderStatCount; ++i)
        out[i] = stats ? stats[i] : 0;
}

void Kitewing01App::Mission::draw_menus() {
    if (!_pause_menu_active && !_death_menu)
        return;
    MenuSkin::draw_ui(app(), menu_opacity(_death_menu != 0, _death_menu_time));
}

void Kitewing01App::Mission::treasure_flight_curve(Curve& curve, u32 w, u32 h, f32 cx, f32 cy) {
    const Vector3 points[4] = {Vector3(0.5f * f32(w), 0.4f * f32(h), 0.0f), Vector3(0.5f * f32(w), 0.0f, 0.0f),
                               Vector3(cx - 0.1f * f32(h), cy, 0.0f), Vector3(cx, cy, 0.0f)};
    curve.clear();
    curve.add_bezier_part(points, 4);
}

Vector3 Kitewing01App::Mission::treasure_flight_point(const Curve& curve, f32 t) {
    return curve.point_at(t * t * curve.length(), 0, nullptr, nullptr, nullptr);
}

void Kitewing01App::Mission::start_treasure_flight(u32 treasure_i) {
    ASSERT_TEXT(treasure_i < _treasures.count(), "treasure_i < _treasure.count()");
    if (treasure_i >= _treasures.count())
        return;
    Kitewing01App* application = app();
    if (application && !application->_settings.draw_hud)
        return;
    TreasureRecord& treasure = _treasures[treasure_i];
    ASSERT_TEXT(treasure.flags & TreasureRecord::flagUiRectValid, "treasure->ui_rect_valid");
    u32 slot = TreasureFlightCount;
    for (u32 i = 0; i < TreasureFlightCount && slot == TreasureFlightCount; ++i)
        if (!(_treasure_flights[i].flags & TreasureFlight::flagFlying) && !_treasure_flights[i].system)
            slot = i;
    if (slot == TreasureFlightCount)
        return;
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    TreasureFlight& flight = _treasure_flights[slot];
    treasure_flight_curve(flight.curve, w, h, 0.5f * (treasure.left + treasure.right),
                          0.5f * (treasure.top + treasure.bottom));
    flight.duration = TreasureFlightTime;
    flight.elapsed = 0.0f;
    flight.flags |= TreasureFlight::flagFlying;
    Vector3 start;
    _camera.screen_to_world(0.5f * f32(w), 0.4f * f32(h), FlightDepth, &start);
    Matrix4 transform;
    transform.set_column(3, start);
    flight.system = ps_Manager::Instance()->spawn(TreasureEffectClass, "default", transform);
    if (flight.system) {
        flight.system->clear_stopping_and_released();
        flight.system->set_running(true, TreasureEffectRunMs);
        flight.system->set_enabled(true);
    }
    treasure.flight_slot = i32(slot);
}

void Kitewing01App::Mission::update_treasure_flights(f32 s) {
    for (u32 i = 0; i < TreasureFlightCount; ++i) {
        TreasureFlight& flight = _treasure_flights[i];
        if (flight.flags & TreasureFlight::flagFlying) {
            flight.elapsed += s;
            if (flight.elapsed > flight.duration) {
                flight.flags &= ~u32(TreasureFlight::flagFlying);
                for (u32 k = 0; k < _treasures.count(); ++k)
                    if (_treasures[k].flight_slot == i32(i)) {
                        _treasures[k].flight_slot = -1;
                        _treasures[k].flags |= TreasureRecord::flagPulsing;
                        _treasures[k].pulse_time = 0.0f;
                        _treasures[k].pulse_length = TreasurePulseTime;
                    }
                if (flight.system)
                    flight.system->set_running(false, 0);
            }
        } else if (flight.system && flight.system->particle_count() == 0) {
            flight.system->set_released(true);
            flight.system = nullptr;
        }
    }
    for (u32 k = 0; k < _treasures.count(); ++k) {
        TreasureRecord& t = _treasures[k];
        if (!(t.flags & TreasureRecord::flagPulsing))
            continue;
        t.pulse_time += s;
        if (t.pulse_time >= t.pulse_length)
            t.flags &= ~u32(TreasureRecord::flagPulsing);
    }
}

void Kitewing01App::Mission::draw_treasure_panel(Render2D& r) {
    if (frame_boolean_var("BossLevel"))
        return;
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    const TreasurePanelLayout layout = treasure_panel_layout(w, h, _treasure_kind_count);
    r.image(_bg_black.frame(0), layout.bg_x, layout.bg_y, layout.bg_w, layout.bg_h, PanelBackgroundLayer,
            Color4(0.3f, 0.3f, 0.3f, 0.99f), blendAlpha, 0);
    for (u32 i = 0; i < _treasures.count(); ++i) {
        TreasureRecord& t = _treasures[i];
        if (!(t.flags & TreasureRecord::flagUiRectValid))
            treasure_cell(layout, t.kind, t.index, t);
        ASSERT_TEXT(t.icon_i != InvalidIndex, "t->icon_i != InvalidIndex");
        const TextureImage& icon = pickup_icon(t.icon_i >= 0 ? u32(t.icon_i) : 0).icon;
        if (t.flight_slot >= 0 && u32(t.flight_slot) < TreasureFlightCount) {
            TreasureFlight& flight = _treasure_flights[t.flight_slot];
            const f32 share = flight.duration > 0.0f ? flight.elapsed / flight.duration : 1.0f;
            const Vector3 p = treasure_flight_point(flight.curve, share);
            const f32 fw = t.right - t.left, fh = t.bottom - t.top;
            r.image(icon.frame(0), p.x - 0.5f * fw, p.y - 0.5f * fh, fw, fh, FlightIconLayer,
                    Color4(1.0f, 1.0f, 1.0f, clamp_unit(share / 0.3f)), blendAlpha, 0);
            if (flight.system) {
                Vector3 at;
                _camera.screen_to_world(p.x, p.y, FlightDepth, &at);
                Matrix4 local;
                local.set_column(3, at);
                flight.system->set_local_xform(local);
            }
        }
        f32 x = t.left, y = t.top, iw = t.right - t.left, ih = t.bottom - t.top;
        if (t.flags & TreasureRecord::flagPulsing) {
            const f32 q = t.pulse_length > 0.0f ? t.pulse_time / t.pulse_length : 1.0f;
            const f32 d = 0.5f * iw * treasure_pulse(q);
            x -= d;
            y -= d;
            iw += 2.0f * d;
            ih += 2.0f * d;
        }
        const bool lit = (t.flags & TreasureRecord::flagCollected) && t.flight_slot < 0;
        const Color4 colour = lit ? Color4(1.0f, 1.0f, 1.0f, 1.0f) : Color4(0.6f, 0.6f, 0.6f, 0.3f);
        r.image(icon.frame(0), x, y, iw, ih, PanelIconLayer, colour, blendAlpha, 0);
    }
    TextStyle2D style;
    style.font = _font_hud;
    style.x = layout.gold_x;
    style.y = layout.gold_y;
    style.width = layout.gold_w;
    style.height = layout.gold_h;
    style.layer = PanelIconLayer;
    style.colour = GoldTextColour;
    style.halign = halignCentre;
    style.valign = valignCentre;
    char text[24];
    treasure_gold_text(frame_number_var("Gold"), frame_number_var("MaxGold"), text);
    r.text_printf(style, "%s", text);
}

void Kitewing01App::Mission::treasure_gold_text(f32 gold, f32 max_gold, char (&out)[24]) {
    std::snprintf(out, sizeof(out), "%u/%u", whole_count(gold), whole_count(max_gold));
}

void Kitewing01App::Mission::draw_click_to_start(Render2D& r, u32 w) {
    const f32 x0 = (f32(w) - ClickBoxWidth) * 0.5f;
    const f32 x1 = f32(w) - x0;
    r.rect(x0, ClickBoxTop, x1, ClickBoxBottom, 2, ClickBoxColour, true, blendAlpha);
    r.print(_font_menu_item, x0, ClickBoxTop, 1, Vector2(x1 - x0, ClickBoxBottom - ClickBoxTop), ClickTextColour,
            halignCentre, valignCentre, "%s", "Player1 click to start");
}

} // namespace ktw1
