#include "Engine/Animation/ani_Animation.h"

#include "Core/base/Registration.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"

namespace {

// What the module registers, in this order; unregistered in reverse.
const Registration Registrations[] = {
    {&ani2::Clip::register_pool, &ani2::Clip::unregister_pool},
    {&ani2::GenericAnimation::init_registry, &ani2::GenericAnimation::shutdown_registry},
};

} // namespace

bool Animation::do_initialize(DataTree::Node*) {
    register_all(Registrations);
    return true;
}

bool Animation::do_uninitialize() {
    unregister_all(Registrations);
    return true;
}
