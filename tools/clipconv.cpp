// clipconv: builds a package of "Animation2" clips from the animations of a glTF 2.0 model
// (tools/gltf_clip_converter.h).
// Usage: clipconv [--prefix text] [--motive joint] [--skin index] [--cubic-rate keys] [-m stored|lzf|lz4]
//                 output.tp25 model.gltf|model.glb
//   --prefix      put before every animation's name to name its clip
//   --motive      the joint whose translation is the root motion (none unless given)
//   --skin        the skin whose joints become the clip nodes (default 0)
//   --cubic-rate  keys per second of a sampled cubic spline (default 30)
//   -m            compression of the records (default lz4)
// Skipped channels are reported as warnings; a model without animations is an error.
#include "tools/gltf_clip_converter.h"
#include "tools/package_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: clipconv [--prefix text] [--motive joint] [--skin index] [--cubic-rate keys] "
                         "[-m stored|lzf|lz4] output.tp25 model.gltf|model.glb\n");
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}

} // namespace

int main(int argc, char** argv) {
    tp25::ClipConversion options;
    u8 method = tp25::methodLZ4;
    std::string output, model;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        double value = 0;
        if (arg == "--prefix" && has_value) {
            options.prefix = argv[++i];
        } else if (arg == "--motive" && has_value) {
            options.motive = argv[++i];
        } else if (arg == "--skin" && has_value) {
            if (!number(argv[++i], value) || !(value >= 0 && value < 65536) || value != double(size_t(value)))
                return usage();
            options.skin = size_t(value);
        } else if (arg == "--cubic-rate" && has_value) {
            if (!number(argv[++i], value))
                return usage();
            options.cubic_rate = f32(value);
        } else if (arg == "-m" && has_value) {
            const std::string m = argv[++i];
            if (m != "stored" && m != "lzf" && m != "lz4")
                return usage();
            method = m == "stored" ? tp25::methodStored : m == "lzf" ? tp25::methodLZF : tp25::methodLZ4;
        } else if (output.empty() && arg[0] != '-') {
            output = arg;
        } else if (model.empty() && arg[0] != '-') {
            model = arg;
        } else {
            return usage();
        }
    }
    if (model.empty())
        return usage();
    std::vector<tp25::ConvertedClip> clips;
    std::vector<std::string> warnings;
    std::string error;
    const bool converted = tp25::convert_clip_file(model, options, clips, warnings, error);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "clipconv: %s: warning: %s\n", model.c_str(), w.c_str());
    if (!converted) {
        std::fprintf(stderr, "clipconv: %s\n", error.c_str());
        return 1;
    }
    if (clips.empty()) {
        std::fprintf(stderr, "clipconv: %s: the model has no animations\n", model.c_str());
        return 1;
    }
    tp25::Package package;
    package.stamp_now();
    for (const tp25::ConvertedClip& c : clips)
        package.add("Animation2", c.name, 7, tp25::clip_payload(c.clip), method);
    if (!tp25::write_file(package, output, error)) {
        std::fprintf(stderr, "clipconv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
