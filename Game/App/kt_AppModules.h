// The three engine modules that the game registers in its own order beside the engine's: the GameUI's (its
// initialisation attaches the menus' input collector to the InputSystem, GameUI::attach_input), the level-logic
// sets' ("Logic3D") and the skeletal animation's ("Animation"). Each accessor creates its module on the first call
// and keeps it for the process; Core runs it once it is registered. Main thread only.
#pragma once

class Animation;
class GameUI;
class Logic3D;

namespace ktw1 {

GameUI* GameUIModule();
Logic3D* Logic3DModule();
Animation* AnimationModule();

} // namespace ktw1
