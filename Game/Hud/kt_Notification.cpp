// The notifications: the module's state, messages (added, advanced, drawn), the banner queue and the script
// function Notification.AddMessage.
#include "Game/Hud/kt_Notification.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/ct/DynArray.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_Serializable.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/Common/kt_RandomAdditive.h"

#include <strings.h>

namespace ktw1::Notification {

namespace {

// A kept text's characters: the rest of a longer one is cut.
constexpr u32 MaxTextUnits = 123;

void keep_text(Text& kept, const char16_t* text) {
    u32 n = 0;
    while (text && text[n] && n < MaxTextUnits)
        ++n;
    kept.assign_units(text ? text : u"", n);
}

using Style = kt_NotificationConfig::Style;

// Below this fade-out length a message is opaque for its whole life.
constexpr f32 LeastFadeOut = 0.001f;
constexpr f32 MessageBoxWidth = 300.0f;
// The banner box's share of the screen: the right 42 % of the width, from 76 % to 88 % of the height, and the
// text's inset from its left and top edges as a share of the height.
constexpr f32 BannerWidth = 0.42f, BannerTop = 0.24f, BannerBottom = 0.12f, BannerInset = 0.02f;

struct State {
    kt_NotificationConfig config{};
    Handle camera;
    DynArray<Message> messages;
    DynArray<BannerText> banner;
    Font2D banner_font;
    f32 banner_box_color[4] = {0.0f, 0.0f, 0.0f, 0.65f};
    f32 banner_text_color[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    bool script_table_created = false;
    RandomAdditive placement; // shared by every message, seeded once
    // The animations of messages that have gone, kept for the next animated messages.
    DynArray<ani2::GenericAnimation*> spare_animations;

    ~State() { free_lists(); }

    void free_lists() {
        for (Message& m : messages)
            delete m.animation;
        for (ani2::GenericAnimation* a : spare_animations)
            delete a;
        messages = DynArray<Message>();
        banner = DynArray<BannerText>();
        spare_animations = DynArray<ani2::GenericAnimation*>();
    }

    // A gone message's animation, kept (or deleted when it cannot be kept).
    void keep_animation(ani2::GenericAnimation* a) {
        if (a && spare_animations.push_back(a) == DynArray<ani2::GenericAnimation*>::npos)
            delete a;
    }
};

State& state() {
    static State s;
    return s;
}

f32 clamp01(f32 v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

f32 eased(f32 a) {
    return clamp01((3.0f - 2.0f * a) * a * a);
}

// A message's opacity before easing.
f32 message_opacity(const Message& m) {
    const Style& style = *m.style;
    if (m.time <= style.opaque_time || style.fadeout_time < LeastFadeOut)
        return 1.0f;
    return clamp01(1.0f - (m.time - style.opaque_time) / style.fadeout_time);
}

// The banner head's opacity before easing.
f32 banner_opacity(f32 time) {
    if (time < BannerFadeIn)
        return clamp01(time / BannerFadeIn);
    if (!(time > BannerFadeIn + BannerHold))
        return 1.0f;
    return clamp01(1.0f - (time - (BannerFadeIn + BannerHold)) / BannerFadeOut);
}

const Style* find_style(const char* name) {
    const kt_NotificationConfig& c = state().config;
    for (const Style& style : c.style)
        if (strcasecmp(style.name.text(), name) == 0)
            return &style;
    return nullptr;
}

cam::Camera* resolve_camera() {
    return static_cast<cam::Camera*>(static_cast<cam::HandleOwner*>(Handle::get(state().camera)));
}

// The animation bound to the style's data with its one output, channel "x", rewound: one a gone message left where
// there is one. A message whose data does not load keeps a new unbound object (the animation has reported it) and
// stays at its point.
ani2::GenericAnimation* start_animation(const char* name) {
    DynArray<ani2::GenericAnimation*>& spare = state().spare_animations;
    ani2::GenericAnimation* animation = nullptr;
    if (!spare.empty()) {
        animation = spare[spare.count() - 1];
        spare.pop_back();
    } else {
        animation = new ani2::GenericAnimation;
    }
    if (animation->bind(name)) {
        const ani2::GenericAnimation::Target x{"x", 0, 1, {0.0f}};
        animation->bind_targets(1, &x);
        animation->rewind();
    } else if (animation->value_count()) {
        // A kept one still holds its last message's outputs.
        delete animation;
        animation = new ani2::GenericAnimation;
    }
    return animation;
}

void check_glyphs(const Style& style, Font2D font, const char16_t* text) {
    const Font* f = Font::resolve(font);
    if (!f)
        return; // FontList::get_font has reported the font
    for (const char16_t* c = text; *c; ++c) {
        if (*c == u' ' || f->find_glyph(u16(*c)))
            continue;
        const char shown = *c > 0x20 && *c < 0x7F ? char(*c) : '?';
        Log::warning(Channel, "font \"%s\" has no glyph for character %c (%04X)\n", style.font.text(), shown, u32(*c));
    }
}

bool has_string_form(int lua_type) {
    return lua_type == LUA_TSTRING || lua_type == LUA_TNUMBER;
}

// Notification.AddMessage(position, style, text): a number as style or text is reported and used in its text
// form; a value without one is reported and nothing is added.
int script_add_message(lua_State* L) {
    script::Args args(L);
    if (!args.check(script::argsExactly3))
        return 0;
    const bool text_ok = has_string_form(args.type());
    const char* text = args.pop_string();
    const bool style_ok = has_string_form(args.type());
    const char* style = args.pop_string();
    const Vector3 at = args.pop_vector();
    if (text_ok && style_ok)
        add_message_utf8(at.x, at.y, at.z, style, text);
    return 0;
}

// The script table is known to the script environment from the program's start.
[[maybe_unused]] const bool s_type_info_registered = ScriptableBase::register_type_info(&type_info());

} // namespace

const ScriptableBase::TypeInfo& type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "AddMessage", 3, &script_add_message},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"Notification", entries};
    return info;
}

