// Fuzz target of the MultiMesh2 loader: every input is a whole record (header and payload) loaded into one
// data resource, whose material groups and meshes go to the video system's device (none here: the meshes
// then hold no buffers, which the record survives). A load may fail; it may not crash, hang or touch memory
// it does not own. A loaded record is read through and dumped; a refused one holds nothing; after the unload
// no buffer is left.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_TriMesh.h"

#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_visual_render();
    InMemStream stream(data, u32(size));
    VisualMultiMesh::Data record("fuzz");
    if (record.load(stream)) {
        for (u32 i = 0; i < record.part_count(); ++i) {
            const VisualMultiMesh::Part& part = record.part(i);
            if (!part.mesh || part.parent >= i32(record.part_count()))
                std::abort();
        }
        for (u32 i = 0; i < record.morph_name_count(); ++i)
            record.morph_name(i);
        record.dump(0);
    } else if (record.part_count() || record.skin_count() || record.morph_name_count()) {
        std::abort();
    }
    record.unload();
    if (VertexBufferDX9::list_count() || IndexBufferDX9::list_count())
        std::abort();
    return 0;
}
