#include "tools/font_list_writer.h"

#include <cstring>

namespace tp25 {

namespace {

struct Out {
    std::vector<u8>& bytes;
    void u16_(u16 v) { bytes.insert(bytes.end(), {u8(v), u8(v >> 8)}); }
    void u32_(u32 v) { bytes.insert(bytes.end(), {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}); }
    void f32_(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32_(bits);
    }
};

u32 count_of(i64 declared, size_t actual) {
    return declared < 0 ? u32(actual) : u32(declared);
}

} // namespace

std::vector<u8> font_list_payload(const FontListRecord& list) {
    std::vector<u8> bytes;
    Out out{bytes};
    u32 text_bytes = 0;
    for (const std::string& name : list.names)
        text_bytes += (u32(name.size()) + 4) & ~3u;
    out.u32_(text_bytes);
    out.u32_(u32(list.names.size()));
    for (const std::string& name : list.names) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.resize(bytes.size() + ((name.size() + 4) & ~size_t(3)) - name.size(), 0);
    }
    out.u32_(count_of(list.font_count, list.fonts.size()));
    for (const FontRecord& font : list.fonts) {
        out.u32_(font.name);
        for (i32 m : font.metrics)
            out.u32_(u32(m));
        out.u32_(count_of(font.glyph_count, font.glyphs.size()));
        for (const FontGlyphRecord& g : font.glyphs) {
            out.u16_(g.code);
            out.u32_(g.texture);
            out.u32_(u32(g.x_offset));
            out.u32_(u32(g.y_offset));
            out.u32_(u32(g.advance));
            out.f32_(g.ua);
            out.f32_(g.va);
            out.f32_(g.ub);
            out.f32_(g.vb);
        }
        out.u32_(count_of(font.pair_count, font.kerning.size()));
        for (const FontKerningRecord& k : font.kerning) {
            out.u16_(k.first);
            out.u16_(k.second);
            out.u32_(u32(k.amount));
        }
    }
    return bytes;
}

} // namespace tp25
