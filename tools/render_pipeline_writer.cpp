#include "tools/render_pipeline_writer.h"

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/NameTable.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace tp25 {

namespace {

constexpr u32 NoName = 0xFFFFFFFFu;
constexpr u32 MaxPoolOffset = 0xFFFFFF;

// The key fields as the description names them, in MaterialKey order.
const char* const KeyFields[MaterialKey::ComparedFields] = {
    "lighting", "blending", "reflection", "morphing", "bump", "shadows", "detail", "color_corr", "diffuse_alpha"};

// A whole number from lowest to highest.
bool whole(const DataTree::Attribute* a, u32 highest, u32& value) {
    if (!a || a->type() != DataTree::typeNumber)
        return false;
    const f32 v = a->get_number();
    if (!(v >= 0.0f && v <= f32(highest)) || v != std::floor(v))
        return false;
    value = u32(v);
    return true;
}

// Numbers separated by blanks, each finite.
bool numbers(const char* text, std::vector<f32>& out) {
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        if (*end || !std::isfinite(d) || std::fabs(d) > 3.0e38)
            return false;
        out.push_back(f32(d));
    }
    return true;
}

// The name table written in its stored form.
void write_names(const NameTable& names, std::vector<u8>& out) {
    const size_t at = out.size();
    out.resize(at + names.serialized_size());
    OutMemStream stream(out.data() + at, names.serialized_size());
    names.write(stream);
}

class Pool {
public:
    // The offset of the name, added when new; -1 when it would pass what a word's 24 bits address.
    i64 offset_of(const std::string& name) {
        if (auto found = _offsets.find(name); found != _offsets.end())
            return found->second;
        if (_bytes.size() > MaxPoolOffset)
            return -1;
        const u32 offset = u32(_bytes.size());
        _bytes.insert(_bytes.end(), name.begin(), name.end());
        _bytes.push_back(0);
        _offsets.emplace(name, offset);
        return offset;
    }
    const std::vector<u8>& bytes() const { return _bytes; }

private:
    std::vector<u8> _bytes;
    std::map<std::string, u32> _offsets;
};

// The index of the string attribute's text (NoName when the attribute is absent), false with an error when
// it is not a string or the table is full.
bool name_index(const DataTree::Node* node, const char* key, NameTable& names, u32& index, std::string& error,
                const std::string& where) {
    index = NoName;
    const DataTree::Attribute* a = node->find_attribute(key);
    if (!a)
        return true;
    if (a->type() != DataTree::typeString) {
        error = where + std::string(key) + ": a name in quotes";
        return false;
    }
    const i32 i = names.add(a->get_string());
    if (i < 0) {
        error = where + "more than 65535 names";
        return false;
    }
    index = u32(i);
    return true;
}

bool flag(const DataTree::Node* node, const char* key, u32 bit, u32& flags, std::string& error) {
    const DataTree::Attribute* a = node->find_attribute(key);
    if (!a)
        return true;
    if (a->type() != DataTree::typeBool) {
        error = std::string(key) + ": true or false";
        return false;
    }
    flags |= a->get_bool() ? bit : 0;
    return true;
}

bool write_variant(const DataTree::Node* node, u32 number, NameTable& names, std::vector<u8>& out, std::string& error) {
    const std::string where = "variant " + std::to_string(number) + ": ";
    i32 key[MaterialKey::ComparedFields];
    for (u32 f = 0; f < MaterialKey::ComparedFields; ++f) {
        const DataTree::Attribute* a = node->find_attribute(KeyFields[f]);
        if (!a || a->type() != DataTree::typeString) {
            error = where + KeyFields[f] + ": an item name in quotes is required";
            return false;
        }
        if (!MaterialEnums::key_item_value(f, a->get_string(), key[f])) {
            error = where + KeyFields[f] + ": unknown item \"" + a->get_string() + "\"";
            return false;
        }
    }
    u8 further[3] = {0, 0, 0};
    if (const DataTree::Attribute* a = node->find_attribute("further")) {
        std::vector<f32> values;
        if (a->type() != DataTree::typeString || !numbers(a->get_string(), values) || values.size() != 3) {
            error = where + "further: three numbers in quotes";
            return false;
        }
        for (u32 i = 0; i < 3; ++i) {
            if (!(values[i] >= 0.0f && values[i] <= 255.0f) || values[i] != std::floor(values[i])) {
                error = where + "further: whole numbers from 0 to 255";
                return false;
            }
            further[i] = u8(values[i]);
        }
    }
    u32 shaders[3];
    const char* const keys[3] = {"vdecl", "vprog", "fshader"};
    for (u32 i = 0; i < 3; ++i)
        if (!name_index(node, keys[i], names, shaders[i], error, where))
            return false;
    for (u32 f = 0; f < MaterialKey::fieldDiffuseAlpha; ++f)
        put32(out, u32(key[f]));
    out.insert(out.end(), {u8(key[MaterialKey::fieldDiffuseAlpha]), further[0], further[1], further[2]});
    for (u32 index : shaders)
        put32(out, index);
    return true;
}

bool write_pipeline(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return render_pipeline_payload(std::string(source.begin(), source.end()), payload, error);
}

bool write_config(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return render_pipeline_config_payload(std::string(source.begin(), source.end()), payload, error);
}

} // namespace

