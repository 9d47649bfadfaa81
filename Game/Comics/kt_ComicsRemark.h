// ComicsRemark: a character's passing comment, one speech balloon whose tail sits on a point of the screen, with the
// text inside it, shown for a given time: it fades in over FadeIn seconds along s^2 (3 - 2s), stays opaque, fades out
// over the last FadeOut seconds and ends at the first update after its time has run out. A remark shorter than FadeIn
// follows the fade-in until it ends and never fades out. Showing a remark replaces the one showing.
//
// The balloon stretches to its text: the widest row fills the width of the balloon's text area and the rows together
// fill its height, and nothing moves it back onto the screen. The text's alpha is the fade's; its colour's own alpha
// is not used. Main thread only.
#pragma once

#include "Core/math/Vector3.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/FontRenderer.h"
#include "Game/Comics/kt_ComicsConfig.h"
#include "Game/Comics/kt_ComicsText.h"

class Render2D;

namespace ktw1 {

struct ComicsRemark {
    static constexpr f32 FadeIn = 0.7f;  // seconds
    static constexpr f32 FadeOut = 0.5f; // seconds
    static constexpr u32 BalloonLayer = 10;
    static constexpr u32 TextLayer = 9;

    // Lays the rows out in the balloon with its origin (its tail) on the anchor (pixels) and starts the remark: the
    // rows of text split at '|' and '_', measured with the font through render, the colour's red, green and blue
    // from text_colour (ARGB), duration seconds on screen, alpha 0. The portrait is the caller's. False, leaving
    // everything as it was, when the balloon's text area has no width or no height (the caller reports it).
    bool show(const kt_ComicsConfig::Balloon& shape, Font2D text_font, u32 text_colour, const char16_t* text,
              const Vector2& anchor, f32 seconds, Render2D& render);
    // dt in seconds: the fade's alpha at the new time; ends the remark once its remaining time drops below 0.
    void update(f32 dt);
    // Queues the balloon (its first frame, on BalloonLayer) and the rows (TextLayer, left-aligned and vertically
    // centred in boxes of the widest row by the highest) inside render's 2D pass; nothing while inactive. A balloon
    // image whose frame's texture does not resolve is not drawn.
    void draw(Render2D& render) const;

    TextureImage portrait; // the speaker's emotion picture, resolved by the comics
    TextureImage balloon;  // the first balloon record's image
    f32 x = 0, y = 0;      // the balloon's top-left corner, pixels
    f32 text_x = 0, text_y = 0;
    f32 text_width = 0, row_height = 0;
    f32 scale_x = 0, scale_y = 0; // balloon-image units to pixels
    ComicsRows rows;
    Font2D font;
    f32 color[4] = {0, 0, 0, 1}; // r, g, b, a
    f32 duration = 0;
    f32 fade_in = FadeIn;
    f32 fade_out = FadeOut;
    f32 elapsed = 0;
    f32 remaining = 0;
    f32 alpha = 0;
    bool active = false;
};

} // namespace ktw1
