// Fonts: compiled font lists (resource class "Font10", payload version 7) that hold several bitmap
// fonts, each found by its full name "list.font" (hud.normal, hud.big) and used through its Font2D
// handle.
//
// Payload (little-endian), after the 20-byte record header:
//   the font and texture names as a stored NameTable
//   u32 F, then F fonts: u32 name index; 7 x i32 metrics (four drawing does not use, then the ascent,
//       descent and line gap); u32 G, then G glyphs of 34 bytes (u16 code, u32 texture name index, i32 x
//       offset, i32 y offset, i32 advance, f32 ua, va, ub, vb); u32 K, then K pairs of 8 bytes (u16 first
//       code, u16 second code, i32 amount)
// Every count is checked against the bytes that remain before anything is sized, every name index
// against the names, and the metrics drawing uses, the offsets, advances and kerning amounts against
// +-32767: a damaged list is refused whole with an error on the channel "FontList", and
// nothing of it stays loaded. A glyph whose texture is not loaded is left out with an error (its
// textures load before the list). A later glyph of a code replaces an earlier one; of kerning pairs
// listed twice the first counts. A later font of a name replaces an earlier one.
//
// Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/ct/HashTab.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Engine/Render2D/Glyph.h"

// The handle of a Font in the handle table; the null handle when there is none. A handle whose font
// was unloaded resolves to nothing.
using Font2D = Handle;

class Font : public Resource {
public:
    static constexpr u32 HandleType = 10;
    static constexpr u32 MetricCount = 7;
    // Bytes of a stored glyph and a stored kerning pair.
    static constexpr u32 GlyphSize = 34;
    static constexpr u32 PairSize = 8;
    // The largest magnitude of the ascent, descent, line gap, offsets, advances and kerning amounts a font
    // may hold, so that layouts of any length stay within 64-bit sums.
    static constexpr i32 MaxValue = 32767;

    // name: the full name; names: the owning list's name table (not owned), which the glyphs' texture
    // indices refer to.
    Font(const char* name, const NameTable* names);
    ~Font() override;

    // The font of a handle, or null.
    static Font* resolve(Font2D handle) { return static_cast<Font*>(Handle::get(handle)); }

    Font2D handle() const { return _handle; }
    // The glyph of the code (from a table below DirectCodes, by binary search above); null when the font has
    // no glyph for it.
    const Glyph* find_glyph(u16 code) const { return code < DirectCodes ? _direct[code] : search_glyph(code); }
    Glyph* find_glyph(u16 code) { return const_cast<Glyph*>(static_cast<const Font*>(this)->find_glyph(code)); }
    // The amount between the two codes, 0 when the pair is absent.
    i32 kerning(u16 first, u16 second) const {
        if ((first | second) < DenseCodes)
            return _dense_kerning[first * DenseCodes + second];
        if (first >= DirectCodes)
            return search_kerning(0, _kerning.count(), first, second);
        const u32 from = _kerning_from[first], to = _kerning_from[first + 1];
        return from == to ? 0 : search_kerning(from, to, first, second);
    }

    // Codes below this have a layout cell and their pairs' amounts in a square table.
    static constexpr u32 DenseCodes = 128;
    // What the layout reads of the glyph of a code below DenseCodes, as loaded: its frame's texture and texture
    // rectangle, its advance and its offsets as floats. The texture is the null handle for the codes the layout
    // handles apart: 0, line feed, space, a code without a glyph and a glyph whose frame is rotated.
    struct LayoutCell {
        Texture_ref texture;
        f32 ua, va, ub, vb;
        i32 advance;
        f32 x_offset, y_offset;
    };
    static_assert(sizeof(LayoutCell) == 32, "a layout cell is 32 bytes");
    // DenseCodes cells by code.
    const LayoutCell* layout_cells() const { return _cells; }
    // The amounts of the pairs of two codes below DenseCodes (0 when absent), by first code, then second.
    const i16* dense_kerning() const { return _dense_kerning; }

