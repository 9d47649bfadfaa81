#include "Game/App/kt_WorldMap.h"

namespace ktw1 {

Kitewing01App::WorldMap::~WorldMap() = default;

} // namespace ktw1
