#include "Engine/Animation/ani_GenericAnimation.h"

#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace ani2 {

namespace {
void** s_data_tab = nullptr;
}

void GenericAnimation::init_registry() {
    if (s_data_tab)
        return;
    s_data_tab = static_cast<void**>(MemoryManager::alloc(RegistrySize * sizeof(void*)));
    if (s_data_tab)
        std::memset(s_data_tab, 0, RegistrySize * sizeof(void*));
}

void GenericAnimation::shutdown_registry() {
    MemoryManager::free(s_data_tab);
    s_data_tab = nullptr;
}

bool GenericAnimation::has_registry() {
    return s_data_tab != nullptr;
}

} // namespace ani2
