#include "Core/app/App.h"

#include "Core/mem/MemoryManager.h"

#include <cstring>

App::App() = default;

App::~App() {
    MemoryManager::default_allocator()->free(_location);
    MemoryManager::default_allocator()->free(_working_dir);
}

bool App::replace(char*& field, const char* text) {
    Allocator* a = MemoryManager::default_allocator();
    a->free(field);
    field = nullptr;
    if (!text)
        return true;
    const u32 length = u32(std::strlen(text));
    field = static_cast<char*>(a->alloc(length + 1));
    if (!field)
        return false;
    std::memcpy(field, text, length + 1);
    return true;
}

bool App::set_location(const char* text) {
    return replace(_location, text);
}

bool App::set_working_dir(const char* text) {
    return replace(_working_dir, text);
}

bool App::set_startup_script(const char* text) {
    return text && _startup_settings.load(text);
}
