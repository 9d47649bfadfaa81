// Kitewing01App::MainMenu: the main menu, the game's first stage (stage id 1). It does nothing yet: every operation
// is the stage base's, and until it draws, the start-up registers the shell's placeholder scene under its id in its
// place. Main thread only.
#pragma once

#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"

namespace ktw1 {

class Kitewing01App::MainMenu : public GameStage {
public:
    ~MainMenu() override;
};

} // namespace ktw1
