#include "Game/App/kt_MainMenu.h"

namespace ktw1 {

Kitewing01App::MainMenu::~MainMenu() = default;

} // namespace ktw1