bool render_pipeline_payload(const std::string& source, std::vector<u8>& payload, std::string& error) {
    error.clear();
    DataTree tree;
    if (!tc_source::parse(source, tree, error))
        return false;
    const DataTree::Node* pipeline = tc_source::block(tree, "pipeline", error);
    if (!pipeline)
        return false;
    NameTable names(MemoryManager::default_allocator());
    u32 class_index = NoName;
    if (!name_index(pipeline, "class", names, class_index, error, ""))
        return false;
    u32 flags = 0;
    if (!flag(pipeline, "no_z_test", 1, flags, error) || !flag(pipeline, "no_z_write", 2, flags, error) ||
        !flag(pipeline, "no_cull", 4, flags, error))
        return false;
    std::vector<u8> variants;
    u32 count = 0;
    for (const DataTree::Node* child : pipeline->children()) {
        if (std::strcmp(child->name(), "variant") != 0) {
            error = std::string("unknown block \"") + child->name() + "\" (variant)";
            return false;
        }
        if (!write_variant(child, count, names, variants, error))
            return false;
        ++count;
    }
    std::vector<u8> out;
    write_names(names, out);
    put32(out, class_index);
    put32(out, flags);
    put32(out, count);
    out.insert(out.end(), variants.begin(), variants.end());
    payload = std::move(out);
    return true;
}

bool render_pipeline_config_payload(const std::string& source, std::vector<u8>& payload, std::string& error) {
    error.clear();
    DataTree tree;
    if (!tc_source::parse(source, tree, error))
        return false;
    const DataTree::Node* config = tc_source::block(tree, "pipeline_config", error);
    if (!config)
        return false;
    Pool pool;
    std::vector<u8> variables, statics;
    u32 variable_count = 0, static_count = 0;
    if (const DataTree::Node* node = config->find_child("variables"))
        for (const DataTree::Attribute* a : node->attributes()) {
            u32 reg = 0;
            if (!whole(a, 255, reg)) {
                error = std::string("variable ") + a->name() + ": a register from 0 to 255";
                return false;
            }
            const i64 offset = pool.offset_of(a->name());
            if (offset < 0) {
                error = "the string pool passes 16 MiB";
                return false;
            }
            put32(variables, reg << 24 | u32(offset));
            ++variable_count;
        }
    if (const DataTree::Node* node = config->find_child("statics"))
        for (const DataTree::Attribute* a : node->attributes()) {
            std::vector<f32> values;
            if (a->type() != DataTree::typeString || !numbers(a->get_string(), values) ||
                (values.size() != 4 && values.size() != 16)) {
                error = std::string("static ") + a->name() + ": four or sixteen numbers in quotes";
                return false;
            }
            const i64 offset = pool.offset_of(a->name());
            if (offset < 0) {
                error = "the string pool passes 16 MiB";
                return false;
            }
            put32(statics, (values.size() == 4 ? 1u : 4u) << 24 | u32(offset));
            for (f32 v : values)
                put_f32(statics, v);
            ++static_count;
        }
    std::vector<u8> out;
    put32(out, u32(pool.bytes().size()));
    out.insert(out.end(), pool.bytes().begin(), pool.bytes().end());
    put32(out, variable_count);
    out.insert(out.end(), variables.begin(), variables.end());
    put32(out, static_count);
    out.insert(out.end(), statics.begin(), statics.end());
    payload = std::move(out);
    return true;
}

void register_render_pipeline_writers() {
    register_writer("RenderPipeline2", RenderPipelineVersion, write_pipeline);
    register_writer("RenderPipelineCfg2", RenderPipelineVersion, write_config);
}

} // namespace tp25
