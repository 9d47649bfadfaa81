// The folder the glTF fuzz targets resolve a model's external files against: made empty once for the run, so
// that no input can reach a file, and removed at the end of the run.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::string& empty_folder() {
    static char name[] = "/tmp/fuzz-gltf-XXXXXX";
    static const std::string folder = [] {
        if (!mkdtemp(name))
            return std::string("/nonexistent");
        std::atexit([] { rmdir(name); });
        return std::string(name);
    }();
    return folder;
}

} // namespace fuzz
