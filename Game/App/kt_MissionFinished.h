// Kitewing01App::MissionFinished: the results of a finished level; the start-up registers it under the stage id 8.
// It does nothing yet: every operation is the stage base's. Main thread only.
#pragma once

#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"

namespace ktw1 {

class Kitewing01App::MissionFinished : public GameStage {
public:
    ~MissionFinished() override;
};

} // namespace ktw1
