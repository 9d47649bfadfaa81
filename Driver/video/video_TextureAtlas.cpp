#include "Driver/video/video_TextureAtlas.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/ct/Sort.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = "TextureAtlas";
constexpr u32 HandleType = 1;

OwnedPool<TextureAtlas> s_pool;

// The first entry whose hash is not below the key (count() when there is none).
template <class Entry> u32 lower_bound(const Array<Entry>& entries, u32 hash) {
    return containers::lower_bound(entries.data(), entries.count(), [hash](const Entry& e) { return e.hash < hash; });
}

template <class Entry> const Entry* find_entry(const Array<Entry>& entries, u32 hash) {
    const u32 at = lower_bound(entries, hash);
    return at < entries.count() && entries.data()[at].hash == hash ? entries.data() + at : nullptr;
}

// Sets the entry of the key: an equal key takes the new value, others are inserted in order. False when
// there is no memory for it.
template <class Entry> bool set_entry(Array<Entry>& entries, const Entry& entry) {
    const u32 at = lower_bound(entries, entry.hash);
    if (at < entries.count() && entries.data()[at].hash == entry.hash) {
        entries.data()[at] = entry;
        return true;
    }
    return entries.insert_raw(at, 1, &entry) != Array<Entry>::npos;
}

// Pixels as unsigned integers; values outside what a 64-bit integer holds (and NaN) give 0.
u32 to_pixels(f32 value) {
    if (!(value > -9.2e18f && value < 9.2e18f))
        return 0;
    return u32(u64(i64(value)));
}

TextureDX9* texture_of(Texture_ref ref) {
    return static_cast<TextureDX9*>(static_cast<Texture*>(Handle::get(ref.handle)));
}

} // namespace

TextureAtlas::TextureAtlas(const char* name) : VersionedResource(name, Channel, FormatVersion) {
    Handle::create(_handle, this, HandleType);
}

TextureAtlas::~TextureAtlas() {
    clear();
    if (!_handle.is_null())
        Handle::release(_handle);
}

Handle TextureAtlas::find(const char* name) {
    static const ShortName s_class(ClassName);
    HString key;
    key.borrow(name);
    Resource* found = ResourceCache::Instance()->find(s_class, key);
    return found ? static_cast<TextureAtlas*>(found)->_handle : Handle();
}

void TextureAtlas::register_pool() {
    s_pool.register_pool(ClassName);
}

void TextureAtlas::unregister_pool() {
    s_pool.unregister_pool();
}

bool TextureAtlas::is_pool_registered() {
    return s_pool.registered();
}

Texture_ref TextureAtlas::texture_named(const char* name) {
    return VideoSystem::Instance()->get_texture(name);
}

void TextureAtlas::clear() {
    for (Image& entry : _images)
        delete entry.image;
    _images.clear();
    _image_names.clear();
    _page_names.clear();
    _pages.clear();
    _names.clear();
}

// ---- loading ----

bool TextureAtlas::do_load(InStream& stream) {
    clear();
    return VersionedResource::do_load(stream);
}

bool TextureAtlas::fail(const char* what, u32 count, u32 remaining) {
    Log::error(Channel, "damaged atlas \"%s\": %u %s do not fit in the %u bytes left\n", name().text(), count, what,
               remaining);
    clear();
    return false;
}

bool TextureAtlas::load_payload(InStream& stream, const ResourceHeader&) {
    if (stream.remaining() < 4) {
        Log::error(Channel, "damaged atlas \"%s\": it ends before its tag\n", name().text());
        return false;
    }
    const u32 tag = stream.read_uint32();
    if (tag != Magic) {
        const char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        Log::error(Channel, "damaged atlas \"%s\": invalid tag: expected \"IMGS\", got \"%s\"\n", name().text(), text);
        return false;
    }
    if (!_names.read(stream))
        return false;
    if (!read_pages(stream) || !read_images(stream))
        return false;
    return true;
}

bool TextureAtlas::read_pages(InStream& stream) {
    if (stream.remaining() < 4)
        return fail("page count bytes", 4, stream.remaining());
    const u32 pages = stream.read_uint32();
    if (pages > stream.remaining() / 4)
        return fail("pages", pages, stream.remaining());
    if (!_page_names.resize(pages) || !_pages.resize(pages)) {
        Log::error(Channel, "no memory for the %u pages of \"%s\"\n", pages, name().text());
        clear();
        return false;
    }
    for (u32 i = 0; i < pages; ++i) {
        const u32 index = stream.read_uint32();
        _page_names[i] = index;
        _pages[i] = index < _names.count() ? texture_named(_names.name(index)) : Texture_ref();
    }
    return true;
}

