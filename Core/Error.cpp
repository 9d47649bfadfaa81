#include "Core/Error.h"

#include <cstdio>
#include <unistd.h>

namespace Error {

void terminate() {
    std::fflush(nullptr);
    _exit(FatalExitCode);
}

} // namespace Error
