#include "Engine/Shell/g_Shell.h"

namespace shell {

ShellState& state() {
    static ShellState instance;
    return instance;
}

} // namespace shell
