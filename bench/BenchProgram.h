// The program's modules of the benchmarks that run the game world: the script environment, the video system on the
// Direct3D 9 stand-in's null backend (its call log off), animation, the visual world, the audio system on OpenAL
// Soft's loopback device, the 3D audio world, physics, level logic and the game world, registered in the program's
// order and initialised over the configuration the bench's video window wrote.
#pragma once

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

namespace bench {

// True once the modules are up, the video system has its render and the game world is initialised.
inline bool start_program_modules(DataTree& config) {
    d3d9::select_backend(d3d9::backendNull);
    select_audio_output(audio_output(outputLoopback));
    static Animation animation;
    static Logic3D logic3d;
    Core* core = Core::Instance();
    Module* const modules[] = {ScriptEnv::Instance(),
                               VideoSystem::Instance(),
                               &animation,
                               VisualWorld3D::Instance(),
                               AudioSystem::Instance(),
                               AudioWorld3D::Instance(),
                               PhysWorld::Instance(),
                               &logic3d,
                               game3d::World::Instance()};
    for (Module* m : modules)
        core->register_module(m);
    core->initialize_modules(&config, nullptr);
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render || !game3d::World::Instance()->is_initialized())
        return false;
    if (d3d9::NullBackend* null = d3d9::NullBackend::of(render->d3d_device()))
        null->set_logging(false);
    return true;
}

} // namespace bench
