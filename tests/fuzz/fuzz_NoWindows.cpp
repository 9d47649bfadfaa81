// The video fuzz programs are built without the windows layer: there is no screen, so its metrics are 0.
#include "Platform/win32/win32_Window.h"

int GetSystemMetrics(int) {
    return 0;
}
