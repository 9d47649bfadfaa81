// GameStage: the base of the game's stages. Over the engine's Stage (its operations, table and input forwarding)
// it adds the two interfaces every game stage offers: a listener of the game world's events, which a stage adds
// to the world's listener slots on enter and removes on leave when it wants them, and the debug dashboard's
// receiver, which a dashboard whose handler is this sub-object tells of activated commands, toggles and choices.
// Every operation does nothing unless a stage overrides it. Main thread only.
#pragma once

#include "Engine/DebugDraw/dbg_Dashboard.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Shell/g_Stage.h"

class RenderDX9;

namespace ktw1 {

class GameStage : public Stage, public game3d::EventListener, public DbgDashboard::Handler {
public:
    ~GameStage() override;

    // A world event; nothing here.
    void on_event(const game3d::Event& event) override { (void)event; }

protected:
    // Begins a stage's frame on the device: cleared to the colour with depth 1, depth test (less-equal) and
    // writes on, no fixed-function lighting, and the mip bias of -0.5 on samplers 0 and 2 the stages' textures
    // are drawn with.
    static void begin_device_frame(RenderDX9& render, u32 clear_colour);
};

} // namespace ktw1
