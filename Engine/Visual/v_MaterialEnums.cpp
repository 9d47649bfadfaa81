#include "Engine/Visual/v_MaterialEnums.h"

#include "Core/da/da_Enum.h"

#include <cstring>

namespace {

struct EnumTable {
    const char* type;
    const EnumItem* items;
    unsigned count;
};

const EnumItem VisualizationType[] = {{0, "Opaque"}, {1, "Transparent"}, {2, "Debug"},
                                      {3, "Glow"},   {4, "RenderDepth"}, {5, "ShadowMap"}};
const EnumItem Lighting[] = {{1, "PerVertex"}, {2, "Lightmap"}, {4, "VertexLightmap"},
                             {8, "PerPixel"},  {16, "PBS"},     {32, "None"}};
const EnumItem Blending[] = {{1, "Opaque"}, {2, "Alpha"}, {4, "Additive"}};
const EnumItem Bump[] = {{1, "None"}, {2, "EMBM"}, {3, "Dot3"}};
const EnumItem Reflection[] = {{1, "None"}, {2, "Cubemap"}, {4, "Spherical"}, {8, "Planar"}};
const EnumItem Detail[] = {{0, "None"},
                           {12, "WorldNormal"},
                           {13, "WorldPlanar"},
                           {14, "WorldPlanarBlend"},
                           {15, "WorldPlanarBurn"},
                           {16, "WorldPlanarDodge"},
                           {20, "SeparateUVMapMul"}};
const EnumItem Overbright[] = {{1, "x1"}, {2, "x2"}, {4, "x4"}};
const EnumItem AlphaUsage[] = {{1, "Opacity"}, {3, "Reflectivity"}, {4, "Specularity"}, {2, "Luminosity"}};
const EnumItem ColorCorrection[] = {{0, "None"}, {1, "Matrix4x3"}};
const EnumItem TextureAnimation[] = {{0, "None"}, {1, "Scroll"}, {2, "Frame"}};
const EnumItem VarType[] = {{1, "int"}, {2, "float"}, {3, "bool"}, {4, "string"}};
// The two value sets of the key that are not registered.
const EnumItem Morphing[] = {{1, "None"}, {2, "OneMap"}, {4, "TwoMaps"}};
const EnumItem Shadows[] = {{1, "None"}, {2, "ShadowMap"}, {3, "CSM"}};

template <unsigned N> constexpr EnumTable table(const char* type, const EnumItem (&items)[N]) {
    return EnumTable{type, items, N};
}

const EnumTable Tables[] = {
    table("VisualizationType", VisualizationType),
    table("Lighting", Lighting),
    table("Blending", Blending),
    table("Bump", Bump),
    table("Reflection", Reflection),
    table("Detail", Detail),
    table("Overbright", Overbright),
    table("AlphaUsage", AlphaUsage),
    table("ColorCorrection", ColorCorrection),
    table("TextureAnimation", TextureAnimation),
    table("VarType", VarType),
};

// The item tables of the compared key fields, in field order.
const EnumTable KeyTables[MaterialKey::ComparedFields] = {
    table("Lighting", Lighting),
    table("Blending", Blending),
    table("Reflection", Reflection),
    table("morphing", Morphing),
    table("Bump", Bump),
    table("shadows", Shadows),
    table("Detail", Detail),
    table("ColorCorrection", ColorCorrection),
    table("AlphaUsage", AlphaUsage),
};

} // namespace

void MaterialEnums::register_enums() {
    for (const EnumTable& t : Tables) {
        if (Enum::is_registered(t.type))
            continue;
        Enum::register_type(t.type);
        for (unsigned i = 0; i < t.count; ++i)
            Enum::register_item(t.type, t.items[i].value, t.items[i].name);
    }
}

const char* MaterialEnums::key_item_name(u32 field, i32 value) {
    if (field < MaterialKey::ComparedFields)
        for (unsigned i = 0; i < KeyTables[field].count; ++i)
            if (i32(KeyTables[field].items[i].value) == value)
                return KeyTables[field].items[i].name;
    return "<unknown>";
}

bool MaterialEnums::key_item_value(u32 field, const char* name, i32& value) {
    if (field >= MaterialKey::ComparedFields || !name)
        return false;
    for (unsigned i = 0; i < KeyTables[field].count; ++i)
        if (std::strcmp(KeyTables[field].items[i].name, name) == 0) {
            value = i32(KeyTables[field].items[i].value);
            return true;
        }
    return false;
}
