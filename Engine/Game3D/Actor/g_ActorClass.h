// The interfaces of actor classes and creation: ActorClass, the class object each actor kind registers
// (Actor::register_class); ActorProcessor, the game's hook told of every actor created and killed; ActorCreateDesc
// (Actor::CreateDesc), the creation descriptor; the two generators of random animation start times; and the
// generic and representation animations an actor binds from its prototype.
//
// Class objects are named by a ShortName whose hash is the class id. The registry (Actor::register_class) keeps
// the registered objects in registration order and a table of 64 class slots, each with 128 subclass records
// (hash, name of at most 27 characters, descriptor path), both found by open addressing from the hash's low bits.
// Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Matrix4.h"
#include "Core/ct/Array.h"
#include "Core/str/FilePath.h"
#include "Core/str/FixedString.h"

namespace ani2 {
class GenericAnimation;
}

namespace game3d {

class Actor;
class RepAni;
struct BasePrototype;

// The class object of one actor kind: one static object per kind, registered while the kind's module runs.
class ActorClass {
public:
    virtual ~ActorClass() = default;
    // The class name; its hash is the class id. Never null.
    virtual const ShortName* class_name() const = 0;
    // Reads the kind's prototype of the subclass from the descriptor's "/actor" node.
    virtual bool add_prototype(const char* subclass, const DataTree::Node* node) = 0;
    // Reads it again (developer reload).
    virtual bool reload_prototype(const char* subclass, const DataTree::Node* node) = 0;
    // A new actor of the kind for the subclass with the world transform; null when none can be made.
    virtual Actor* create(const char* subclass, const Matrix4* world) = 0;
    // The animation name an alias stands for in the subclass; the base answers the name itself.
    virtual const char* resolve_alias(u32 subclass_hash, const char* name) {
        (void)subclass_hash;
        return name;
    }
    // The tag mask of the subclass's prototype; 0 when it has none.
    virtual u32 prototype_tags(const char* subclass) = 0;
};

// The game's hook on creation and kill (at most one installed, Actor::set_processor).
class ActorProcessor {
public:
    virtual ~ActorProcessor() = default;
    virtual void on_created(Actor* actor) = 0;
    virtual void on_killed(Actor* actor) = 0;
};

// The class slots of the registry: 64 slots of {class id (0 = free), 128 subclass records}. A class id claims the
// slot from its home (id & 63) upward with wrap-around; a subclass hash its record from hash & 127 the same way.
// Unregistering a class frees its slot and keeps its records.
class PrototypeTable {
public:
    static constexpr u32 ClassSlots = 64;
    static constexpr u32 SubclassRecords = 128;
    static constexpr u32 None = 0xFFFFFFFFu;

    struct Record {
        u32 hash = 0;
        FixedString<32> name;
        FilePath desc_path;
    };

    // The slot that holds the id, else the first free one from its home, which then holds it; None when every
    // slot holds another class.
    static u32 claim_class(u32 class_id);
    // The slot that holds the id; None.
    static u32 find_class(u32 class_id);
    static void free_class(u32 class_id);
    // The record of the subclass in the class's slot, made when missing (the name cut to 27 characters); null
    // when the class has no slot or every record holds another subclass.
    static Record* claim_subclass(u32 class_id, u32 subclass_hash, const char* subclass_name);
    static Record* find_subclass(u32 class_id, u32 subclass_hash);
};

// The initial variables of one class.subclass, in file order, as its descriptor's "vars" gave them.
struct PrototypeVarSet {
    struct Number {
        u32 name_hash;
        f32 value;
    };
    struct Boolean {
        u32 name_hash;
        u8 value;
    };
    struct String {
        u32 name_hash;
        FixedString<32> value;
    };

    u32 class_hash = 0;
    u32 subclass_hash = 0;
    Array<Number> numbers;
    Array<Boolean> booleans;
    Array<String> strings;

