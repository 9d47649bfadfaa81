// Fuzz target of the shader translator: the input is shader byte code as a package record carries it. A
// translation may fail; it must not crash, hang or touch memory it does not own, and a translation that
// succeeds holds a terminated program text whose register lists fill the slots it counts. Each input is
// translated with 2D and with cube textures bound.
#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    d3d9::BoundTextureKinds cubes;
    for (d3d9::SamplerKind& kind : cubes.stage)
        kind = d3d9::samplerKindCube;
    const d3d9::BoundTextureKinds* const kinds[] = {nullptr, &cubes};
    for (const d3d9::BoundTextureKinds* bound : kinds) {
        d3d9::ShaderTranslation t;
        if (!d3d9::ShaderTranslator().translate(data, u32(size), bound, t)) {
            if (t.error.empty() || !t.glsl.empty())
                std::abort();
            continue;
        }
        if (t.glsl.empty() || t.glsl[t.glsl.count() - 1] != 0 || std::strlen(t.glsl.data()) + 1 != t.glsl.count())
            std::abort();
        if (t.float_slots < t.float_registers.count())
            std::abort();
    }
    return 0;
}
