// Surface: the description of a 3D surface material as a reflected record ("Surface", with the nested
// "texture_wrap"): its name, base colour and diffuse factor, up to four diffuse maps, a detail map (used only when
// the script's 'detail' isn't 'none') and a lightmap (used only when the lighting is 'Lightmap'), luminosity,
// specularity with its power (1 to 128 by convention; nothing holds it there), transparency, reflectivity and bump
// intensity each with a map of its own, the material's script and the texture wrapping. Maps are file names (the
// semantics "File,Content"). Both types are registered with the class factory; a factory's record holds zeros and
// empty texts (base_color 0) until given its defaults (base_color opaque white, everything else 0 or empty).
// Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class AttributeTable;

struct Surface {
    struct TextureWrap {
        f32 horizontal;
        f32 vertical;
        static const AttributeTable& attribute_table();
    };

    FixedString<64> name;
    u32 base_color; // alpha 24-31, red 16-23, green 8-15, blue 0-7
    f32 diffuse;
    FixedString<256> diffuse_map;
    FixedString<256> diffuse_map2;
    FixedString<256> diffuse_map3;
    FixedString<256> diffuse_map4;
    FixedString<256> detail_map;
    FixedString<256> lightmap;
    f32 luminosity;
    FixedString<256> luminosity_map;
    f32 specularity;
    f32 specular_power;
    FixedString<256> specularity_map;
    f32 transparency;
    FixedString<256> transparency_map;
    f32 reflectivity;
    FixedString<256> reflectivity_map;
    f32 bump_intensity;
    FixedString<256> bump_map;
    FixedString<256> script;
    TextureWrap texture_wrap;

    // The table "Surface".
    static const AttributeTable& attribute_table();
};
