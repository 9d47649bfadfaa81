#include "Game/App/kt_Mission.h"

namespace ktw1 {

Kitewing01App::Mission::~Mission() = default;

} // namespace ktw1
