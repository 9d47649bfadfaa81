#include "Engine/Render2D/Font.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_SystemDX9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = "FontList";
constexpr const char* FindChannel = "Font2D";
// The smallest stored font: name index, metrics, glyph count, pair count.
constexpr u32 MinFontSize = 4 + 4 * Font::MetricCount + 4 + 4;

OwnedPool<FontList> s_pool;

u32 pair_key(u32 first, u32 second) {
    return (first & 0xFFFF) << 16 | (second & 0xFFFF);
}

} // namespace

// ---- Font ----

Font::Font(const char* name, const NameTable* names) : Resource(name), _names(names) {
    Handle::create(_handle, this, HandleType);
}

Font::~Font() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

u32 Font::lower_bound(u32 code) const {
    return containers::lower_bound(_glyphs.data(), _glyphs.count(),
                                   [code](const GlyphEntry& g) { return g.code < code; });
}

const Glyph* Font::search_glyph(u16 code) const {
    const u32 at = lower_bound(code);
    return at < _glyphs.count() && _glyphs.data()[at].code == code ? _glyphs.data()[at].glyph : nullptr;
}

i32 Font::search_kerning(u32 from, u32 to, u16 first, u16 second) const {
    const u32 key = pair_key(first, second);
    const KerningPair* pairs = _kerning.data();
    const u32 low =
        from + containers::lower_bound(pairs + from, to - from, [key](const KerningPair& p) { return p.key < key; });
    return low < to && pairs[low].key == key ? pairs[low].amount : 0;
}

void Font::index_tables() {
    for (Glyph*& glyph : _direct)
        glyph = nullptr;
    for (const GlyphEntry& entry : _glyphs)
        if (entry.code < DirectCodes)
            _direct[entry.code] = entry.glyph;
    for (u32 code = 0; code < DenseCodes; ++code) {
        LayoutCell& cell = _cells[code];
        cell = LayoutCell();
        const Glyph* glyph = _direct[code];
        if (!glyph || code == 0 || code == '\n' || code == ' ' || glyph->frame().rotated)
            continue;
        const TextureImage::Frame& frame = glyph->frame();
        cell.texture = frame.texture;
        cell.ua = frame.ua, cell.va = frame.va, cell.ub = frame.ub, cell.vb = frame.vb;
        cell.advance = glyph->_advance;
        cell.x_offset = f32(glyph->_x_offset), cell.y_offset = f32(glyph->_y_offset);
    }
    // Every pair of two codes below DenseCodes has its amount (0 when absent) in the square table.
    for (i16& amount : _dense_kerning)
        amount = 0;
    for (const KerningPair& pair : _kerning)
        if ((pair.key >> 16) < DenseCodes && (pair.key & 0xFFFF) < DenseCodes)
            _dense_kerning[(pair.key >> 16) * DenseCodes + (pair.key & 0xFFFF)] = i16(pair.amount);
    // The pairs are sorted by first code, then second: each first code's pairs follow the lower codes' ones.
    u32 at = 0;
    for (u32 code = 0; code <= DirectCodes; ++code) {
        while (at < _kerning.count() && (_kerning.data()[at].key >> 16) < code)
            ++at;
        _kerning_from[code] = at;
    }
}

bool Font::do_unload() {
    for (GlyphEntry& entry : _glyphs)
        delete entry.glyph;
    _glyphs.clear();
    _kerning.clear();
    index_tables();
    return true;
}

bool Font::fail(const char* what, u32 count, u32 remaining) {
    Log::error(Channel, "damaged font \"%s\": %u %s do not fit in the %u bytes left\n", name().text(), count, what,
               remaining);
    do_unload();
    return false;
}

bool Font::fail_value(const char* what, i32 value) {
    Log::error(Channel, "damaged font \"%s\": %s %d outside -%d to %d\n", name().text(), what, value, MaxValue,
               MaxValue);
    do_unload();
    return false;
}

bool Font::do_load(InStream& stream) {
    do_unload();
    if (stream.remaining() < 4 * MetricCount + 4)
        return fail("metric bytes", 4 * MetricCount + 4, stream.remaining());
    for (i32& m : _metrics)
        m = stream.read_int32();
    for (u32 i = 4; i < MetricCount; ++i)
        if (!in_range(_metrics[i]))
            return fail_value("metric", _metrics[i]);
    if (!read_glyphs(stream) || !read_kerning(stream))
        return false;
    index_tables();
    return true;
}

