// Kitewing01App::Mission: the interaction prompts, labels such as "Interact" over what the hero can use or grab.
#include "Game/App/kt_Mission.h"

#include "Core/app/Core.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Render2D/Drawable2D.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Render2D/Text2D.h"
#include "Game/Control/kt_PlayerController.h"

#include <cstdio>
#include <cstring>

namespace ktw1 {

namespace {

constexpr const char* InteractCommand = "$CTRL--INTERACT";
constexpr const char* InteractLabel = "Interact";
constexpr const char* GrabCommand = "$CTRL--GRAB";
constexpr const char* GrabLabel = "$IDS_GRAB";
constexpr u32 PromptTextColour = 0xFF9900u; // RGB; the alpha follows the fade
constexpr u32 PromptBackgroundLayer = 11;
constexpr u32 PromptTextLayer = 10;
constexpr f32 PromptHeightShare = 0.06f; // of the window's height
constexpr u32 PromptUtf16Size = 124;

// The actor of a uid, or null for 0 and for an actor that is gone.
game3d::Actor* live_actor(u32 uid) {
    return uid ? game3d::Actor::find_by_uid(uid) : nullptr;
}

u32 find_prompt(const Array<Kitewing01App::Mission::InteractionPrompt>& prompts, u32 actor) {
    for (u32 i = 0; i < prompts.count(); ++i)
        if (prompts[i].actor == actor)
            return i;
    return prompts.count();
}

} // namespace

f32 Kitewing01App::Mission::prompt_fade(u32 state, f32 time) {
    if (state == promptAppearing) {
        const f32 u = time / PromptInTime;
        return (3.0f - 2.0f * u) * u * u;
    }
    if (state == promptDisappearing) {
        const f32 u = time / PromptOutTime;
        return 1.0f - (3.0f - 2.0f * u) * u * u;
    }
    return 1.0f;
}

f32 Kitewing01App::Mission::prompt_width(f32 height, const char* label) {
    return 0.5f * height * f32((label ? std::strlen(label) : 0) + 3);
}

void Kitewing01App::Mission::prompt_words(const game3d::Actor& actor, const char*& command, const char*& label) {
    command = InteractCommand;
    label = InteractLabel;
    if (actor.has_tag(game3d::Actor::tag_mask("Grabbable"))) {
        command = GrabCommand;
        label = GrabLabel;
    }
    const u32 message = StringUtil::hash("message");
    if (game3d::SharedData::actors().has_string_var(actor.uid(), message))
        if (const char* text = game3d::SharedData::actors().string_var(actor.uid(), message))
            label = text;
}

void Kitewing01App::Mission::update_prompts(f32 s) {
    for (u32 slot = 0; slot < MaxPlayerCount; ++slot) {
        PlayerController* controller = _player_ctrl[slot];
        const bool qualifies = player_actor(slot) && controller && controller->is_active();
        u32 target = 0, grab = 0;
        if (qualifies) {
            if (game3d::Actor* t = live_actor(controller->interactive_in_reach())) {
                const bool in_progress = t->has_boolean_var(StringUtil::hash("in_progress")) &&
                                         t->boolean_var(StringUtil::hash("in_progress"));
                if (!in_progress && !t->has_tag(game3d::Actor::tag_mask("Pickup")))
                    target = t->uid();
            }
            if (game3d::Actor* g = live_actor(controller->grabbable_in_reach()))
                if (!controller->is_grabbing())
                    grab = g->uid();
        }
        // Prompts of the wanted actors stay as they are (a fading one keeps fading); the others fade out.
        for (u32 i = 0; i < _prompts.count(); ++i) {
            InteractionPrompt& p = _prompts[i];
            if (p.actor && (p.actor == target || p.actor == grab))
                continue;
            if (p.state != promptDisappearing) {
                p.state = promptDisappearing;
                p.time = 0.0f;
            }
        }
        if (!qualifies)
            continue;
        for (const u32 wanted : {target, grab}) {
            if (!wanted || find_prompt(_prompts, wanted) < _prompts.count())
                continue;
            InteractionPrompt prompt;
            prompt.actor = wanted;
            _prompts.push_back(prompt);
        }
        break;
    }

    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    for (u32 i = 0; i < _prompts.count();) {
        InteractionPrompt& p = _prompts[i];
        p.time += s;
        if (p.state == promptAppearing && p.time > PromptInTime)
            p.state = promptShown;
        const bool finished = p.state == promptDisappearing && p.time > PromptOutTime;
        game3d::Actor* actor = live_actor(p.actor);
        if (actor) {
            const char* command = nullptr;
            const char* label = nullptr;
            prompt_words(*actor, command, label);
            char text[PromptTextLength + 1];
            std::snprintf(text, sizeof(text), "%s %s", command, label);
            p.text.assign(text);
            Vector3 anchor = actor->world_position();
            const u32 offset = StringUtil::hash("offset");
            if (actor->has_number_var(offset))
                anchor.y += actor->number_var(offset);
            Vector2 screen;
            _camera.world_to_screen(anchor.x, anchor.y, anchor.z, screen);
            p.x = screen.x;
            p.y = screen.y;
            p.height = PromptHeightShare * f32(h);
            p.width = prompt_width(p.height, label);
        }
        if (!actor || finished)
            _prompts.erase(&_prompts[i]);
        else
            ++i;
    }
}

void Kitewing01App::Mission::draw_prompt(Render2D& r, const InteractionPrompt& p, const TextureImage& background,
                                         Font2D font) {
    const f32 k = prompt_fade(p.state, p.time);
    const f32 hh = p.height;
    r.image(background.frame(0), p.x - 0.5f * p.width - 0.25f * hh, p.y - 0.5f * hh - 0.1f * hh, p.width + 0.5f * hh,
            1.2f * hh, PromptBackgroundLayer, Color4(1.0f, 1.0f, 1.0f, clamp_unit(0.7f * k)), blendAlpha, 0);
    TextStyle2D style;
    style.font = font;
    style.x = p.x - 0.5f * p.width;
    style.y = p.y - 0.5f * hh - 0.11f * hh;
    style.width = p.width;
    style.height = hh;
    style.layer = PromptTextLayer;
    style.colour = u32(clamp_unit(k) * 255.0f) << 24 | PromptTextColour;
    style.halign = halignCentre;
    style.valign = valignCentre;
    char16_t text[PromptUtf16Size];
    StringUtil::utf8_to_utf16(p.text.text(), PromptUtf16Size, text);
    r.text(style, text);
}

void Kitewing01App::Mission::draw_prompts(Render2D& r) {
    for (u32 i = 0; i < _prompts.count();) {
        if (!live_actor(_prompts[i].actor)) {
            _prompts.erase(&_prompts[i]);
            continue;
        }
        draw_prompt(r, _prompts[i], _bg_black, _font_menu_item_outlined);
        ++i;
    }
}

} // namespace ktw1
