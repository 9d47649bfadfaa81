// The folder the glTF fuzz targets resolve a model's external files against: made empty once for the run, so
// that no input can reach a file.
#pragma once

#include <cstdlib>
#include <string>

namespace fuzz {

inline const std::string& empty_folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-gltf-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/nonexistent");
    }();
    return folder;
}

} // namespace fuzz