bool TextureAtlas::read_images(InStream& stream) {
    if (stream.remaining() < 4)
        return fail("image count bytes", 4, stream.remaining());
    const u32 images = stream.read_uint32();
    if (images > stream.remaining() / ImageEntrySize)
        return fail("images", images, stream.remaining());
    for (u32 i = 0; i < images; ++i) {
        const u32 name_index = stream.read_uint32();
        const u32 page = stream.read_uint32();
        const f32 ua = stream.read_float(), va = stream.read_float();
        const f32 ub = stream.read_float(), vb = stream.read_float();
        const bool rotated = stream.read_uint32() != 0;
        if (!ASSERT_TEXT(page < _pages.count(), "i < _used"))
            continue;
        const char* text = name_index < _names.count() ? _names.name(name_index) : nullptr;
        const u32 hash = StringUtil::hash(text ? text : "");
        TextureImage* image = new (std::nothrow) TextureImage();
        if (image)
            image->set_uv(_pages[page], ua, va, ub, vb, rotated);
        if (!enter_image(hash, text, image)) {
            Log::error(Channel, "no memory for the images of \"%s\"\n", name().text());
            clear();
            return false;
        }
    }
    return true;
}

bool TextureAtlas::enter_image(u32 hash, const char* text, TextureImage* image) {
    if (!image || image->frame_count() != 1) {
        delete image;
        return false;
    }
    // An image of the same hash goes; the new one takes its entry.
    const Image* existing = find_entry(_images, hash);
    TextureImage* replaced = existing ? existing->image : nullptr;
    if (!set_entry(_images, Image{hash, image})) {
        delete image;
        return false;
    }
    delete replaced;
    return !text || set_entry(_image_names, ImageName{hash, text});
}

// ---- look-ups ----

const TextureImage* TextureAtlas::image_of(u32 hash) const {
    const Image* entry = find_entry(_images, hash);
    return entry ? entry->image : nullptr;
}

const char* TextureAtlas::name_of(u32 hash) const {
    const ImageName* entry = find_entry(_image_names, hash);
    return entry ? entry->name : nullptr;
}

u32 TextureAtlas::page_index_of(Texture_ref texture) const {
    for (u32 i = 0; i < _pages.count(); ++i)
        if (_pages.data()[i].handle == texture.handle)
            return i;
    return 0xFFFFFFFFu;
}

u32 TextureAtlas::get_frames(const char* pattern, Array<TextureImage::Frame>* img) const {
    if (!ASSERT(img))
        return 0;
    // The matching names, sorted: on the stack when they are few, else in a block.
    u32 count = 0;
    for (const ImageName& entry : _image_names)
        if (pattern && StringUtil::wildcard_match(pattern, entry.name))
            ++count;
    if (count == 0)
        return 0;
    const char* local[64];
    Array<const char*> many(MemoryManager::tmp_allocator());
    const char** matches = local;
    if (count > sizeof(local) / sizeof(local[0])) {
        if (!many.resize(count))
            return 0;
        matches = many.data();
    }
    u32 n = 0;
    for (const ImageName& entry : _image_names)
        if (n < count && StringUtil::wildcard_match(pattern, entry.name))
            matches[n++] = entry.name;
    std::sort(matches, matches + n, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    img->clear();
    for (u32 i = 0; i < n; ++i) {
        const char* text = matches[i];
        const TextureImage* image = image_of(StringUtil::hash(text));
        if (!image) {
            Log::error(Channel, "image \"%s\" not found in \"%s\"\n", text, name().text());
            continue;
        }
        img->push_back(image->frame(0));
    }
    return n;
}

// ---- dump ----

void TextureAtlas::dump(u32) {
    Log::print("  %s\n", name().text());
    Log::print("    tex pages:\n");
    for (u32 i = 0; i < _pages.count(); ++i) {
        const TextureDX9* texture = texture_of(_pages[i]);
        const u32 index = _page_names[i];
        // A page whose texture was not loaded shows the name it asked for.
        const char* page_name = texture ? texture->name().text() : index < _names.count() ? _names.name(index) : "";
        Log::print("      [%02u] \"%s\" %ux%u\n", i, page_name, texture ? texture->width() : 0,
                   texture ? texture->height() : 0);
    }
    Log::print("    images:\n");
    for (u32 j = 0; j < _images.count(); ++j) {
        const Image& entry = _images.data()[j];
        const TextureImage::Frame& frame = entry.image->frame(0);
        const TextureDX9* texture = texture_of(frame.texture);
        const f32 width = texture ? f32(texture->width()) : 0.0f, height = texture ? f32(texture->height()) : 0.0f;
        const char* text = name_of(entry.hash);
        Log::print("      [%02u] tex#%u \"%s\" %ux%u\n", j, page_index_of(frame.texture), text ? text : "",
                   to_pixels((frame.ub - frame.ua) * width), to_pixels((frame.vb - frame.va) * height));
    }
}
