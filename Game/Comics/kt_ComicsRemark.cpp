#include "Game/Comics/kt_ComicsRemark.h"

#include "Core/ct/Handle.h"
#include "Core/math/Matrix3.h"
#include "Engine/Render2D/Render2D.h"

namespace ktw1 {

bool ComicsRemark::show(const kt_ComicsConfig::Balloon& shape, Font2D text_font, u32 text_colour, const char16_t* text,
                        const Vector2& anchor, f32 seconds, Render2D& render) {
    const f32 sw = shape.text_area.size.x, sh = shape.text_area.size.y;
    if (!(sw != 0.0f && sh != 0.0f))
        return false;
    duration = seconds;
    remaining = seconds;
    active = true;
    balloon.construct(shape.image.text());
    font = text_font;
    color[0] = f32((text_colour >> 16) & 0xFF) / 255.0f;
    color[1] = f32((text_colour >> 8) & 0xFF) / 255.0f;
    color[2] = f32(text_colour & 0xFF) / 255.0f;
    color[3] = 1.0f;
    rows.split(text, true);

    text_width = 0;
    row_height = 0;
    for (u32 i = 0; i < rows.count(); ++i) {
        const Vector2 size = render.text_size_w(font, rows.row(i));
        text_width = size.x > text_width ? size.x : text_width;
        row_height = size.y > row_height ? size.y : row_height;
    }
    scale_x = text_width / sw;
    scale_y = row_height * f32(rows.count()) / sh;
    x = anchor.x - shape.origin.x * scale_x;
    y = anchor.y - shape.origin.y * scale_y;
    text_x = x + shape.text_area.origin.x * scale_x;
    text_y = y + shape.text_area.origin.y * scale_y;
    fade_in = FadeIn;
    fade_out = FadeOut;
    elapsed = 0;
    alpha = 0;
    return true;
}

void ComicsRemark::update(f32 dt) {
    if (!active)
        return;
    elapsed += dt;
    if (elapsed < fade_in) {
        alpha = comics_smooth(elapsed / fade_in);
    } else if (duration - fade_out < elapsed && elapsed < duration) {
        const f32 s = (elapsed - duration + fade_out) / fade_out;
        alpha = (1.0f - s) * (1.0f - s) * (1.0f + 2.0f * s);
    } else {
        alpha = elapsed > duration ? 0.0f : 1.0f;
    }
    remaining -= dt;
    if (remaining < 0.0f)
        active = false;
}

void ComicsRemark::draw(Render2D& render) const {
    if (!active)
        return;
    const TextureImage::Frame& frame = balloon.frame(0);
    if (Handle::get(frame.texture.handle))
        render.image_rect(frame, Matrix3(scale_x, 0, x, 0, scale_y, y, 0, 0, 1), BalloonLayer,
                          Render2D::pack_colour(1, 1, 1, alpha), blendAlpha);
    const u32 colour = Render2D::pack_colour(color[0], color[1], color[2], alpha);
    const Vector2 box(text_width, row_height);
    for (u32 i = 0; i < rows.count(); ++i)
        render.text_w(font, text_x, text_y + f32(i) * row_height, TextLayer, box, colour, halignLeft, valignCentre,
                      rows.row(i));
}

} // namespace ktw1
