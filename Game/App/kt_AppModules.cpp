#include "Game/App/kt_AppModules.h"

#include "Engine/Animation/ani_Animation.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Render2D/GameUI.h"

namespace ktw1 {

GameUI* GameUIModule() {
    return GameUI::Instance();
}

// Core uninitialises its modules after the application is gone: the modules live for the process.
Logic3D* Logic3DModule() {
    static Logic3D* module = new Logic3D();
    return module;
}

Animation* AnimationModule() {
    static Animation* module = new Animation();
    return module;
}

} // namespace ktw1
