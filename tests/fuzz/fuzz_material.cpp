// Fuzz target of the material record reader: every input is read as a "VMAT" record. A read may fail; it
// may not crash, hang or touch memory it does not own. Whatever was read is written, copied, dumped and set
// up for every pass on a device on the Direct3D 9 stand-in's null backend; a record that read whole writes
// the same bytes again after a copy.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_RenderPipeline.h"

#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<u8> written(const VisualMaterial& m) {
    std::vector<u8> out(m.data_size());
    OutMemStream stream(out.data(), u32(out.size()));
    m.write(stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderDX9& render = fuzz_visual_render();
    InMemStream stream(data, u32(size));
    VisualMaterial material;
    const bool whole = material.read(stream);
    const std::vector<u8> first = written(material);
    VisualMaterial copy;
    material.copy_to(copy);
    if (whole && written(copy) != first)
        std::abort();
    material.dump(2);
    VisualMaterial::advance_clock(16.0f);
    for (int pass = 0; pass < 8; ++pass) {
        material.begin(render, pass);
        material.end(render, pass);
    }
    return 0;
}
