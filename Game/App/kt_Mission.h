// Kitewing01App::Mission: the mission stage, which plays a level; the start-up registers it under the stage id 2.
// It does nothing yet: every operation is the stage base's. Main thread only.
#pragma once

#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"

namespace ktw1 {

class Kitewing01App::Mission : public GameStage {
public:
    ~Mission() override;
};

} // namespace ktw1
