// The payload of a compiled "MeshSkeleton" resource (version 5), from a glTF 2.0 skin or laid out field by
// field (also with indices the engine refuses, for damaged test data).
//
// From a model: the first skin of the .gltf or .glb file (read through the shared glTF layer, in the
// engine's frame). Its joints become the bones, ordered so that parents come first (the skin's order where
// it already is; each joint after its parent otherwise, the joints in the skin's order); a bone's parent is
// the nearest ancestor node that is a joint. A bone's bind is its node's local transform (times the
// transforms of the nodes between it and its parent joint, or above it for a root), its inverse bind the
// skin's matrix (the identity without one), its length the z coordinate of its first child bone's origin in
// its frame (0 for a leaf). A .tc description beside the model with the model's stem (hand.gltf: hand.tc),
// when there is one, adds labels, mirrors, aliases and locators:
//   MeshSkeleton {
//       bone { name = "index1" label = "Index finger" mirror = "index1.R" }
//       alias { name = "pointer" bone = "index1" }
//       locator { name = "ring" bone = "index2" offset = "0 0 0.2" rotation = "0 90 0" }
//   }
// Bones are named by their joint node's name; a locator without bone hangs on none (-2); its rotation is
// three angles in degrees (Rx Ry Rz). The name table holds every bone name, then the labels (an unlabelled
// bone's label is ""), alias and locator names, each once. Matrices are stored column by column; everything
// is little-endian.
#pragma once

#include "Core/base/Types.h"

#include <array>
#include <string>
#include <vector>

namespace tp25 {

struct SkeletonSource {
    struct Bone {
        u32 name = 0;
        u32 label = 0;
        i32 parent = -1;
        i32 mirror = -1;
        f32 length = 0.0f;
        std::array<f32, 16> inv_bind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // row by row
        std::array<f32, 16> bind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};     // row by row
    };
    struct Alias {
        u32 name = 0;
        u32 bone = 0;
    };
    struct Locator {
        u32 name = 0;
        i32 bone = -2;
        std::array<f32, 3> offset{};
        std::array<f32, 3> rotation{}; // radians
    };
    std::vector<std::string> names;
    std::vector<Bone> bones;
    std::vector<Alias> aliases;
    std::vector<Locator> locators;
};

// The payload of the fields as they are (nothing is checked).
void skeleton_payload(const SkeletonSource& source, std::vector<u8>& payload);

// The skeleton of the model's first skin, with the description beside the model when there is one. False
// with the reason in error.
bool convert_skeleton(const std::string& model_path, SkeletonSource& out, std::string& error);
bool convert_skeleton(const std::string& model_path, std::vector<u8>& payload, std::string& error);

// Registers the "MeshSkeleton" file writer with the package builder: `tp25pack out.tp25
// MeshSkeleton:name:model.gltf`.
void register_skeleton_writer();

} // namespace tp25