// ---- configuration, camera, font ----

void load_config(const char* file_name) {
    State& s = state();
    if (!s.script_table_created && ScriptEnv::Instance()->context()) {
        ScriptableBase::create_shadow(type_info());
        s.script_table_created = true;
    }
    s.config.reset();
    Serializable* view = Serializable::get_or_create(&s.config, &kt_NotificationConfig::attribute_table());
    if (!view) {
        Log::error(Channel, "no configuration object, keeping no styles\n");
        return;
    }
    Serializable::bind_file(view, file_name ? file_name : "", kt_NotificationConfig::NodePath);
}

void set_camera(u32 camera_handle) {
    state().camera = Handle(camera_handle);
}

void set_font(const char* name) {
    state().banner_font = FontList::get_font(name);
}

// ---- messages ----

void add_message(f32 x, f32 y, f32 z, const char* style_name, const char16_t* text) {
    State& s = state();
    cam::Camera* camera = resolve_camera();
    Vector2 at;
    if (!camera || !camera->world_to_screen(x, y, z, at))
        return;
    if (!style_name)
        style_name = "";
    const Style* style = find_style(style_name);
    if (!style) {
        Log::error(Channel, "style named \"%s\" not found, ignoring message\n", style_name);
        return;
    }
    if (!text)
        text = u"";

    Message m;
    keep_text(m.text, text);
    m.style = style;
    m.time = 0.0f;
    m.font = FontList::get_font(style->font.text());
    m.anchor_x = at.x, m.anchor_y = at.y;
    m.x = m.y = 0.0f;
    m.animation = nullptr;
    if (style->animation.text()[0]) {
        m.animation = start_animation(style->animation.text());
        // Placed as every update places it, so that a draw before the first update shows it at its point.
        m.x = m.anchor_x;
        m.y = m.anchor_y + (m.animation->value_count() ? m.animation->values()[0] : 0.0f);
    } else {
        // Within d pixels either side: anchor_x - d + 2d (r mod 10000) / 10000.
        const f32 d = style->pos_deviation;
        m.y = m.anchor_y;
        m.x = m.anchor_x - d + 2.0f * d * s.placement.next_float(1.0f);
    }
    if (s.messages.push_back(m) == Array<Message>::npos) {
        s.keep_animation(m.animation);
        return;
    }
    check_glyphs(*style, m.font, text);
}

