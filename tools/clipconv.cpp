// clipconv: builds a package of "Animation2" clips from the animations of a glTF 2.0 model
// (tools/gltf_clip_converter.h).
// Usage: clipconv [--prefix text] [--motive joint] [--skin index] [--cubic-rate keys] [-m stored|lzf|lz4]
//                 [--record class:name:file]... output.tp25 model.gltf|model.glb
//   --prefix      put before every animation's name to name its clip
//   --motive      the joint whose translation is the root motion (none unless given)
//   --skin        the skin whose joints become the clip nodes (default 0)
//   --cubic-rate  keys per second of a sampled cubic spline (default 30)
//   -m            compression of the records (default lz4)
//   --record      a further record of the package, made by the writer of its class as tp25pack makes it
//                 ("MeshSkeleton" and "MultiMesh2", for the model's skeleton and meshes beside its clips)
// Skipped channels are reported as warnings; a model without animations is an error.
#include "tools/gltf_clip_converter.h"
#include "tools/multimesh_writer.h"
#include "tools/package_builder.h"
#include "tools/skeleton_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: clipconv [--prefix text] [--motive joint] [--skin index] [--cubic-rate keys] "
                         "[-m stored|lzf|lz4] [--record class:name:file]... output.tp25 model.gltf|model.glb\n");
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}

// Adds the record "class:name:file" through its class's writer; false with the reason printed.
bool add_record(tp25::Package& package, const std::string& spec, u8 method) {
    const size_t first = spec.find(':'), second = first == std::string::npos ? first : spec.find(':', first + 1);
    if (second == std::string::npos) {
        std::fprintf(stderr, "clipconv: bad record \"%s\" (class:name:file)\n", spec.c_str());
        return false;
    }
    const std::string class_name = spec.substr(0, first), name = spec.substr(first + 1, second - first - 1);
    const std::string path = spec.substr(second + 1);
    const tp25::FileWriter writer = tp25::file_writer(class_name);
    const int version = tp25::class_version(class_name);
    if (!writer || version < 0) {
        std::fprintf(stderr, "clipconv: no writer of class \"%s\"\n", class_name.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "clipconv: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<u8> source((std::istreambuf_iterator<char>(in)), {});
    std::vector<u8> payload;
    std::string error;
    if (!writer(tp25::SourceFile{path, source, false}, payload, error)) {
        std::fprintf(stderr, "clipconv: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    package.add(class_name, name, u8(version), std::move(payload), method);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tp25::register_multimesh_writer();
    tp25::register_skeleton_writer();
    tp25::ClipConversion options;
    u8 method = tp25::methodLZ4;
    std::string output, model;
    std::vector<std::string> records;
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
        } else if (arg == "--record" && has_value) {
            records.push_back(argv[++i]);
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
    for (const std::string& spec : records)
        if (!add_record(package, spec, method))
            return 1;
    if (!tp25::write_file(package, output, error)) {
        std::fprintf(stderr, "clipconv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
