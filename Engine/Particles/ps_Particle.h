// ps_Particle: one particle, as the emitters write it, the system template advances it and the batch renderer
// draws it. Records are plain data in the particle memory (ps_Container); the live ones of a system are packed
// at the front of its array.
#pragma once

#include "Core/math/Vector3.h"

struct ps_Particle {
    f32 depth_key;        // squared distance from the camera; written only when the system sorts its particles
    Vector3 position;     // metres: world space, or relative to the system's world position in host space
    f32 color[4];         // r, g, b, a in 0..1
    Vector2 size;         // half-width and half-height of the quad, metres
    Vector3 velocity;     // metres per second
    Vector3 acceleration; // metres per second squared
    f32 age_rate;         // seconds of age per second of time, 1.0 or more
    f32 age;              // seconds
    f32 frame;            // position in the image's frame sequence
    f32 rotation;         // radians
    Vector2 scale;        // multipliers of size.x and size.y
    f32 rotation_sign;    // +1 or -1: the quad turns by rotation x rotation_sign
    u8 alive;             // 1 while the particle lives, 0 marks it for removal
};
static_assert(sizeof(ps_Particle) == 96, "a particle record is 96 bytes");
static_assert(alignof(ps_Particle) <= 8, "particle memory aligns records to 8 bytes");
