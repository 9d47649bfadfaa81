// Fuzz target of the StaticMesh2 loader: every input is a whole record (header and payload) loaded into one
// data resource, whose material groups and meshes go to the video system's device (none here: the meshes
// then hold no buffers, which the record survives). A load may fail; it may not crash, hang or touch memory
// it does not own. The record is dumped whatever the load gave; a proxy is marked only with a bound proxy
// mesh; once the record is gone no buffer is left.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Visual/v_StaticMesh.h"

#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_visual_render();
    {
        InMemStream stream(data, u32(size));
        VisualStaticMesh::Data record("fuzz");
        record.load(stream);
        if (record.has_proxy && !record.proxy_mesh.materials_bound())
            std::abort();
        record.dump(0);
    }
    if (VertexBufferDX9::list_count() || IndexBufferDX9::list_count())
        std::abort();
    return 0;
}
