// meshconv <model.gltf|model.glb> <output>: writes the model's material group ("VMGR") and triangle mesh
// ("VMSH"), one after the other, into the output file.
#include "tools/mesh_converter.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meshconv <model.gltf|model.glb> <output>\n");
        return 2;
    }
    std::vector<unsigned char> vmgr, vmsh;
    std::string error;
    if (!tp25::convert_mesh(argv[1], vmgr, vmsh, error)) {
        std::fprintf(stderr, "meshconv: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(vmgr.data()), std::streamsize(vmgr.size()));
    out.write(reinterpret_cast<const char*>(vmsh.data()), std::streamsize(vmsh.size()));
    if (!out) {
        std::fprintf(stderr, "meshconv: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
