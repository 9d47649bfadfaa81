#include "Engine/Render2D/Glyph.h"

#include "Core/base/Debug.h"

Glyph::Glyph(u16 code, Texture_ref texture) : _code(code), _tex(texture) {
    ASSERT_TEXT(!_tex.handle.is_null(), "_tex");
}

void Glyph::set_rect(f32 ua, f32 va, f32 ub, f32 vb) {
    _ua = ua, _va = va, _ub = ub, _vb = vb;
    _image.set_uv(_tex, ua, va, ub, vb, false);
    _frame = _image.frame(0);
    _framed = true;
}

void Glyph::draw(const Matrix3& transform, u8 layer, GlyphTarget& target) const {
    target.image_rect(_image.frame(0), transform, layer, _colour, BlendAlpha);
}
