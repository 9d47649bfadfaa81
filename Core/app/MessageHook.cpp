#include "Core/app/MessageHook.h"

namespace {

MessageHook::Listener* s_listeners[MessageHook::MaxListeners] = {};

} // namespace

MessageHook::Listener::~Listener() = default;

void MessageHook::add_listener(Listener* listener) {
    for (Listener*& slot : s_listeners) {
        if (!slot) {
            slot = listener;
            return;
        }
    }
}

void MessageHook::remove_listener(Listener* listener) {
    for (Listener*& slot : s_listeners)
        if (slot == listener)
            slot = nullptr;
}

int MessageHook::dispatch(u32 message, uintptr_t wparam, intptr_t lparam) {
    int result = 1;
    for (Listener* listener : s_listeners) {
        if (!listener)
            continue;
        result = listener->on_message(message, wparam, lparam);
        if (result == 0)
            return 0;
    }
    return result;
}
