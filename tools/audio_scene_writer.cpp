#include "tools/audio_scene_writer.h"

#include "Core/str/StringUtil.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tp25 {

namespace {

struct Item {
    const char* name;
    u32 value;
};
constexpr Item AmbientTypes[] = {{"Sphere", 1}, {"Box", 2}};
constexpr Item MusicTypes[] = {{"None", 0}, {"Sphere", 1}, {"Box", 2}};
constexpr u32 MaxAxis = 4;

std::string where(const DataTree::Node& block, u32 index) {
    return std::string(block.name()) + " [" + std::to_string(index) + "]: ";
}

bool text_of(const DataTree::Node& block, const char* key, const std::string& at, std::string& value,
             std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a || a->type() != DataTree::typeString) {
        error = at + "\"" + key + "\" must be a text";
        return false;
    }
    value = a->get_string();
    return true;
}

// The item's value by name; fallback when the key is absent.
template <size_t N>
bool type_of(const DataTree::Node& block, const Item (&items)[N], u32 fallback, const std::string& at, u32& value,
             std::string& error) {
    const DataTree::Attribute* a = block.find_attribute("type");
    if (!a) {
        value = fallback;
        return true;
    }
    if (a->type() == DataTree::typeString)
        for (const Item& item : items)
            if (std::strcmp(a->get_string(), item.name) == 0) {
                value = item.value;
                return true;
            }
    std::string names;
    for (const Item& item : items)
        names += std::string(names.empty() ? "" : ", ") + item.name;
    error = at + "\"type\" must be one of " + names;
    return false;
}

bool axis_of(const DataTree::Node& block, const std::string& at, u32& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute("axis");
    value = 0;
    if (!a)
        return true;
    const f32 number = a->type() == DataTree::typeNumber ? a->get_number() : -1.0f;
    if (number < 0.0f || number > f32(MaxAxis) || number != f32(u32(number))) {
        error = at + "\"axis\" must be a whole number from 0 to 4";
        return false;
    }
    value = u32(number);
    return true;
}

// A text of n numbers; the defaults when the key is absent.
bool numbers_of(const DataTree::Node& block, const char* key, u32 n, const std::string& at, f32* out,
                std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a)
        return true;
    bool ok = a->type() == DataTree::typeString;
    if (ok) {
        std::istringstream fields(a->get_string());
        for (u32 i = 0; i < n && ok; ++i)
            ok = static_cast<bool>(fields >> out[i]);
        std::string rest;
        ok = ok && !(fields >> rest);
    }
    if (!ok)
        error = at + "\"" + key + "\" must be a text of " + std::to_string(n) + " numbers";
    return ok;
}

bool whole_of(const DataTree::Node& block, const char* key, const std::string& at, u32& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    value = 0;
    if (!a)
        return true;
    bool ok = false;
    if (a->type() == DataTree::typeString) {
        const char* text = a->get_string();
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(text, &end, 0);
        ok = *text && *text != '-' && !*end && !errno && v <= 0xFFFFFFFFull;
        value = u32(v);
    } else if (a->type() == DataTree::typeNumber) {
        const f32 number = a->get_number();
        ok = number >= 0.0f && number <= 16777216.0f && number == f32(u32(number));
        value = ok ? u32(number) : 0;
    }
    if (!ok)
        error = at + "\"" + key + "\" must be a whole number from 0 to 4294967295 in quotes";
    return ok;
}

void put_numbers(std::vector<u8>& out, const f32* values, u32 n) {
    for (u32 i = 0; i < n; ++i)
        put_f32(out, values[i]);
}

} // namespace

bool audio_scene_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(std::string(source.begin(), source.end()), tree, error))
        return false;
    const DataTree::Node* scene = tc_source::block(tree, "AudioScene", error);
    if (!scene)
        return false;
    NameList names;
    std::vector<u8> ambients, music;
    u32 ambient_count = 0, music_count = 0;
    for (const DataTree::Node* child : scene->children()) {
        const bool is_ambient = std::strcmp(child->name(), "ambient") == 0;
        if (!is_ambient && std::strcmp(child->name(), "music") != 0) {
            error = std::string("unknown block \"") + child->name() + "\" (ambient, music)";
            return false;
        }
        const std::string at = where(*child, is_ambient ? ambient_count : music_count);
        std::string name;
        u32 type = 0, axis = 0;
        f32 position[3] = {0.0f, 0.0f, 0.0f};
        f32 rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        f32 size[3] = {0.0f, 0.0f, 0.0f};
        const bool read = text_of(*child, is_ambient ? "buffer" : "file", at, name, error) &&
                          (is_ambient ? type_of(*child, AmbientTypes, 0, at, type, error)
                                      : type_of(*child, MusicTypes, 0, at, type, error)) &&
                          axis_of(*child, at, axis, error) && numbers_of(*child, "position", 3, at, position, error) &&
                          (is_ambient || numbers_of(*child, "rotation", 4, at, rotation, error)) &&
                          numbers_of(*child, is_ambient ? "size" : "extents", 3, at, size, error);
        if (!read)
            return false;
        if (!is_ambient &&
            (StringUtil::is_absolute_path(name.c_str()) || !StringUtil::path_stays_inside(name.c_str()))) {
            error = at + "the music file \"" + name + "\" must be a relative path that stays inside its folder";
            return false;
        }
        std::vector<u8>& out = is_ambient ? ambients : music;
        put32(out, names.add(name));
        put32(out, type);
        put32(out, axis);
        put_numbers(out, position, 3);
        if (!is_ambient)
            put_numbers(out, rotation, 4);
        put_numbers(out, size, 3);
        ++(is_ambient ? ambient_count : music_count);
    }
    payload.clear();
    names.write(payload);
    put32(payload, ambient_count);
    payload.insert(payload.end(), ambients.begin(), ambients.end());
    put32(payload, music_count);
    payload.insert(payload.end(), music.begin(), music.end());
    return true;
}

bool audio_buffer_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(std::string(source.begin(), source.end()), tree, error))
        return false;
    const DataTree::Node* set = tc_source::block(tree, "AudioBufferSet", error);
    if (!set)
        return false;
    NameList names;
    std::vector<u8> entries;
    u32 count = 0;
    for (const DataTree::Node* child : set->children()) {
        if (std::strcmp(child->name(), "entry") != 0) {
            error = std::string("unknown block \"") + child->name() + "\" (entry)";
            return false;
        }
        const std::string at = where(*child, count);
        std::string name;
        u32 id = 0;
        if (!text_of(*child, "name", at, name, error) || !whole_of(*child, "id", at, id, error))
            return false;
        std::vector<u32> buffers;
        put32(entries, names.add(name));
        put32(entries, id);
        for (const DataTree::Attribute* a : child->attributes()) {
            if (std::strcmp(a->name(), "buffer") != 0)
                continue;
            if (a->type() != DataTree::typeString) {
                error = at + "\"buffer\" must be a text";
                return false;
            }
            buffers.push_back(names.add(a->get_string()));
        }
        put32(entries, u32(buffers.size()));
        for (u32 index : buffers)
            put32(entries, index);
        ++count;
    }
    payload.clear();
    names.write(payload);
    put32(payload, count);
    payload.insert(payload.end(), entries.begin(), entries.end());
    return true;
}

void register_audio_scene_writers() {
    register_writer("AudioScene", AudioSceneVersion, audio_scene_payload);
    register_writer("AudioBufferSet", AudioBufferSetVersion, audio_buffer_set_payload);
}

} // namespace tp25
