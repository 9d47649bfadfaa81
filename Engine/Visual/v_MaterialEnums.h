// MaterialEnums: the enumerations that material descriptions name in configuration files and dumps.
#pragma once

class MaterialEnums {
public:
    // Registers "VisualizationType", "Lighting", "Blending", "Bump", "Reflection", "Detail",
    // "Overbright", "AlphaUsage", "ColorCorrection", "TextureAnimation" and "VarType" with the Enum
    // registry; a type already registered is left as it is. The application calls it once before any
    // configuration is read.
    static void register_enums();
};
