// Fuzz target of the font-list loader: every input is the payload of a compiled "Font10" record, loaded
// into a list (its glyph pages looked up in the process's resource cache, which has none, so every glyph
// is left out while the rest is read). The load may fail; it must not crash, hang or touch memory it does
// not own. A list that loaded answers its fonts' look-ups, measures and dumps.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Render2D/Font.h"
#include "Engine/Render2D/FontRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> record(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + size);
    header.version = FontList::FormatVersion;
    header.payload_size = u32(size);
    header.encode(record.data());
    record.insert(record.end(), data, data + size);
    InMemStream stream(record.data(), u32(record.size()));
    FontList list("fuzz");
    if (!list.load(stream))
        return 0;
    FontRenderer renderer(nullptr);
    for (u32 i = 0; i < list.names().count(); ++i) {
        Font* font = list.font(list.names().name(i));
        if (!font)
            continue;
        if (font->glyph_count() != 0)
            std::abort();
        renderer.set_font(font->handle());
        renderer.text_width(u"AV To\nfuzz");
        renderer.text_height(u"A\nB");
        font->kerning('A', 'V');
    }
    list.dump(0);
    return 0;
}
