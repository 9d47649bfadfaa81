// Fuzz target of the mesh converter: the input is a model, binary when it starts with "glTF" and text otherwise,
// read through the shared glTF reader with its external files resolved against an empty folder, and its meshes
// converted into one triangle-mesh block. Reading and conversion may fail; they must not crash. A block the
// converter writes must be one the engine loads, with a triangle in every element.
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_TriMesh.h"
#include "fuzz_EmptyFolder.h"
#include "fuzz_VisualRender.h"
#include "tools/gltf_reader.h"
#include "tools/mesh_converter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderDX9& render = fuzz_visual_render();
    const std::vector<unsigned char> bytes(data, data + size);
    tinygltf::Model model;
    std::string error;
    if (!tp25::gltf::load_bytes(bytes, fuzz::empty_folder(), "fuzz", model, error))
        return 0;
    tp25::MeshSelection selection;
    for (size_t m = 0; m < model.meshes.size() && m < 8; ++m)
        selection.meshes.push_back(int(m));
    tp25::MeshBlock block;
    if (!tp25::mesh_block(model, "fuzz", selection, block, error))
        return 0;
    VisualTriMesh mesh;
    InMemStream stream(block.vmsh.data(), u32(block.vmsh.size()));
    if (!mesh.load(stream, &render) || mesh.element_count() == 0)
        std::abort();
    for (u32 i = 0; i < mesh.element_count(); ++i)
        if (mesh.element(i).tri_count == 0)
            std::abort();
    mesh.unload();
    return 0;
}
