#include "Engine/Game3D/World/g_PropSet.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d.PropSet";

// At most size - 1 characters of text, terminated.
void copy_cut(char* out, u32 size, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = length < size - 1 ? length : size - 1;
    if (kept)
        std::memcpy(out, text, kept);
    out[kept] = 0;
}

} // namespace

const Prop* PropSet::find(u32 key) const {
    for (u32 i = 0; i < _count && i < MaxProps; ++i)
        if (_props[i].key == key)
            return &_props[i];
    return nullptr;
}

Prop* PropSet::slot_for(u32 key, const char* name) {
    if (Prop* existing = const_cast<Prop*>(find(key)))
        return existing;
    if (_count >= MaxProps) {
        Log::error(Channel, "cant add't more than %u props, ignoring \"%s\"\n", MaxProps, name ? name : "");
        return nullptr;
    }
    Prop& p = _props[_count++];
    std::memset(&p, 0, sizeof(p));
    p.key = key;
    copy_cut(p.name, Prop::NameSize, name);
    return &p;
}

i32 PropSet::get_int(u32 key) const {
    const Prop* prop = find(key);
    if (!prop)
        return 0;
    ASSERT(prop->type == propInt);
    return prop->value.integer;
}

Vector3 PropSet::get_vector3f(u32 key) const {
    const Prop* prop = find(key);
    if (!prop)
        return Vector3();
    ASSERT(prop->type == propVector3f);
    return Vector3(prop->value.vector[0], prop->value.vector[1], prop->value.vector[2]);
}

Vector3 PropSet::get_vector3f(const char* name) const {
    return get_vector3f(StringUtil::hash(name ? name : ""));
}

const char* PropSet::get_string(u32 key) const {
    const Prop* prop = find(key);
    if (!prop)
        return nullptr;
    ASSERT(prop->type == propString);
    return prop->value.string.text;
}

Actor* PropSet::get_actor(u32 key) const {
    const Prop* prop = find(key);
    if (!prop)
        return nullptr;
    ASSERT(prop->type == propActor);
    return prop->value.actor;
}

bool PropSet::set_number(u32 key, const char* name, u32 raw) {
    Prop* p = slot_for(key, name);
    if (!p)
        return false;
    p->type = propNumber;
    std::memset(&p->value, 0, sizeof(p->value));
    p->value.raw = raw;
    return true;
}

bool PropSet::set_int(u32 key, const char* name, i32 value) {
    Prop* p = slot_for(key, name);
    if (!p)
        return false;
    p->type = propInt;
    std::memset(&p->value, 0, sizeof(p->value));
    p->value.integer = value;
    return true;
}

bool PropSet::set_int(const char* name, i32 value) {
    return set_int(StringUtil::hash(name ? name : ""), name, value);
}

bool PropSet::set_vector3f(u32 key, const char* name, f32 x, f32 y, f32 z) {
    Prop* p = slot_for(key, name);
    if (!p)
        return false;
    p->type = propVector3f;
    std::memset(&p->value, 0, sizeof(p->value));
    p->value.vector[0] = x;
    p->value.vector[1] = y;
    p->value.vector[2] = z;
    return true;
}

bool PropSet::set_vector3f(const char* name, f32 x, f32 y, f32 z) {
    return set_vector3f(StringUtil::hash(name ? name : ""), name, x, y, z);
}

bool PropSet::set_actor(u32 key, const char* name, Actor* actor) {
    Prop* p = slot_for(key, name);
    if (!p)
        return false;
    p->type = propActor;
    std::memset(&p->value, 0, sizeof(p->value));
    p->value.actor = actor;
    return true;
}

bool PropSet::set_string(u32 key, const char* name, const char* text) {
    Prop* p = slot_for(key, name);
    if (!p)
        return false;
    p->type = propString;
    std::memset(&p->value, 0, sizeof(p->value));
    p->value.string.hash = StringUtil::hash(text ? text : "");
    copy_cut(p->value.string.text, Prop::StringSize, text);
    return true;
}

bool PropSet::set_string(const char* name, const char* text) {
    return set_string(StringUtil::hash(name ? name : ""), name, text);
}

void PropSet::load(const DataTree::Node* node) {
    _count = 0;
    if (!node)
        return;
    for (const DataTree::Attribute* a : node->attributes()) {
        const u32 key = StringUtil::hash(a->name());
        if (a->type() == DataTree::typeNumber) {
            const f32 value = a->get_number();
            u32 raw;
            std::memcpy(&raw, &value, sizeof(raw));
            set_number(key, a->name(), raw);
        } else if (a->type() == DataTree::typeString) {
            set_string(key, a->name(), a->get_string());
        }
    }
}

} // namespace game3d