bool Font::enter_glyph(Glyph* glyph) {
    const u32 at = lower_bound(glyph->code());
    if (at < _glyphs.count() && _glyphs.data()[at].code == glyph->code()) {
        delete _glyphs.data()[at].glyph;
        _glyphs.data()[at].glyph = glyph;
        return true;
    }
    const GlyphEntry entry{glyph->code(), glyph};
    if (_glyphs.insert_raw(at, 1, &entry) == Array<GlyphEntry>::npos) {
        delete glyph;
        return false;
    }
    return true;
}

bool Font::read_glyphs(InStream& stream) {
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / GlyphSize)
        return fail("glyphs", count, stream.remaining());
    for (u32 i = 0; i < count; ++i) {
        const u16 code = stream.read_uint16();
        const u32 texture = stream.read_uint32();
        const i32 x_offset = stream.read_int32(), y_offset = stream.read_int32(), advance = stream.read_int32();
        const f32 ua = stream.read_float(), va = stream.read_float();
        const f32 ub = stream.read_float(), vb = stream.read_float();
        if (!in_range(x_offset) || !in_range(y_offset) || !in_range(advance))
            return fail_value("glyph offset or advance", !in_range(advance)    ? advance
                                                         : !in_range(x_offset) ? x_offset
                                                                               : y_offset);
        if (!_names || texture >= _names->count()) {
            Log::error(Channel, "damaged font \"%s\": glyph %04X names texture %u of %u names\n", name().text(), code,
                       texture, _names ? _names->count() : 0);
            do_unload();
            return false;
        }
        const char* texture_name = _names->name(texture);
        const Texture_ref tp = VideoSystem::Instance()->get_texture(texture_name);
        if (!ASSERT_TEXT(!tp.handle.is_null(), "tp != Texture_ref::Null()")) {
            Log::error(Channel, "font \"%s\": texture \"%s\" of glyph %04X is not loaded, the glyph is left out\n",
                       name().text(), texture_name, code);
            continue;
        }
        Glyph* glyph = new (std::nothrow) Glyph(code, tp);
        if (glyph) {
            glyph->_x_offset = x_offset;
            glyph->_y_offset = y_offset;
            glyph->_advance = advance;
            glyph->set_rect(ua, va, ub, vb);
        }
        if (!glyph || !enter_glyph(glyph)) {
            Log::error(Channel, "no memory for the glyphs of \"%s\"\n", name().text());
            do_unload();
            return false;
        }
    }
    return true;
}

bool Font::read_kerning(InStream& stream) {
    if (stream.remaining() < 4)
        return fail("kerning count bytes", 4, stream.remaining());
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / PairSize)
        return fail("kerning pairs", count, stream.remaining());
    if (!_kerning.resize(count)) {
        Log::error(Channel, "no memory for the %u kerning pairs of \"%s\"\n", count, name().text());
        do_unload();
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u16 first = stream.read_uint16(), second = stream.read_uint16();
        const i32 amount = stream.read_int32();
        if (!in_range(amount))
            return fail_value("kerning amount", amount);
        _kerning.data()[i] = {pair_key(first, second), amount};
    }
    // Sorted once, the first of a pair listed twice kept: the linear search's answers by binary search.
    KerningPair* pairs = _kerning.data();
    std::stable_sort(pairs, pairs + count, [](const KerningPair& a, const KerningPair& b) { return a.key < b.key; });
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (kept == 0 || pairs[kept - 1].key != pairs[i].key)
            pairs[kept++] = pairs[i];
    _kerning.resize(kept);
    return true;
}

void Font::dump(u32) {
    Log::write("    glyphs (%u) :\n", _glyphs.count());
    for (const GlyphEntry& entry : _glyphs)
        Log::write("      %04X (%d)\n", entry.code, i32(entry.code));
}

// ---- FontList ----

FontList::FontList(const char* name) : VersionedResource(name, Channel, FormatVersion) {}

FontList::~FontList() {
    clear();
}

void FontList::register_pool() {
    s_pool.register_pool(ClassName);
}

void FontList::unregister_pool() {
    s_pool.unregister_pool();
}

