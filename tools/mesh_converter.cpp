#include "tools/mesh_converter.h"

#include "tools/gltf_reader.h"
#include "tools/material_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace tp25 {

namespace {

constexpr unsigned Stride = 32;
constexpr unsigned SkinnedStride = 52;
constexpr unsigned MaxPalette = 46;
constexpr unsigned MorphStride = 24;
constexpr unsigned MaxIndexed = 65536;
constexpr unsigned MaxExpandedTris = 21845;

struct Out {
    std::vector<unsigned char> bytes;
    void u32(unsigned v) {
        const unsigned char b[4] = {byte(v), byte(v >> 8), byte(v >> 16), byte(v >> 24)};
        bytes.insert(bytes.end(), b, b + 4);
    }
    void u16(unsigned v) {
        bytes.push_back(byte(v));
        bytes.push_back(byte(v >> 8));
    }
    void f32(float v) {
        unsigned u = 0;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(t[i]));
    }
    void append(const std::vector<unsigned char>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    static unsigned char byte(unsigned v) { return static_cast<unsigned char>(v & 0xFF); }
};

std::string numbers(const std::vector<double>& v) {
    std::string out;
    for (double d : v)
        out += (out.empty() ? "" : " ") + std::to_string(d);
    return out;
}

std::string texture_name(const tinygltf::Model& model, int texture) {
    if (texture < 0 || size_t(texture) >= model.textures.size())
        return "";
    const int source = model.textures[size_t(texture)].source;
    if (source < 0 || size_t(source) >= model.images.size())
        return "";
    const tinygltf::Image& image = model.images[size_t(source)];
    if (!image.name.empty())
        return "tex/" + image.name;
    if (!image.uri.empty() && image.uri.rfind("data:", 0) != 0)
        return "tex/" + std::filesystem::path(image.uri).stem().string();
    return "";
}

std::string material_text(const tinygltf::Model& model, const tinygltf::Material* m, size_t index, bool skinned) {
    std::string name = m && !m->name.empty() ? m->name : (m ? "material" + std::to_string(index) : "default");
    std::string text = "material { name = \"mat/" + name + "\" class = \"" + (skinned ? "skinned" : "base") +
                       "\" lighting = \"PerVertex\" blending = \"";
    text += m && m->alphaMode == "BLEND" ? "Alpha" : "Opaque";
    text += "\" reflection = \"None\" morphing = \"None\" bump = \"None\" detail = \"None\" diffuse_alpha = "
            "\"Opacity\"";
    if (m) {
        if (m->doubleSided)
            text += " two_sided = true";
        if (m->alphaMode == "MASK")
            text += " alpha_test = true";
        if (m->pbrMetallicRoughness.baseColorFactor.size() == 4)
            text += " color = \"" + numbers(m->pbrMetallicRoughness.baseColorFactor) + "\"";
    }
    // A material without a texture of its own takes the base package's white one: the lit and unlit programs
    // multiply the colour by stage 0, which otherwise keeps whatever an earlier draw bound.
    std::string texture = m ? texture_name(model, m->pbrMetallicRoughness.baseColorTexture.index) : "";
    if (texture.empty())
        texture = DefaultTexture;
    text += " texture { slot = 0 name = \"" + texture + "\" }";
    return text + " variable { name = \"VP__DIFFUSE_SPECULAR\" kind = \"VP\" value = \"1 1 1 0\" } }";
}

struct Element {
    unsigned material = 0, tris = 0, first = 0;
    std::vector<unsigned> indices;
    std::vector<unsigned> bones;
};

unsigned word(float f) {
    unsigned u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The triangles of a skinned primitive in runs whose joints (those of weight above 0) number at most
// MaxPalette, each run with its palette in order of first use.
struct Run {
    std::vector<unsigned> tris;
    std::vector<unsigned> palette;
};

std::vector<Run> palette_runs(const std::vector<unsigned>& indices, const std::vector<unsigned>& joints,
                              const std::vector<float>& weights) {
    std::vector<Run> runs(1);
    for (unsigned t = 0; t < indices.size() / 3; ++t) {
        std::vector<unsigned> added;
        const auto used = [&](unsigned j) {
            const Run& r = runs.back();
            return std::find(r.palette.begin(), r.palette.end(), j) != r.palette.end() ||
                   std::find(added.begin(), added.end(), j) != added.end();
        };
        for (int pass = 0; pass < 2; ++pass) {
            added.clear();
            for (unsigned k = 0; k < 3; ++k)
                for (unsigned c = 0; c < 4; ++c) {
                    const size_t v = indices[t * 3 + k];
                    if (weights[v * 4 + c] > 0.0f && !used(joints[v * 4 + c]))
                        added.push_back(joints[v * 4 + c]);
                }
            if (runs.back().palette.size() + added.size() <= MaxPalette || runs.back().tris.empty())
                break;
            runs.emplace_back();
        }
        Run& r = runs.back();
        r.palette.insert(r.palette.end(), added.begin(), added.end());
        r.tris.push_back(t);
    }
    return runs;
}

std::array<float, 3> apply(const std::array<double, 16>* m, const float* v, double w) {
    if (!m)
        return {v[0], v[1], v[2]};
    const std::array<double, 16>& a = *m;
    std::array<float, 3> out;
    for (int r = 0; r < 3; ++r)
        out[size_t(r)] =
            float(a[size_t(r)] * v[0] + a[size_t(4 + r)] * v[1] + a[size_t(8 + r)] * v[2] + a[size_t(12 + r)] * w);
    return out;
}

std::array<float, 3> direction(const std::array<double, 16>* m, const float* v) {
    std::array<float, 3> d = apply(m, v, 0.0);
    if (!m)
        return d;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 1e-12f)
        for (float& c : d)
            c /= length;
    return d;
}

} // namespace

