// Fuzz target of the triangle-mesh and material-group loaders: every input is read as a "VMGR" block and
// then a "VMSH" block, with buffers on the Direct3D 9 stand-in's null device. A load may fail; it may not
// crash, hang or touch memory it does not own. Whatever loaded is bound, copied, given instance data,
// dumped and unloaded; a refused mesh holds no buffer, and none is left after the unload.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"

#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderDX9& render = fuzz_visual_render();
    InMemStream stream(data, u32(size));
    VisualMaterialGroup group;
    group.load(stream);
    VisualTriMesh mesh;
    if (!mesh.load(stream, &render) && (mesh.vertex_buffer() || mesh.element_count() || mesh.morph_buffer()))
        std::abort();
    if (mesh.bind_materials(group))
        mesh.needs_sorting();
    VisualMaterialGroup* copy = VisualMaterialGroup::create(group);
    if (copy && mesh.bind_materials(*copy))
        mesh.dump(4);
    delete copy;
    mesh.bind_materials(group);
    mesh.dump(2);
    VisualTriMesh::destroy_instance_data(mesh.create_instance_data(render));
    mesh.unload();
    if (VertexBufferDX9::list_count() || IndexBufferDX9::list_count())
        std::abort();
    return 0;
}
