// The class factory the particle module's reflected records share: a zero-filled record (not its constructor
// defaults) with its interface over the record's table, and its base table when the record has one.
#pragma once

#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>
#include <new>

template <class T> Serializable* ps_create_zero_filled() {
    void* memory = MemoryManager::alloc(u32(sizeof(T)));
    if (!memory)
        return nullptr;
    T* object = new (memory) T();
    std::memset(static_cast<void*>(object), 0, sizeof(T));
    if constexpr (requires { T::base_attribute_table(); })
        return Serializable::get_or_create(object, &T::attribute_table(), &T::base_attribute_table());
    else
        return Serializable::get_or_create(object, &T::attribute_table());
}