std::vector<std::string> material_texts(const tinygltf::Model& model) {
    bool needs_default = false, skinned = false;
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives) {
            if (p.material < 0 || size_t(p.material) >= model.materials.size())
                needs_default = true;
            if (p.attributes.count("JOINTS_0"))
                skinned = true;
        }
    std::vector<std::string> texts;
    const size_t materials = model.materials.size() + (needs_default ? 1 : 0);
    for (size_t i = 0; i < materials; ++i)
        texts.push_back(material_text(model, i < model.materials.size() ? &model.materials[i] : nullptr, i, skinned));
    return texts;
}

bool group_block(const std::vector<std::string>& texts, std::vector<unsigned char>& vmgr, std::string& error) {
    Out group;
    group.tag("VMGR");
    group.u32(unsigned(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        std::vector<unsigned char> record;
        if (!material_record(texts[i], record, error)) {
            error = "material " + std::to_string(i) + ": " + error;
            return false;
        }
        group.append(record);
    }
    vmgr = std::move(group.bytes);
    return true;
}

bool mesh_block(const tinygltf::Model& model, const std::string& path, const MeshSelection& selection, MeshBlock& block,
                std::string& error) {
    const unsigned default_material = unsigned(model.materials.size());
    bool skinned = false, unskinned = false;
    size_t targets = 0;
    bool first_primitive = true;
    for (int m : selection.meshes) {
        if (m < 0 || size_t(m) >= model.meshes.size()) {
            error = path + ": no mesh " + std::to_string(m);
            return false;
        }
        for (const tinygltf::Primitive& p : model.meshes[size_t(m)].primitives) {
            (p.attributes.count("JOINTS_0") ? skinned : unskinned) = true;
            if (!first_primitive && p.targets.size() != targets) {
                error = path + ": mesh \"" + model.meshes[size_t(m)].name + "\": primitives of different morph targets";
                return false;
            }
            targets = p.targets.size();
            first_primitive = false;
        }
    }
    if (skinned && unskinned) {
        error = path + ": skinned and unskinned primitives in one model";
        return false;
    }
    // Bone indices are the skeleton's: the skin's joints in the order the skeleton writer stores them.
    std::vector<int> parent_joint;
    std::vector<unsigned> bone_of_joint;
    if (skinned && !gltf::skin_order(model, parent_joint, bone_of_joint, error)) {
        error = path + ": " + error;
        return false;
    }
    const unsigned stride = skinned ? SkinnedStride : Stride, words = stride / 4;
    const std::array<double, 16>* matrix = selection.matrix;
    std::vector<unsigned> vertices;                     // words 32-bit words each
    std::vector<std::vector<unsigned>> morphs(targets); // MorphStride bytes per vertex each
    std::vector<Element> elements;
    block.positions.clear();
    for (int mesh_index : selection.meshes) {
        const tinygltf::Mesh& mesh = model.meshes[size_t(mesh_index)];
        for (const tinygltf::Primitive& p : mesh.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES) {
                error = path + ": mesh \"" + mesh.name + "\": only triangle lists are converted";
                return false;
            }
            const auto find = [&](const char* name) {
                const auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            std::vector<float> pos, nrm, uv, weights;
            std::vector<unsigned> joints;
            if (find("POSITION") < 0 || (skinned && find("WEIGHTS_0") < 0)) {
                error = path + ": mesh \"" + mesh.name + "\" has no positions or no weights";
                return false;
            }
            if (!gltf::read_floats(model, find("POSITION"), 3, pos, error) ||
                (find("NORMAL") >= 0 && !gltf::read_floats(model, find("NORMAL"), 3, nrm, error)) ||
                (find("TEXCOORD_0") >= 0 && !gltf::read_floats(model, find("TEXCOORD_0"), 2, uv, error)) ||
                (skinned && (!gltf::read_uints(model, find("JOINTS_0"), 4, joints, error) ||
                             !gltf::read_floats(model, find("WEIGHTS_0"), 4, weights, error)))) {
                error = path + ": " + error;
                return false;
            }
            for (unsigned& joint : joints)
                if (joint < bone_of_joint.size())
                    joint = bone_of_joint[joint];
            const size_t count = pos.size() / 3;
            if ((!nrm.empty() && nrm.size() != count * 3) || (!uv.empty() && uv.size() != count * 2) ||
                joints.size() != weights.size() || (skinned && joints.size() != count * 4)) {
                error = path + ": mesh \"" + mesh.name + "\": attributes of different counts";
                return false;
            }
            // The targets' position and normal offsets (empty: none).
            std::vector<std::vector<float>> dpos(targets), dnrm(targets);
            for (size_t k = 0; k < targets; ++k) {
                for (const char* attribute : {"POSITION", "NORMAL"}) {
                    const auto it = p.targets[k].find(attribute);
                    std::vector<float>& out = attribute[0] == 'P' ? dpos[k] : dnrm[k];
                    if (it == p.targets[k].end())
                        continue;
                    if (!gltf::read_floats(model, it->second, 3, out, error)) {
                        error = path + ": " + error;
                        return false;
                    }
                    if (out.size() != count * 3) {
                        error = path + ": mesh \"" + mesh.name + "\": a morph target of another vertex count";
                        return false;
                    }
                }
            }
            std::vector<unsigned> indices;
            if (p.indices >= 0) {
                if (!gltf::read_indices(model, p.indices, indices, error)) {
                    error = path + ": " + error;
                    return false;
                }
            } else {
                for (unsigned i = 0; i < count; ++i)
                    indices.push_back(i);
            }
            indices.resize(indices.size() / 3 * 3);
            for (unsigned i : indices)
                if (i >= count) {
                    error = path + ": mesh \"" + mesh.name + "\": index " + std::to_string(i) + " past the vertices";
                    return false;
                }
            unsigned material = default_material;
            if (p.material >= 0 && size_t(p.material) < model.materials.size())
                material = unsigned(p.material);
            // One vertex (and its place in every morph map); the joints as indices into the palette given (at
            // most MaxPalette entries).
            const auto put = [&](size_t v, const std::vector<unsigned>& palette) {
                const float zero[3] = {0, 0, 0};
                const auto at = gltf::position(apply(matrix, &pos[v * 3], 1.0));
                const auto n =
                    nrm.empty() ? std::array<float, 3>{0, 0, 0} : gltf::position(direction(matrix, &nrm[v * 3]));
                block.positions.push_back(at);
                for (float f : {at[0], at[1], at[2], n[0], n[1], n[2]})
                    vertices.push_back(word(f));
                vertices.push_back(word(uv.empty() ? 0.0f : uv[v * 2]));
                vertices.push_back(word(uv.empty() ? 0.0f : uv[v * 2 + 1]));
                for (size_t k = 0; k < targets; ++k) {
                    const float* d = dpos[k].empty() ? zero : &dpos[k][v * 3];
                    const float moved[3] = {pos[v * 3] + d[0], pos[v * 3 + 1] + d[1], pos[v * 3 + 2] + d[2]};
                    const float* base = nrm.empty() ? zero : &nrm[v * 3];
                    const float* dn = dnrm[k].empty() ? zero : &dnrm[k][v * 3];
                    const float turned[3] = {base[0] + dn[0], base[1] + dn[1], base[2] + dn[2]};
                    const auto mp = gltf::position(apply(matrix, moved, 1.0));
                    const auto mn = gltf::position(direction(matrix, turned));
                    for (float f : {mp[0], mp[1], mp[2], mn[0], mn[1], mn[2]})
                        morphs[k].push_back(word(f));
                }
                if (!skinned)
                    return;
                unsigned packed = 0;
                for (unsigned c = 0; c < 4; ++c) {
                    const auto it = std::find(palette.begin(), palette.end(), joints[v * 4 + c]);
                    const unsigned local = weights[v * 4 + c] > 0.0f ? unsigned(it - palette.begin()) : 0;
                    packed |= local << (8 * c);
                }
                vertices.push_back(packed);
                for (unsigned c = 0; c < 4; ++c)
                    vertices.push_back(word(weights[v * 4 + c]));
            };
            std::vector<Run> runs;
            if (skinned) {
                runs = palette_runs(indices, joints, weights);
            } else {
                runs.resize(1);
                for (unsigned t = 0; t < indices.size() / 3; ++t)
                    runs[0].tris.push_back(t);
            }
            for (const Run& run : runs) {
                // A primitive of fewer than three indices has no triangle: it writes no element.
                if (run.tris.empty())
                    continue;
                // The run's vertices once each, in order of first use (all of them, in order, unskinned).
                std::vector<unsigned> order, local(count, ~0u);
                if (skinned) {
                    for (unsigned t : run.tris)
                        for (unsigned k = 0; k < 3; ++k)
                            if (local[indices[t * 3 + k]] == ~0u) {
                                local[indices[t * 3 + k]] = unsigned(order.size());
                                order.push_back(indices[t * 3 + k]);
                            }
                } else {
                    for (unsigned v = 0; v < count; ++v)
                        order.push_back(local[v] = v);
                }
                const size_t base = vertices.size() / words;
                if (base + order.size() <= MaxIndexed) {
                    Element e;
                    e.material = material;
                    e.bones = run.palette;
                    e.tris = unsigned(run.tris.size());
                    for (unsigned t : run.tris)
                        for (unsigned k = 0; k < 3; ++k)
                            e.indices.push_back(unsigned(base) + local[indices[t * 3 + k]]);
                    for (unsigned v : order)
                        put(v, run.palette);
                    elements.push_back(std::move(e));
                    continue;
                }
                for (size_t t = 0; t < run.tris.size(); t += MaxExpandedTris) {
                    Element e;
                    e.material = material;
                    e.bones = run.palette;
                    e.first = unsigned(vertices.size() / words);
                    e.tris = unsigned(std::min<size_t>(MaxExpandedTris, run.tris.size() - t));
                    for (size_t k = t; k < t + e.tris; ++k)
                        for (unsigned c = 0; c < 3; ++c)
                            put(indices[run.tris[k] * 3 + c], run.palette);
                    elements.push_back(std::move(e));
                }
            }
        }
    }
    unsigned triangles = 0;
    for (const Element& e : elements)
        triangles += e.tris;
    if (triangles == 0) {
        error = path + ": no triangles";
        return false;
    }

    Out mesh;
    mesh.tag("VMSH");
    mesh.f32(0);
    mesh.f32(0);
    mesh.f32(0);
    const unsigned char descriptors[5][4] = {{0, 2, 0, 0}, {12, 2, 3, 0}, {24, 1, 5, 0}, {32, 5, 2, 0}, {36, 3, 1, 0}};
    mesh.u32(skinned ? 5 : 3);
    for (unsigned d = 0; d < (skinned ? 5u : 3u); ++d)
        mesh.bytes.insert(mesh.bytes.end(), descriptors[d], descriptors[d] + 4);
    mesh.f32(1.0f);
    const unsigned count = unsigned(vertices.size() / words);
    mesh.u32(count * stride);
    mesh.u32(stride);
    mesh.u32(count);
    mesh.u32(0);
    mesh.u32(0);
    for (unsigned w : vertices)
        mesh.u32(w);
    mesh.u32(unsigned(elements.size()));
    for (const Element& e : elements) {
        mesh.u32(e.material);
        mesh.u32(e.tris);
        mesh.u32(e.first);
        mesh.u32(0);
        mesh.u32(unsigned(e.indices.size()));
        for (unsigned i : e.indices)
            mesh.u16(i);
        mesh.u32(unsigned(e.bones.size()));
        for (unsigned b : e.bones)
            mesh.u32(b);
    }
    mesh.u32(unsigned(targets));
    mesh.u32(unsigned(targets) * count * MorphStride);
    mesh.u32(targets ? MorphStride : 0);
    for (const std::vector<unsigned>& map : morphs)
        for (unsigned w : map)
            mesh.u32(w);
    block.vmsh = std::move(mesh.bytes);
    block.morph_maps = unsigned(targets);
    block.skinned = skinned;
    return true;
}

bool convert_mesh(const std::string& path, std::vector<unsigned char>& vmgr, std::vector<unsigned char>& vmsh,
                  std::string& error) {
    tinygltf::Model model;
    if (!gltf::load(path, model, error))
        return false;
    MeshSelection all;
    for (size_t m = 0; m < model.meshes.size(); ++m)
        all.meshes.push_back(int(m));
    MeshBlock block;
    if (!mesh_block(model, path, all, block, error))
        return false;
    if (!group_block(material_texts(model), vmgr, error)) {
        error = path + ": " + error;
        return false;
    }
    vmsh = std::move(block.vmsh);
    return true;
}

} // namespace tp25
