// GameStage: the base of the game's stages. Over the engine's Stage (its operations, table and input forwarding)
// it adds the two interfaces every game stage offers: a listener of the game world's events, which a stage adds
// to the world's listener slots on enter and removes on leave when it wants them, and the debug dashboard's
// receiver, which a dashboard whose handler is this sub-object tells of activated commands, toggles and choices.
// Every operation does nothing unless a stage overrides it. Main thread only.
#pragma once

#include "Engine/DebugDraw/dbg_Dashboard.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Shell/g_Stage.h"

namespace ktw1 {

class GameStage : public Stage, public game3d::EventListener, public DbgDashboard::Handler {
public:
    ~GameStage() override;

    // A world event; nothing here.
    void on_event(const game3d::Event& event) override { (void)event; }
};

} // namespace ktw1
