// ps__SystemParam: the settings every particle system carries besides its emitter and effectors (particle
// budget, space, sorting, drawing mode, texture, animation and illumination). It is a reflected record: its
// attribute tables give the keys, kinds, defaults and comments under which it is read from and written to the
// node "/particle_system" of a particle configuration.
//
// The enumerations its members name ("Overbright" and "Blending" of the material enumerations,
// "Visualization.Effect.ParticleOrientation" of the particle renderer) must be registered before a record is
// constructed; item names match without regard to case.
#pragma once

#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"

class AttributeTable;

struct ps__SystemParam {
    // The particle image: a texture name or "atlas.image", at most 59 characters, and the blend mode.
    struct Texture {
        FixedString<64> image;
        Enum blending;
        Texture();
        static const AttributeTable& attribute_table();
    };
    // The image's grid of frames, read left to right, top to bottom.
    struct ImageLayout {
        i32 col_count = 4;
        i32 row_count = 4;
        ImageLayout();
        static const AttributeTable& attribute_table();
    };
    struct Animation {
        bool enabled = false;
        f32 frame_rate = 0.0f; // frames per second
        ImageLayout image_layout;
        Animation();
        static const AttributeTable& attribute_table();
    };
    // When enabled, particle colours are multiplied by base + scale x the system's light colour.
    struct Illumination {
        bool enabled = false;
        f32 base = 0.3f;
        f32 scale = 1.0f;
        Illumination();
        static const AttributeTable& attribute_table();
    };

    // The orientation items (values of "Visualization.Effect.ParticleOrientation").
    static constexpr u32 OrientationCamera = 1;
    static constexpr u32 OrientationHorizontal = 2;
    static constexpr u32 OrientationVertical = 3;
    static constexpr u32 OrientationVelocity = 4;

    bool host_space = false;
    i32 max_particle_count = 1024;
    bool autokill_old_particles = true;
    Enum overbright;           // "Overbright": 1, 2 or 4
    Enum particle_orientation; // "Visualization.Effect.ParticleOrientation"
    f32 particle_offset = 0.0f;
    bool sorted_particles = false;
    bool keep_particle_order = false;
    bool disable_depth_test = false;
    bool particle_lighting = false;
    Texture texture;
    Animation animation;
    Illumination particle_illumination;

    // Every member at its default (also the reset before a configuration is read).
    ps__SystemParam();
    void reset();
    // reset, then the members the node names; false for a null node (the record is then only reset).
    bool load(const DataTree::Node* node);
    // The members as attributes and child nodes of the tree's node; true.
    bool save(u32 node_id, DataTree* tree);
    // The members into the log (the text dump of reflected records).
    void print();

    // The tables "ps__SystemParam", "texture", "animation", "image_layout" and "particle_illumination".
    static const AttributeTable& attribute_table();
    // Registers the five tables' factories with the reflection registry (the application does it once at
    // start-up; later calls change nothing).
    static void register_tables();
};
