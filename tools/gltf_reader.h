// The glTF 2.0 reading layer the model converters share: a .gltf or .glb file through tinygltf, with every
// external file it names kept inside the model's folder, and the one frame rule by which glTF's
// right-handed, +Y-up frame enters the engine's left-handed frame: positions and directions (x, y, z)
// become (x, y, -z) and rotations (x, y, z, w) become (-x, -y, z, w). Triangles keep their order: mirrored into a
// frame of the other handedness, a face still winds as it did seen from outside, so a model's front faces, which
// Direct3D takes clockwise, are stored clockwise seen from outside (make_hero.py's box_mesh and the level's models
// are), not in glTF's counter-clockwise order.
// Image files are not decoded (the converters only take their names). Tools only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace tp25::gltf {

// Loads the file (by its extension: ".glb" binary, otherwise text). False with the reason in error for a
// file tinygltf refuses or an external URI that leaves the file's folder.
bool load(const std::string& path, tinygltf::Model& model, std::string& error);
// Loads a model from bytes in memory (binary when they start with "glTF"), its external files resolved
// against folder and kept inside it; name stands for the bytes in messages.
bool load_bytes(const std::vector<unsigned char>& bytes, const std::string& folder, const std::string& name,
                tinygltf::Model& model, std::string& error);

std::array<float, 3> position(const std::array<float, 3>& v);
std::array<float, 4> rotation(const std::array<float, 4>& q);
// A glTF matrix (16 numbers column by column) in the engine's frame, row by row (element (r, c) at 4r + c):
// the matrix S M S with S the mirror of z, which is what the rules above make of its translation and
// rotation.
std::array<float, 16> matrix(const double* columns);
// The node's local transform (its matrix, or translation x rotation x scale) in glTF's frame, column by column.
std::array<double, 16> local_matrix(const tinygltf::Node& node);
// The node's local transform in the engine's frame, row by row.
std::array<float, 16> local_transform(const tinygltf::Node& node);
// The rotation (x, y, z, w) of a matrix given column by column, its columns made unit length (the scale dropped).
std::array<float, 4> matrix_rotation(const double* columns);

// The node's rest translation and rotation in glTF's frame: its own, or those of its matrix (the rotation of
// the matrix's columns made unit length, so its scale is dropped).
void rest_pose(const tinygltf::Node& node, std::array<float, 3>& translation, std::array<float, 4>& rotation);

// The parent of each node (by index), -1 for a node that is no node's child.
std::vector<int> parent_nodes(const tinygltf::Model& model);
// True when the nodes form trees: every child index names a node, no node is the child of two nodes and none
// is its own ancestor; false with the reason otherwise.
bool check_node_tree(const tinygltf::Model& model, std::string& error);
// The joints of a skin (the first one unless told) in the order skeletons store them, parents first: the skin's order
// where it already is, each joint after its parent otherwise (the joints taken in the skin's order).
// parent_joint[j]: the skin index of joint j's nearest ancestor node that is a joint, or -1; bone_of_joint[j]:
// joint j's place in that order. Both empty for a model without skin. False with the reason for a joint that
// is not a named node of its own, two joints of one name (parts are bound by name), a skin index past the
// skins or nodes that do not form trees.
bool skin_order(const tinygltf::Model& model, std::vector<int>& parent_joint, std::vector<unsigned>& bone_of_joint,
                std::string& error, size_t skin = 0);

// The elements of an accessor as floats, components per element (a float accessor of that many
// components); false with the reason when the accessor does not fit its buffer or has another type.
bool read_floats(const tinygltf::Model& model, int accessor, int components, std::vector<float>& out,
                 std::string& error);
// The elements of an accessor of unsigned bytes, shorts or ints, components per element.
bool read_uints(const tinygltf::Model& model, int accessor, int components, std::vector<unsigned>& out,
                std::string& error);
// The elements of a scalar accessor of unsigned bytes, shorts or ints.
bool read_indices(const tinygltf::Model& model, int accessor, std::vector<unsigned>& out, std::string& error);

// One sampler of an animation: key times in seconds, strictly increasing, and per key components numbers
// (three such groups per key for a cubic spline: in-tangent, value, out-tangent), every number finite.
enum class Interpolation { linear, step, cubic_spline };
struct Sampler {
    Interpolation interpolation = Interpolation::linear;
    std::vector<float> times;
    std::vector<float> values;
};
// Reads sampler index of the animation with values of components floats; false with the reason for a
// sampler that does not exist, an unknown interpolation, accessors of another kind or that pass their buffers,
// no keys, times that do not increase, numbers that are not finite or a value count that does not match.
bool read_sampler(const tinygltf::Model& model, const tinygltf::Animation& animation, int index, int components,
                  Sampler& out, std::string& error);

} // namespace tp25::gltf
