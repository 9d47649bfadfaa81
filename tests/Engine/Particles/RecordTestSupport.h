// What the tests of the particle records share: the fixtures record_ref.py writes and a temporary folder
// (RecordFixtures.h), the enumerations the records name, and the interface and factory helpers.
#pragma once

#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Camera/CameraTestEnums.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "RecordFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace record_test {

// The enumerations the particle records name, as the core, the materials and the particle renderer register them.
inline void register_enums() {
    MaterialEnums::register_enums();
    ps_Render::register_enums();
    camera_test::register_core_enums();
}

// The record's interface over its table (and the shared emitter table for an emitter kind).
template <class T> Serializable* interface_of(T& record) {
    if constexpr (requires { T::base_attribute_table(); })
        return Serializable::get_or_create(&record, &T::attribute_table(), &T::base_attribute_table());
    else
        return Serializable::get_or_create(&record, &T::attribute_table());
}

// What the interface's save_text_file writes (empty when it fails).
inline std::string saved_text(Serializable& s, const TempFolder& folder, const char* name = "saved.tc") {
    const std::string file = folder.file(name);
    EXPECT_TRUE(s.save_text_file(file.c_str())) << file;
    return test::read_file(file);
}

// Frees a record made by a class factory: its interface, then its memory.
inline void free_made(Serializable* made) {
    if (!made)
        return;
    void* object = made->object();
    Serializable::release(object);
    MemoryManager::free(object);
}

} // namespace record_test
