#include "Game/App/kt_MissionFinished.h"

namespace ktw1 {

Kitewing01App::MissionFinished::~MissionFinished() = default;

} // namespace ktw1
