// PropSet: the named, typed arguments of a world event and the property lists of descriptor files; Event:
// a PropSet with the event's id. Both are plain fixed-size records, copied byte for byte.
//
// A set keeps at most 15 props in insertion order, each under the StringUtil::hash of its name (keys are
// unique within a set). A prop's name keeps at most 15 characters; a string value keeps its first 33
// characters and the hash of the whole text. Adding a 16th prop is refused with an error on the channel
// "game3d.PropSet"; a new value for a key the set holds is always taken. A getter on a prop of another type
// fails its assertion and returns the stored value field as the asked type. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Vector3.h"

namespace game3d {

class Actor;

constexpr u32 InvalidHash = 0;

enum PropType : u32 { propNumber = 1, propInt = 2, propString = 3, propVector3f = 4, propActor = 5 };

struct Prop {
    static constexpr u32 NameSize = 16;   // 15 characters
    static constexpr u32 StringSize = 34; // 33 characters
    static constexpr u32 ValueSize = 40;

    u32 key;
    char name[NameSize];
    u32 type;
    union Value {
        u32 raw;
        i32 integer;
        f32 vector[3];
        struct {
            u32 hash;
            char text[StringSize];
        } string;
        Actor* actor;
        u8 bytes[ValueSize];
    } value;
};
static_assert(sizeof(Prop::Value) == Prop::ValueSize);

class PropSet {
public:
    static constexpr u32 MaxProps = 15;
    static constexpr u32 Slots = 16;

    PropSet() : _count(0) {}

    u32 count() const { return _count; }
    // The prop at index (insertion order), or null past the count.
    const Prop* prop(u32 index) const { return index < _count ? &_props[index] : nullptr; }
    // The prop under key, or null.
    const Prop* find(u32 key) const;

    // Absent keys give 0, (0, 0, 0) and null.
    i32 get_int(u32 key) const;
    Vector3 get_vector3f(u32 key) const;
    Vector3 get_vector3f(const char* name) const;
    const char* get_string(u32 key) const;
    Actor* get_actor(u32 key) const;

    // Each stores the type and value under key; a key not yet held appends a prop with the name (cut to 15
    // characters) unless the set is full. False when the prop was refused.
    bool set_number(u32 key, const char* name, u32 raw);
    bool set_int(u32 key, const char* name, i32 value);
    bool set_int(const char* name, i32 value);
    bool set_vector3f(u32 key, const char* name, f32 x, f32 y, f32 z);
    bool set_vector3f(const char* name, f32 x, f32 y, f32 z);
    bool set_actor(u32 key, const char* name, Actor* actor);
    bool set_string(u32 key, const char* name, const char* text);
    bool set_string(const char* name, const char* text);

    // Empties the set, then takes the node's number attributes as propNumber (their floats) and its string
    // attributes as propString, in attribute order; other attribute types are skipped. Null empties only.
    void load(const DataTree::Node* node);

private:
    Prop* slot_for(u32 key, const char* name);

    Prop _props[Slots];
    u32 _count;
};

// A world event: its arguments and the id, the StringUtil::hash of its name (InvalidHash until set).
struct Event : PropSet {
    u32 id = InvalidHash;
};

// Native receivers of world events (World::add_listener).
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void on_event(const Event& event) = 0;
};

} // namespace game3d