    i32 metric(u32 i) const { return i < MetricCount ? _metrics[i] : 0; }
    i32 ascent() const { return _metrics[4]; }
    i32 descent() const { return _metrics[5]; }
    i32 line_gap() const { return _metrics[6]; }
    i32 line_height() const { return _metrics[4] + _metrics[5] + _metrics[6]; }
    u32 glyph_count() const { return _glyphs.count(); }
    const Glyph* glyph_at(u32 i) const { return i < _glyphs.count() ? _glyphs.data()[i].glyph : nullptr; }
    u32 kerning_count() const { return _kerning.count(); }

    // "    glyphs (%u) :\n", then "      %04X (%d)\n" per glyph, through the log's plain write.
    void dump(u32 detail) override;

protected:
    // The font's part of the list's payload (metrics, glyphs, kerning); false, with the error logged,
    // for a damaged one.
    bool do_load(InStream& stream) override;
    // Deletes every glyph and the kerning pairs.
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    // Codes below this are found through the tables that loading fills.
    static constexpr u32 DirectCodes = 256;

    struct GlyphEntry {
        u32 code;
        Glyph* glyph;
    };
    struct KerningPair {
        u32 key; // first << 16 | second
        i32 amount;
    };

    bool fail(const char* what, u32 count, u32 remaining);
    bool fail_value(const char* what, i32 value);
    static bool in_range(i32 v) { return v >= -MaxValue && v <= MaxValue; }
    bool read_glyphs(InStream& stream);
    bool read_kerning(InStream& stream);
    // Enters the glyph (owned from now on) at its sorted place, replacing one of the same code.
    bool enter_glyph(Glyph* glyph);
    u32 lower_bound(u32 code) const;
    const Glyph* search_glyph(u16 code) const;
    // The amount of the pair among the kerning pairs from to to (a range sorted by key); 0 when absent.
    i32 search_kerning(u32 from, u32 to, u16 first, u16 second) const;
    // Fills the direct glyph table and each first code's range of kerning pairs from the loaded font.
    void index_tables();

    Handle _handle;
    const NameTable* _names;
    Array<GlyphEntry> _glyphs;   // ascending by code
    Array<KerningPair> _kerning; // ascending by key, one per key
    i32 _metrics[MetricCount] = {};
    Glyph* _direct[DirectCodes] = {};
    // The pairs whose first code is c are _kerning[_kerning_from[c]] up to _kerning[_kerning_from[c + 1]].
    u32 _kerning_from[DirectCodes + 1] = {};
    i16 _dense_kerning[DenseCodes * DenseCodes] = {}; // the amounts by first code, then second (they fit 16 bits)
    LayoutCell _cells[DenseCodes] = {};
};

class FontList : public VersionedResource {
public:
    static constexpr const char* ClassName = "Font10";
    static constexpr u8 FormatVersion = 7;
    // The longest list name get_font takes.
    static constexpr u32 MaxListName = 63;

    explicit FontList(const char* name);
    ~FontList() override;

    // The font of "list.font"; a name without a dot means "list.normal". A missing list logs the
    // warning "font-list \"%s\" not found\n", a missing font "font-list \"%s\" has no font named \"%s\"\n"
    // (channel "Font2D"); both give the null handle.
    static Font2D get_font(const char* name);

    // Creates the "Font10" pool once and registers it with the ResourceCache (Render2D does when it
    // initialises); unregister_pool destroys the lists and the pool.
    static void register_pool();
    static void unregister_pool();
    static bool is_pool_registered();

    u32 font_count() const { return _fonts.count(); }
    const NameTable& names() const { return _names; }
    // The font of the full name, or null.
    Font* font(const char* full_name) const;

    // "%s\n" with the list's name, then per font "  \"%s\"\n" and the font's dump.
    void dump(u32 detail) override;

protected:
    bool do_load(InStream& stream) override;
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Unloads and deletes every font; false when any font's unload failed.
    bool do_unload() override;
    bool do_release_device_objects() override;
    bool do_restore_device_objects() override;

private:
    bool fail(const char* reason, u32 value);
    void clear();

    NameTable _names;
    HashTab<Font*> _fonts;
};
