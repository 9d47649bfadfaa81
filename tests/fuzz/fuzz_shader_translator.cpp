// Fuzz target of the shader translator: the input is shader byte code as a package record carries it. A
// translation may fail; it must not crash, hang or touch memory it does not own, and a translation that
// succeeds holds a terminated program text whose register lists fill the slots it counts. Each input is
// translated with 2D and with cube textures bound, from the end of readable memory: the parser is not
// instrumented, so a read past the code inside it is only seen where the next page cannot be read.
#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Readable memory whose last byte is followed by an unreadable page; inputs longer than it are translated
// where they are.
class CodeBeforeAnUnreadablePage {
public:
    static constexpr size_t Capacity = 64 * 1024;

    CodeBeforeAnUnreadablePage() {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        _readable = (Capacity + page - 1) / page * page;
        void* block = mmap(nullptr, _readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED || mprotect(static_cast<u8*>(block) + _readable, page, PROT_NONE) != 0)
            std::abort();
        _block = static_cast<u8*>(block);
    }

    const u8* place(const uint8_t* data, size_t size) const {
        if (size > _readable)
            return data;
        u8* const code = _block + _readable - size;
        if (size)
            std::memcpy(code, data, size);
        return code;
    }

private:
    u8* _block = nullptr;
    size_t _readable = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CodeBeforeAnUnreadablePage memory;
    const u8* const code = memory.place(data, size);
    d3d9::BoundTextureKinds cubes;
    for (d3d9::SamplerKind& kind : cubes.stage)
        kind = d3d9::samplerKindCube;
    const d3d9::BoundTextureKinds* const kinds[] = {nullptr, &cubes};
    for (const d3d9::BoundTextureKinds* bound : kinds) {
        d3d9::ShaderTranslation t;
        if (!d3d9::ShaderTranslator().translate(code, u32(size), bound, t)) {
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