    // The set of (class hash, subclass hash), or null.
    static PrototypeVarSet* find(u32 class_hash, u32 subclass_hash);
    // Appends an empty set; null when no memory could be had.
    static PrototypeVarSet* add(u32 class_hash, u32 subclass_hash);
    // The sets in creation order.
    static u32 count();
};

// The creation descriptor of Actor::create.
struct ActorCreateDesc {
    static constexpr u32 MaxNumberVars = 16;
    static constexpr u32 MaxBooleanVars = 4;
    static constexpr u32 MaxStringVars = 2;
    enum Flags : u8 { flagSnapToGround = 0x01, flagHidden = 0x02 };

    struct NumberVar {
        u32 name_hash;
        f32 value;
    };
    struct BooleanVar {
        u32 name_hash;
        u8 value;
    };
    struct StringVar {
        u32 name_hash;
        FixedString<32> value;
    };

    const char* class_name = nullptr;
    const char* subclass_name = nullptr;
    // Rows in order; the translation in elements 3, 7 and 11.
    Matrix4 world;
    // Copied into the actor's label (at most 27 characters) when not null.
    const char* label = nullptr;
    // The scripted behaviour to start, handed to on_spawned.
    const char* behaviour = nullptr;
    i32 spawn_point = -1;
    // Added to the priority of every visual part.
    i32 priority_offset = 0;
    u8 flags = 0;
    u32 number_var_count = 0;
    NumberVar number_vars[MaxNumberVars] = {};
    u32 boolean_var_count = 0;
    BooleanVar boolean_vars[MaxBooleanVars] = {};
    u32 string_var_count = 0;
    StringVar string_vars[MaxStringVars] = {};

    // The descriptor spawn_at and spawn build: the class, subclass, transform and label, everything else at its
    // default (no behaviour, spawn point -1, no priority offset, no flags, no variables).
    static ActorCreateDesc make(const char* class_name, const char* subclass_name, const Matrix4& world,
                                const char* label);
};

// The random start times of animations bound from a prototype: a state of three words seeded with ABCDABCD,
// DEADBEAF and BEBEBEBE (hex); a draw gives the middle word and moves the state to (s1, s2, t), t = 2 x sum (+1
// when any bit of 70000000 hex is set in sum), sum = s0 + s1 + s2 modulo 2^32. A start time is
// (draw mod 10000) / 10000 x 10 seconds.
class StartTimeGenerator {
public:
    u32 draw();
    f32 next_seconds() { return f32(draw() % 10000u) / 10000.0f * 10.0f; }

    // The generators of the representation animations and of the generic animations, each its own.
    static StartTimeGenerator& representation();
    static StartTimeGenerator& generic();

private:
    u32 _s[3] = {0xABCDABCDu, 0xDEADBEAFu, 0xBEBEBEBEu};
};

// An actor's animations of one kind, each with its playing flag (set from the track's auto-start flag when bound,
// cleared when a non-looping one ends); owned, deleted with the set. Made for the two kinds below only.
template <class Animation> class AnimationSet {
public:
    struct Slot {
        Animation* animation;
        bool playing;
    };

    AnimationSet() = default;
    ~AnimationSet() { clear(); }
    AnimationSet(const AnimationSet&) = delete;
    AnimationSet& operator=(const AnimationSet&) = delete;

    // Deletes the animations and frees the slots; afterwards the set is empty.
    void clear();
    // Replaces the set by n empty slots; false (the set empty) when no memory could be had.
    bool reset(u32 n);
    u32 count() const { return _count; }
    Slot* slot(u32 i) { return i < _count ? _slots + i : nullptr; }
    const Slot* slot(u32 i) const { return i < _count ? _slots + i : nullptr; }

private:
    // The count first: the actor's per-frame step reads it alone, on the line of the fields before the set.
    u32 _count = 0;
    Slot* _slots = nullptr;
};

using GenericAnimationSet = AnimationSet<ani2::GenericAnimation>;
using RepAniSet = AnimationSet<RepAni>;

} // namespace game3d
