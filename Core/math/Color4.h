// A float colour, each component from 0 to 1.
#pragma once

#include "Core/math/Math.h"

struct Color4 {
    f32 r, g, b, a;

    constexpr Color4() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    // Each component goes through Mathf::clamp (value, 0, 1), so values up to 0.001 outside the
    // range are kept as given.
    Color4(f32 r_, f32 g_, f32 b_, f32 a_)
        : r(Mathf::clamp(r_, 0.0f, 1.0f)), g(Mathf::clamp(g_, 0.0f, 1.0f)), b(Mathf::clamp(b_, 0.0f, 1.0f)),
          a(Mathf::clamp(a_, 0.0f, 1.0f)) {}
};
