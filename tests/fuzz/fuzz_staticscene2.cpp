// Fuzz target of the StaticScene2 loader: every input is a whole record (header and payload) loaded into one
// data resource. A load may fail; it may not crash, hang, allocate for counts the record cannot hold or touch
// memory it does not own. The record is dumped whatever the load gave; every name it resolved lies in its name
// table, and each object's transform and rigidity are worked out as a build would.
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_StaticScene.h"

#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool in_table(const NameTable& names, const char* text, u32 index) {
    return text == nullptr ? index >= names.count() : index < names.count() && text == names.name(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_visual_render();
    InMemStream stream(data, u32(size));
    VisualStaticScene::Data record("fuzz");
    if (record.load(stream)) {
        for (const VisualStaticScene::Object& o : record.objects) {
            if (!in_table(record.names, o.mesh_name, o.mesh_index))
                std::abort();
            VisualStaticScene::is_rigid(VisualStaticScene::object_xform(o));
        }
        for (const VisualStaticScene::Billboard& b : record.billboards)
            if (!in_table(record.names, b.texture_name, b.texture_index))
                std::abort();
    }
    record.dump(0);
    record.unload();
    if (record.objects.count() || record.names.count())
        std::abort();
    return 0;
}
