// Fuzz target of the render pipeline loaders: every input is loaded as the payload of a "RenderPipeline2"
// record and as the payload of a "RenderPipelineCfg2" record, which is then applied. A load or an
// application may fail; neither may crash, hang or touch memory it does not own. A pipeline that loaded
// dumps and is searched for a variant; a configuration that applied uploads its statics to a device on the
// Direct3D 9 stand-in's null backend.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"

#include "fuzz_Record.h"
#include "fuzz_VisualRender.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderDX9& render = fuzz_visual_render();
    const std::vector<u8> record = fuzz::record_of(1, data, size);
    {
        InMemStream stream(record.data(), u32(record.size()));
        RenderPipeline2 pipeline("fuzz");
        if (pipeline.load(stream)) {
            pipeline.dump();
            MaterialKey key;
            const RenderPipeline2::Variant* found = pipeline.find_variant(key);
            if (found && (found < &pipeline.variant(0) || found > &pipeline.variant(pipeline.variant_count() - 1)))
                std::abort();
            if (pipeline.variant_count()) {
                pipeline.variant(0).bind(render);
                pipeline.variant(0).unbind(render);
            }
            if (RenderPipeline2::find_class(pipeline.class_name()) != &pipeline && pipeline.class_name())
                std::abort();
        }
    }
    ResourcePool* configs = ResourceCache::Instance()->pool(StringUtil::hash(RenderPipelineCfg2::ClassName));
    InMemStream stream(record.data(), u32(record.size()));
    if (configs && configs->create("fuzz", "fuzz", stream)) {
        if (RenderPipeline::apply_config("fuzz"))
            RenderPipeline::upload_static_vars(render);
        configs->destroy_resource(HString("fuzz"));
    }
    return 0;
}
