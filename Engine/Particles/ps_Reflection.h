// What the particle module's reflected records share: the class factory (a zero-filled record, not its
// constructor defaults, with its interface over the record's table, and its base table when the record has one)
// and the builder of the x, y, z float records.
#pragma once

#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>
#include <new>

// Gives every Enum member the table describes, in its nested records and in every slot of its record lists, a
// default-constructed value ("Default", 0), so that a zero-filled record holds no Enum without a type.
void ps_construct_enums(const AttributeTable& table, void* record);

// Appends the floats "x", "y" and "z" at offset, offset + 4 and offset + 8 with their defaults, and finishes the
// table.
void ps_add_xyz(AttributeTable& table, u32 offset, f32 x, f32 y, f32 z);

template <class T> Serializable* ps_create_zero_filled() {
    void* memory = MemoryManager::alloc(u32(sizeof(T)));
    if (!memory)
        return nullptr;
    T* object = new (memory) T();
    std::memset(static_cast<void*>(object), 0, sizeof(T));
    ps_construct_enums(T::attribute_table(), object);
    if constexpr (requires { T::base_attribute_table(); }) {
        ps_construct_enums(T::base_attribute_table(), object);
        return Serializable::get_or_create(object, &T::attribute_table(), &T::base_attribute_table());
    } else {
        return Serializable::get_or_create(object, &T::attribute_table());
    }
}
