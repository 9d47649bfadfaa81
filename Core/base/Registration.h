// A module's registration list: what the module brings to the engine's shared tables (resource pools,
// enumerations, record tables) as one list of steps. Its initialisation enters them in the list's order
// with register_all, and its shutdown takes them out again in the reverse order with unregister_all. A
// step whose entries stay for the process has no leave.
//
//     const Registration Registrations[] = {
//         {&Clip::register_pool, &Clip::unregister_pool},
//         {&MaterialEnums::register_enums, nullptr},
//     };
#pragma once

#include "Core/base/Types.h"

struct Registration {
    void (*enter)();
    void (*leave)();
};

template <u32 N> void register_all(const Registration (&steps)[N]) {
    for (u32 i = 0; i < N; ++i)
        if (steps[i].enter)
            steps[i].enter();
}

template <u32 N> void unregister_all(const Registration (&steps)[N]) {
    for (u32 i = N; i-- > 0;)
        if (steps[i].leave)
            steps[i].leave();
}