void add_message_utf8(f32 x, f32 y, f32 z, const char* style, const char* text) {
    char16_t wide[Utf8Units];
    StringUtil::utf8_to_utf16(text, Utf8Units, wide);
    add_message(x, y, z, style, wide);
}

// ---- the banner ----

void add_text(const char16_t* text) {
    BannerText b;
    keep_text(b.text, text);
    b.time = 0.0f;
    state().banner.push_back(b);
}

// ---- the frame ----

void update(f32 dt) {
    State& s = state();
    for (u32 i = 0; i < s.messages.count();) {
        Message& m = s.messages[i];
        m.time += dt;
        const Style& style = *m.style;
        if (m.animation) {
            m.animation->advance(dt);
            if (m.animation->value_count()) {
                m.x = m.anchor_x;
                m.y = m.anchor_y + m.animation->values()[0];
            }
        } else {
            m.y -= style.speed * dt;
        }
        if (m.time > style.opaque_time + style.fadeout_time) {
            s.keep_animation(m.animation);
            s.messages.erase(&m); // the next message moves into place i
            continue;
        }
        ++i;
    }
    if (!s.banner.empty()) {
        BannerText& head = s.banner[0];
        head.time += dt;
        if (head.time > BannerLife)
            s.banner.erase(&head);
    }
}

void draw(Render2D* render) {
    if (!render)
        return;
    State& s = state();
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 W = f32(width), H = f32(height);

    for (const Message& m : s.messages) {
        if (!Font::resolve(m.font))
            continue; // nothing to draw it with; its style's font was reported when it was added
        const Style& style = *m.style;
        const f32 h = H * style.height;
        TextStyle2D text;
        text.font = m.font;
        text.x = m.x - 0.5f * MessageBoxWidth;
        text.y = m.y - 0.5f * h;
        text.width = MessageBoxWidth;
        text.height = h;
        text.layer = MessageLayer;
        text.colour = (u32(255.0f * eased(message_opacity(m))) << 24) | (style.color & 0x00FFFFFFu);
        text.halign = halignCentre;
        text.valign = valignCentre;
        render->text(text, m.text.text());
    }

    if (s.banner.empty())
        return;
    const BannerText& head = s.banner[0];
    const f32 eased_opacity = eased(banner_opacity(head.time));
    const f32 left = W - BannerWidth * W, top = H - BannerTop * H, bottom = H - BannerBottom * H;
    const f32 inset = BannerInset * H;
    const f32 text_width = BannerWidth * W - inset, text_height = (BannerTop - BannerBottom) * H - inset;
    if (!(text_width > 0.0f) || !(text_height > 0.0f))
        return;
    const f32* box = s.banner_box_color;
    render->rect(left, top, W, bottom, BannerBoxLayer,
                 Render2D::pack_colour(box[0], box[1], box[2], box[3] * eased_opacity), true, blendAlpha);
    if (!Font::resolve(s.banner_font))
        return;
    const f32* ink = s.banner_text_color;
    render->text_in_box(s.banner_font, left + inset, top + inset, BannerTextLayer, text_width, text_height,
                        Render2D::pack_colour(ink[0], ink[1], ink[2], ink[3] * eased_opacity), halignLeft, valignCentre,
                        head.text.text());
}

// ---- the module's life ----

void shutdown() {
    State& s = state();
    s.free_lists();
    Serializable::release(&s.config);
    s.config = kt_NotificationConfig{};
    s.camera = Handle();
    s.banner_font = Font2D();
    s.script_table_created = false;
    s.placement = RandomAdditive();
}

const kt_NotificationConfig& config() {
    return state().config;
}
u32 camera() {
    return state().camera.value();
}
Font2D banner_font() {
    return state().banner_font;
}
u32 message_count() {
    return state().messages.count();
}
const Message* message(u32 i) {
    return i < state().messages.count() ? &state().messages[i] : nullptr;
}
u32 banner_count() {
    return state().banner.count();
}
const BannerText* banner(u32 i) {
    return i < state().banner.count() ? &state().banner[i] : nullptr;
}

} // namespace ktw1::Notification
