// Kitewing01App::WorldMap: the world map, from which the player chooses a level; the start-up registers it under
// the stage id 5. It does nothing yet: every operation is the stage base's. Main thread only.
#pragma once

#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"

namespace ktw1 {

class Kitewing01App::WorldMap : public GameStage {
public:
    ~WorldMap() override;
};

} // namespace ktw1
