#include "Game/App/kt_Stage.h"

namespace ktw1 {

GameStage::~GameStage() = default;

} // namespace ktw1
