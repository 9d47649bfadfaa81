// MaterialEnums: the enumerations that material descriptions name in configuration files and dumps, and
// the variant key (MaterialKey) by which materials pick render-pipeline variants.
#pragma once

#include "Core/base/Types.h"

// Sixteen signed fields; the first nine take part when a pipeline variant is matched against the key.
struct MaterialKey {
    enum Field : u32 {
        fieldLighting = 0,
        fieldBlending,
        fieldReflection,
        fieldMorphing,
        fieldBump,
        fieldShadows,
        fieldDetail,
        fieldColorCorr,
        fieldDiffuseAlpha,
        ComparedFields, // 9
        FieldCount = 16
    };

    // Every field 1, as a material's reserved fields are.
    MaterialKey() {
        for (i32& f : fields)
            f = 1;
    }

    i32 fields[FieldCount];
};

class MaterialEnums {
public:
    // Registers "VisualizationType", "Lighting", "Blending", "Bump", "Reflection", "Detail",
    // "Overbright", "AlphaUsage", "ColorCorrection", "TextureAnimation" and "VarType" with the Enum
    // registry; a type already registered is left as it is. The application calls it once before any
    // configuration is read.
    static void register_enums();

    // The item name of a value of one of the compared key fields (field below ComparedFields): Lighting,
    // Blending, Reflection, the morphing values ("None", "OneMap", "TwoMaps"), Bump, the shadow values
    // ("None", "ShadowMap", "CSM"), Detail, ColorCorrection and AlphaUsage. "<unknown>" for any other
    // value or field. Needs no registration.
    static const char* key_item_name(u32 field, i32 value);
    // The value of a compared key field's item of that name (case-sensitive); false when there is none.
    static bool key_item_value(u32 field, const char* name, i32& value);
};
