#include "Game/Particles/kt_PresetInstance.h"

namespace ktw1 {

ps_Disposable::~ps_Disposable() = default;

} // namespace ktw1
