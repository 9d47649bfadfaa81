// The surface descriptor's two attribute tables.
#include "Engine/Visual/v_Surface.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace {

using S = Surface;
constexpr const char* MapSemantics = "File,Content";

// "Surface" before "texture_wrap", whose name its handler gives at each use.
struct SurfaceTables {
    AttributeTable surface{"Surface", "Surface", &create_reflected_object<S>};
    AttributeTable wrap{"texture_wrap", "texture_wrap", &create_reflected_object<S::TextureWrap>};

    void add_map(const char* name, u32 offset, const char* comment = "") {
        surface.add_long_string(name, offset, "", MapSemantics, comment);
    }

    SurfaceTables() {
        surface.add_string("name", offsetof(S, name), "");
        surface.add_color("base_color", offsetof(S, base_color), 0xFFFFFFFFu);
        surface.add_float("diffuse", offsetof(S, diffuse), 0.0f);
        add_map("diffuse_map", offsetof(S, diffuse_map));
        add_map("diffuse_map2", offsetof(S, diffuse_map2));
        add_map("diffuse_map3", offsetof(S, diffuse_map3));
        add_map("diffuse_map4", offsetof(S, diffuse_map4));
        add_map("detail_map", offsetof(S, detail_map), "used only when 'detail' in script isn't 'none'");
        add_map("lightmap", offsetof(S, lightmap), "used only when lighting is 'Lightmap'");
        surface.add_float("luminosity", offsetof(S, luminosity), 0.0f);
        add_map("luminosity_map", offsetof(S, luminosity_map));
        surface.add_float("specularity", offsetof(S, specularity), 0.0f);
        surface.add_float("specular_power", offsetof(S, specular_power), 0.0f, "", "in range 1 - 128");
        add_map("specularity_map", offsetof(S, specularity_map));
        surface.add_float("transparency", offsetof(S, transparency), 0.0f);
        add_map("transparency_map", offsetof(S, transparency_map));
        surface.add_float("reflectivity", offsetof(S, reflectivity), 0.0f);
        add_map("reflectivity_map", offsetof(S, reflectivity_map));
        surface.add_float("bump_intensity", offsetof(S, bump_intensity), 0.0f);
        add_map("bump_map", offsetof(S, bump_map));
        surface.add_long_string("script", offsetof(S, script), "");
        surface.add_struct(offsetof(S, texture_wrap), &wrap);
        surface.finish();

        wrap.add_float("horizontal", offsetof(S::TextureWrap, horizontal), 0.0f);
        wrap.add_float("vertical", offsetof(S::TextureWrap, vertical), 0.0f);
        wrap.finish();
    }
};

SurfaceTables& surface_tables() {
    static SurfaceTables tables;
    return tables;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const SurfaceTables& s_surface_tables_built = surface_tables();

} // namespace

const AttributeTable& Surface::attribute_table() {
    return surface_tables().surface;
}

const AttributeTable& Surface::TextureWrap::attribute_table() {
    return surface_tables().wrap;
}