bool FontList::is_pool_registered() {
    return s_pool.registered();
}

void FontList::clear() {
    Array<u32> keys;
    for (auto& entry : _fonts) {
        delete entry.value;
        keys.push_back(entry.key);
    }
    for (u32 key : keys)
        _fonts.remove(key);
    _names.clear();
}

bool FontList::do_load(InStream& stream) {
    clear();
    return VersionedResource::do_load(stream);
}

bool FontList::fail(const char* reason, u32 value) {
    Log::error(Channel, "damaged font list \"%s\": %s (%u)\n", name().text(), reason, value);
    clear();
    return false;
}

bool FontList::load_payload(InStream& stream, const ResourceHeader&) {
    if (!_names.read(stream)) {
        clear();
        return false;
    }
    if (stream.remaining() < 4)
        return fail("no font count", stream.remaining());
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / MinFontSize)
        return fail("more fonts than the bytes left hold", count);
    for (u32 i = 0; i < count; ++i) {
        const u32 index = stream.read_uint32();
        if (!ASSERT_MSG(index < _names.count(), "font_name"))
            return fail("font name index past the names", index);
        const char* font_name = _names.name(index);
        Font* font = new (std::nothrow) Font(font_name, &_names);
        if (!font)
            return fail("no memory for font", i);
        if (!font->load(stream)) {
            delete font;
            clear();
            return false;
        }
        const u32 key = StringUtil::hash(font_name);
        if (HashTab<Font*>::Entry* existing = _fonts.find(key)) {
            delete existing->value;
            existing->value = font;
        } else if (_fonts.insert(key, font) == HashTab<Font*>::npos) {
            delete font;
            return fail("no memory for font", i);
        }
    }
    return true;
}

bool FontList::do_unload() {
    bool ok = true;
    for (auto& entry : _fonts)
        ok = entry.value->unload() && ok;
    clear();
    return ok;
}

bool FontList::do_release_device_objects() {
    bool ok = true;
    for (auto& entry : _fonts)
        ok = entry.value->release_device_objects() && ok;
    return ok;
}

bool FontList::do_restore_device_objects() {
    bool ok = true;
    for (auto& entry : _fonts)
        ok = entry.value->restore_device_objects() && ok;
    return ok;
}

Font* FontList::font(const char* full_name) const {
    const HashTab<Font*>::Entry* entry = full_name ? _fonts.find(StringUtil::hash(full_name)) : nullptr;
    return entry ? entry->value : nullptr;
}

void FontList::dump(u32 detail) {
    Log::write("%s\n", name().text());
    for (auto& entry : _fonts) {
        Log::write("  \"%s\"\n", entry.value->name().text());
        entry.value->dump(detail);
    }
}

Font2D FontList::get_font(const char* name) {
    if (!name)
        name = "";
    const char* dot = std::strchr(name, '.');
    const size_t list_length = dot ? size_t(dot - name) : std::strlen(name);
    if (list_length > MaxListName) {
        Log::warning(FindChannel, "font-list \"%s\" not found\n", name);
        return Font2D();
    }
    char list_name[MaxListName + 1];
    std::memcpy(list_name, name, list_length);
    list_name[list_length] = 0;
    static const ShortName s_class(ClassName);
    // The list's name is looked up where it lies: a damage number's font each hit takes nothing from a heap.
    HString key;
    key.borrow(list_name);
    Resource* found = ResourceCache::Instance()->find(s_class, key);
    if (!found) {
        static const u32 lookup = StringUtil::hash("font-list");
        if (ResourceCache::Instance()->first_miss(lookup, StringUtil::hash(name)))
            Log::warning(FindChannel, "font-list \"%s\" not found\n", name);
        return Font2D();
    }
    char full[64];
    const char* key_name = name;
    if (!dot) {
        std::snprintf(full, sizeof(full), "%.58s.normal", name);
        key_name = full;
    }
    const FontList* list = static_cast<FontList*>(found);
    const Font* font = list->font(key_name);
    const Font2D handle = font ? font->handle() : Font2D();
    if (!Font::resolve(handle)) {
        Log::warning(FindChannel, "font-list \"%s\" has no font named \"%s\"\n", list_name, key_name);
        return Font2D();
    }
    return handle;
}
