// The reflection interface of a derived prototype: a record that begins with BasePrototype and adds members of its
// own, described by a table of its own with the root-node name "Prototype" (item, pawn, projectile, decoration,
// area damage, missile, character, weapon).
//
// One interface serves the whole object over two tables, BasePrototype's and the own one. It is filed in the
// Serializable registry under the address of the record's first own member and bound to the object's start, which
// stays the key of the object's separate BasePrototype interface (BasePrototype::view). So a derived record has a
// member right after its base part, one that no table names when it adds none, and the object must not move while
// either interface is filed: a record's destructor releases its interface, BasePrototype's releases the other.
//
// How the operations use the two tables:
//  - listing: BasePrototype's members, then the own ones; counts, capacities and accessors by member name: the own
//    table's answer when it gives one, else BasePrototype's; removing, clearing and inserting elements: the own table;
//  - paths (tests, getters, setters, resets): the own table when it holds a member of the kind at the path, else
//    BasePrototype's, so a name in both tables is the own one; a bound value: the own table, else BasePrototype's;
//  - loading from a node: BasePrototype's members, then, when that part loaded, the own ones; saving, text, the dump
//    and the defaults: BasePrototype's part first, then the own one, text as one block "Prototype";
//  - loading a stream or a file: the root's block "Prototype"; false, with nothing loaded and no message, when the
//    root has no such block.
// Main thread only.
#pragma once

#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"

#include <cstring>
#include <new>

namespace game3d {

class DerivedPrototypeInterface : public Serializable {
public:
    // Bound to the whole prototype, over BasePrototype's table and own. Not filed; see get_or_create.
    DerivedPrototypeInterface(BasePrototype* prototype, const AttributeTable* own);

    using Serializable::load_file;
    bool load_stream(InStream* stream) override;
    bool load_file(const char* file_name) override;

    // The interface filed under key (the address of the prototype's first own member), else a new one bound to the
    // prototype and filed there; null only when no memory is left.
    static Serializable* get_or_create(BasePrototype& prototype, void* key, const AttributeTable& own);
};

// The factory of a derived prototype record T (T::view() gives its interface): a zero-filled, constructed T, no
// default applied, and its interface; null when no memory is left. The caller owns the object (the interface's
// object()): it destroys it, which releases both of its interfaces, and frees it with MemoryManager::free.
template <class T> Serializable* create_derived_prototype() {
    void* memory = MemoryManager::alloc(u32(sizeof(T)));
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    T* prototype = new (memory) T();
    Serializable* view = prototype->view();
    if (!view) {
        prototype->~T();
        MemoryManager::free(memory);
    }
    return view;
}

} // namespace game3d
