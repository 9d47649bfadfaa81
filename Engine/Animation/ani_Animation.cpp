#include "Engine/Animation/ani_Animation.h"

#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"

bool Animation::do_initialize(DataTree::Node*) {
    ani2::Clip::register_pool();
    ani2::GenericAnimation::init_registry();
    return true;
}

bool Animation::do_uninitialize() {
    ani2::GenericAnimation::shutdown_registry();
    ani2::Clip::unregister_pool();
    return true;
}
