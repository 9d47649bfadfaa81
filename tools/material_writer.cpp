#include "tools/material_writer.h"

#include "Core/str/StringUtil.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace tp25 {

namespace {

constexpr u32 NoName = 0xFFFFFFFFu;

void put_floats(std::vector<u8>& out, const f32* v, u32 count) {
    for (u32 i = 0; i < count; ++i)
        put_f32(out, v[i]);
}

using Names = tp25::NameList;

// Reads the attributes of one block, keeping the first error.
class Reader {
public:
    Reader(const DataTree::Node& node, std::string where, std::string& error)
        : _node(node), _where(std::move(where)), _error(error) {}

    bool ok() const { return _error.empty(); }
    bool has(const char* key) const { return _node.find_attribute(key) != nullptr; }

    void fail(const char* key, const std::string& what) {
        if (_error.empty())
            _error = _where + key + ": " + what;
    }
    // A string attribute; null (and an error when required) when absent or not a string.
    const char* text(const char* key, bool required) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a) {
            if (required)
                fail(key, "a text in quotes is required");
            return nullptr;
        }
        if (a->type() != DataTree::typeString) {
            fail(key, "a text in quotes");
            return nullptr;
        }
        return a->get_string();
    }
    void flag(const char* key, u32 bit, u32& flags) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return;
        if (a->type() != DataTree::typeBool)
            return fail(key, "true or false");
        flags |= a->get_bool() ? bit : 0;
    }
    void number(const char* key, f32& value) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return;
        if (a->type() != DataTree::typeNumber || !std::isfinite(a->get_number()))
            return fail(key, "a number");
        value = a->get_number();
    }
    void whole(const char* key, u32 lowest, u32 highest, u32& value) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return;
        const f32 v = a->type() == DataTree::typeNumber ? a->get_number() : -1.0f;
        if (!(v >= f32(lowest) && v <= f32(highest)) || v != std::floor(v))
            return fail(key, "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
        value = u32(v);
    }
    // count numbers in quotes, each within -limit..limit.
    void numbers(const char* key, f32* out, u32 count, f32 limit = 3.0e38f) {
        const char* t = text(key, false);
        if (!t)
            return;
        std::vector<f32> values;
        std::istringstream words(t);
        for (std::string word; words >> word;) {
            char* end = nullptr;
            const double d = std::strtod(word.c_str(), &end);
            if (*end || !(std::fabs(d) <= limit))
                return fail(key, numbers_text(count, limit));
            values.push_back(f32(d));
        }
        if (values.size() != count)
            return fail(key, numbers_text(count, limit));
        std::copy(values.begin(), values.end(), out);
    }

private:
    static std::string numbers_text(u32 count, f32 limit) {
        std::string s = std::to_string(count) + " numbers in quotes";
        if (limit < 1.0e30f) {
            std::ostringstream l;
            l << limit;
            s += ", each from -" + l.str() + " to " + l.str();
        }
        return s;
    }

    const DataTree::Node& _node;
    std::string _where;
    std::string& _error;
};

struct Variable {
    u32 hash;
    u32 kind;
    u32 name;
    f32 values[4];
};
struct TextureEntry {
    u32 slot;
    std::string name;
    u32 index;
    f32 s[4], t[4];
    bool texgen;
};

// The stored key fields: lighting, blending, reflection, morphing, bump, detail; then diffuse-alpha.
const char* const StoredKeys[6] = {"lighting", "blending", "reflection", "morphing", "bump", "detail"};
const u32 StoredFields[6] = {MaterialKey::fieldLighting, MaterialKey::fieldBlending, MaterialKey::fieldReflection,
                             MaterialKey::fieldMorphing, MaterialKey::fieldBump,     MaterialKey::fieldDetail};

void key_field(Reader& r, const char* key, u32 field, i32& value) {
    const char* name = r.text(key, true);
    if (name && !MaterialEnums::key_item_value(field, name, value))
        r.fail(key, std::string("unknown item \"") + name + "\"");
}

bool animation(const DataTree::Node* node, u32& type, u32& rows, u32& cols, f32& u_speed, f32& v_speed,
               std::string& error) {
    if (!node)
        return true;
    Reader r(*node, "animation: ", error);
    static const char* const types[3] = {"None", "Scroll", "Frame"};
    if (const char* t = r.text("type", true)) {
        const auto found = std::find_if(types, types + 3, [&](const char* n) { return std::strcmp(n, t) == 0; });
        if (found == types + 3)
            r.fail("type", std::string("unknown item \"") + t + "\"");
        type = u32(found - types);
    }
    r.whole("rows", 1, 65535, rows);
    r.whole("cols", 1, 65535, cols);
    r.number("u_speed", u_speed);
    r.number("v_speed", v_speed);
    return r.ok();
}

