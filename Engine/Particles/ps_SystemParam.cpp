#include "Engine/Particles/ps_SystemParam.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Particles/ps_Reflection.h"

#include <cstddef>

namespace {

using P = ps__SystemParam;

struct Tables {
    AttributeTable texture{"texture", "texture", &ps_create_zero_filled<P::Texture>};
    AttributeTable image_layout{"image_layout", "image_layout", &ps_create_zero_filled<P::ImageLayout>};
    AttributeTable animation{"animation", "animation", &ps_create_zero_filled<P::Animation>};
    AttributeTable illumination{"particle_illumination", "particle_illumination",
                                &ps_create_zero_filled<P::Illumination>};
    AttributeTable param{"ps__SystemParam", "ps__SystemParam", &ps_create_zero_filled<P>};

    Tables() {
        using T = P::Texture;
        texture.add_string("image", offsetof(T, image), "", "Custom", "", "custom_type=TextureImage");
        texture.add_enum("blending", offsetof(T, blending), "Blending", "Alpha");
        texture.finish();
        using L = P::ImageLayout;
        image_layout.add_int("col_count", offsetof(L, col_count), 4, "", "column count");
        image_layout.add_int("row_count", offsetof(L, row_count), 4, "", "row count");
        image_layout.finish();
        using A = P::Animation;
        animation.add_bool("enabled", offsetof(A, enabled), 0, "",
                           "if TRUE, particle image threated as several frames, left-to-right top-to-bottom");
        animation.add_float("frame_rate", offsetof(A, frame_rate), 0.0f, "", "frames per second");
        animation.add_struct(offsetof(A, image_layout), &image_layout, "image_layout");
        animation.finish();
        using I = P::Illumination;
        illumination.add_bool("enabled", offsetof(I, enabled), 0);
        illumination.add_float("base", offsetof(I, base), 0.3f);
        illumination.add_float("scale", offsetof(I, scale), 1.0f);
        illumination.finish();

        param.add_bool("host_space", offsetof(P, host_space), 0, "",
                       "when TRUE, particle-coords are treated as host-space;/n when 'false' particle-coords are "
                       "world-space");
        param.add_int("max_particle_count", offsetof(P, max_particle_count), 1024);
        param.add_bool("autokill_old_particles", offsetof(P, autokill_old_particles), 1, "",
                       "when TRUE, all existing particles killed on activation");
        param.add_enum("overbright", offsetof(P, overbright), "Overbright", "X1");
        param.add_enum("particle_orientation", offsetof(P, particle_orientation),
                       "Visualization.Effect.ParticleOrientation", "Camera");
        param.add_float("particle_offset", offsetof(P, particle_offset), 0.0f, "", "by ParticleSysem-to-Eye vector");
        param.add_bool("sorted_particles", offsetof(P, sorted_particles), 0, "",
                       "if TRUE, particles are sorted by theirs distance to camera");
        param.add_bool("keep_particle_order", offsetof(P, keep_particle_order), 0, "",
                       "if TRUE, particle order is kept (use if PS has noticeable visual glitches)");
        param.add_bool("disable_depth_test", offsetof(P, disable_depth_test), 0);
        param.add_bool("particle_lighting", offsetof(P, particle_lighting), 0, "Hidden");
        param.add_struct(offsetof(P, texture), &texture, "texture");
        param.add_struct(offsetof(P, animation), &animation, "animation");
        param.add_struct(offsetof(P, particle_illumination), &illumination, "particle_illumination");
        param.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

ps__SystemParam::Texture::Texture() {
    attribute_table().set_defaults(this);
}
const AttributeTable& ps__SystemParam::Texture::attribute_table() {
    return tables().texture;
}

ps__SystemParam::ImageLayout::ImageLayout() = default;
const AttributeTable& ps__SystemParam::ImageLayout::attribute_table() {
    return tables().image_layout;
}

ps__SystemParam::Animation::Animation() = default;
const AttributeTable& ps__SystemParam::Animation::attribute_table() {
    return tables().animation;
}

ps__SystemParam::Illumination::Illumination() = default;
const AttributeTable& ps__SystemParam::Illumination::attribute_table() {
    return tables().illumination;
}

ps__SystemParam::ps__SystemParam() {
    reset();
}

void ps__SystemParam::reset() {
    attribute_table().set_defaults(this);
}

bool ps__SystemParam::load(const DataTree::Node* node) {
    reset();
    return node && attribute_table().load(node, this);
}

bool ps__SystemParam::save(u32 node_id, DataTree* tree) {
    return attribute_table().save(this, node_id, tree);
}

void ps__SystemParam::print() {
    attribute_table().print(this, 0);
}

const AttributeTable& ps__SystemParam::attribute_table() {
    return tables().param;
}

void ps__SystemParam::register_tables() {
    const Tables& t = tables();
    const AttributeTable* const list[] = {&t.param, &t.texture, &t.animation, &t.image_layout, &t.illumination};
    Serializable::register_tables(list, 5);
}