bool variable(const DataTree::Node& node, u32 number, Names& names, std::vector<Variable>& out, std::string& error) {
    Reader r(node, "variable " + std::to_string(number) + ": ", error);
    Variable v = {};
    const char* name = r.text("name", true);
    const char* kind = r.text("kind", true);
    if (kind && std::strcmp(kind, "VP") != 0 && std::strcmp(kind, "FS") != 0)
        r.fail("kind", "\"VP\" or \"FS\"");
    r.numbers("value", v.values, 4);
    if (!r.ok())
        return false;
    v.hash = StringUtil::hash(name);
    v.kind = std::strcmp(kind, "VP") == 0 ? 1 : 2;
    v.name = names.add(name);
    if (v.name > 0xFFFE) {
        error = "more than 65535 names";
        return false;
    }
    const auto same = std::find_if(out.begin(), out.end(), [&](const Variable& o) { return o.hash == v.hash; });
    if (same != out.end())
        *same = v;
    else
        out.push_back(v);
    return true;
}

bool texture(const DataTree::Node& node, u32 number, Names& names, std::vector<TextureEntry>& out, std::string& error) {
    Reader r(node, "texture " + std::to_string(number) + ": ", error);
    TextureEntry t = {};
    t.slot = 8;
    if (!r.has("slot"))
        r.fail("slot", "a slot from 0 to 7 is required");
    r.whole("slot", 0, 7, t.slot);
    const char* name = r.text("name", true);
    r.numbers("s", t.s, 4);
    r.numbers("t", t.t, 4);
    u32 flag = 0;
    r.flag("texgen", 1, flag);
    if (r.ok() && std::any_of(out.begin(), out.end(), [&](const TextureEntry& o) { return o.slot == t.slot; }))
        r.fail("slot", "slot " + std::to_string(t.slot) + " is taken");
    if (!r.ok())
        return false;
    t.name = name;
    t.index = names.add(name);
    t.texgen = flag != 0;
    out.push_back(t);
    return true;
}

} // namespace

bool material_record(const std::string& source, std::vector<u8>& record, std::string& error) {
    error.clear();
    DataTree tree;
    if (!tc_source::parse(source, tree, error))
        return false;
    const DataTree::Node* material = tc_source::block(tree, "material", error);
    if (!material)
        return false;
    return material_record(*material, record, error);
}

bool material_record(const DataTree::Node& material, std::vector<u8>& record, std::string& error) {
    error.clear();
    Reader r(material, "", error);
    Names names;
    u32 source = NoName, rp_class = NoName;
    if (const char* name = r.text("name", false))
        source = names.add(name);
    if (const char* name = r.text("class", false))
        rp_class = names.add(name);
    i32 key[6] = {}, diffuse_alpha = 0;
    for (u32 i = 0; i < 6; ++i)
        key_field(r, StoredKeys[i], StoredFields[i], key[i]);
    key_field(r, "diffuse_alpha", MaterialKey::fieldDiffuseAlpha, diffuse_alpha);
    f32 further[3] = {0, 0, 0};
    r.numbers("further", further, 3, 255.0f);
    for (f32 f : further)
        if (f < 0.0f || f != std::floor(f))
            r.fail("further", "three whole numbers from 0 to 255");
    u32 flags = 0;
    r.flag("two_sided", 1, flags);
    r.flag("glow", 4, flags);
    r.flag("per_poly_sort", 8, flags);
    r.flag("alpha_test", 0x10, flags);
    r.flag("color_correction", 0x20, flags);
    f32 vertex_factor = 1.0f, color[4] = {1, 1, 1, 1}, color2[4] = {1, 1, 1, 1}, matrix[9] = {};
    f32 specular[3] = {1, 1, 1}, specular_level = 0.0f, reflection_level = 0.0f, glow_intensity = 1.0f;
    f32 aux = 0.0f, texel[2] = {0, 0};
    r.number("vertex_factor", vertex_factor);
    r.numbers("color", color, 4);
    r.numbers("color2", color2, 4);
    r.numbers("color_matrix", matrix, 9, 4.0f);
    r.numbers("specular", specular, 3);
    r.number("specular_level", specular_level);
    r.number("reflection_level", reflection_level);
    r.number("glow_intensity", glow_intensity);
    r.number("aux_factor", aux);
    u32 texel_stored[2] = {0, 0};
    if (r.has("texel_offset")) {
        r.numbers("texel_offset", texel, 2, 257.0f);
        for (u32 i = 0; i < 2; ++i)
            texel_stored[i] = u32(std::lround(std::max(0.0f, texel[i]) * 255.0f));
        if (r.ok() && (texel[0] < 0.0f || texel[1] < 0.0f || texel_stored[0] == 0 || texel_stored[0] > 65535 ||
                       texel_stored[1] > 65535))
            r.fail("texel_offset", "u from 1/255 to 257, v from 0 to 257");
    }
    u32 reserved = 0;
    if (const char* t = r.text("reserved", false)) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(t, &end, 0);
        if (!*t || *end || v > 0xFFFFFFFFull)
            r.fail("reserved", "a whole number from 0 to 4294967295 in quotes");
        reserved = u32(v);
    }
    if (!r.ok())
        return false;

    u32 anim = 0, rows = 1, cols = 1;
    f32 u_speed = 0.0f, v_speed = 0.0f;
    std::vector<Variable> variables;
    std::vector<TextureEntry> textures;
    u32 variable_number = 0, texture_number = 0;
    const DataTree::Node* animation_node = nullptr;
    for (const DataTree::Node* child : material.children()) {
        if (std::strcmp(child->name(), "animation") == 0)
            animation_node = child;
        else if (std::strcmp(child->name(), "variable") == 0) {
            if (!variable(*child, variable_number++, names, variables, error))
                return false;
        } else if (std::strcmp(child->name(), "texture") == 0) {
            if (!texture(*child, texture_number++, names, textures, error))
                return false;
        } else {
            error = std::string("unknown block \"") + child->name() + "\" (animation, variable, texture)";
            return false;
        }
    }
    if (!animation(animation_node, anim, rows, cols, u_speed, v_speed, error))
        return false;
    if (names.count() > 65535) {
        error = "more than 65535 names";
        return false;
    }
    std::sort(variables.begin(), variables.end(), [](const Variable& a, const Variable& b) { return a.hash < b.hash; });
    std::sort(textures.begin(), textures.end(),
              [](const TextureEntry& a, const TextureEntry& b) { return a.slot < b.slot; });

    std::vector<u8> out = {'V', 'M', 'A', 'T'};
    names.write(out);
    put32(out, source);
    put32(out, flags);
    put32(out, anim);
    put16(out, rows);
    put16(out, cols);
    put_floats(out, &u_speed, 1);
    put_floats(out, &v_speed, 1);
    for (i32 k : key)
        put32(out, u32(k));
    out.insert(out.end(), {u8(diffuse_alpha), u8(further[0]), u8(further[1]), u8(further[2])});
    put_floats(out, &vertex_factor, 1);
    put_floats(out, color, 4);
    put_floats(out, color2, 4);
    for (f32 m : matrix)
        put16(out, u32(i32(std::trunc(m * 8192.0f > 32767.0f ? 32767.0f : m * 8192.0f))) & 0xFFFF);
    put16(out, 0);
    put_floats(out, specular, 3);
    const f32 levels[4] = {specular_level, reflection_level, glow_intensity, aux};
    put_floats(out, levels, 4);
    put16(out, texel_stored[0]);
    put16(out, texel_stored[1]);
    put32(out, rp_class);
    put32(out, reserved);
    put32(out, u32(variables.size()));
    for (const Variable& v : variables) {
        put32(out, v.hash);
        put16(out, v.kind);
        put16(out, v.name);
        put_floats(out, v.values, 4);
    }
    put32(out, u32(textures.size()));
    const TextureEntry* slot0 = nullptr;
    for (const TextureEntry& t : textures) {
        put32(out, t.slot);
        put32(out, StringUtil::hash(t.name.c_str()));
        put32(out, t.index);
        put_floats(out, t.s, 4);
        put_floats(out, t.t, 4);
        put32(out, t.texgen ? 1 : 0);
        if (t.slot == 0)
            slot0 = &t;
    }
    const f32 zeros[4] = {0, 0, 0, 0};
    put32(out, slot0 && slot0->texgen ? 1 : 0);
    put_floats(out, slot0 ? slot0->s : zeros, 4);
    put_floats(out, slot0 ? slot0->t : zeros, 4);
    record = std::move(out);
    return true;
}

} // namespace tp25
