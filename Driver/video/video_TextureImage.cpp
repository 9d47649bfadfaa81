#include "Driver/video/video_TextureImage.h"

#include "Core/base/Log.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Driver/video/video_TextureDX9.h"

#include <cstring>

namespace {

constexpr const char* Channel = "TextureImage";

// The texture's width and height in pixels; 0 x 0 when it is not loaded.
Vector2 texture_size(Texture_ref ref) {
    const auto* texture = static_cast<TextureDX9*>(static_cast<Texture*>(Handle::get(ref.handle)));
    return texture ? Vector2(f32(texture->width()), f32(texture->height())) : Vector2();
}

} // namespace

Vector2 TextureImage::Frame::pixel_size() const {
    const Vector2 size = texture_size(texture);
    if (rotated)
        return {size.y * (vb - va), size.x * (ub - ua)};
    return {size.x * (ub - ua), size.y * (vb - va)};
}

u32 TextureImage::construct(const char* name) {
    // The name splits at its last dot into the atlas and the image pattern; the atlas's part is copied to the stack
    // (a longer one to a block of its own), the pattern read where it is.
    const char* text = name ? name : "";
    const char* dot = std::strrchr(text, '.');
    const u32 base_length = dot ? u32(dot - text) : u32(std::strlen(text));
    const char* ext_text = dot ? dot + 1 : "";
    char local[256];
    Array<char> long_base(MemoryManager::tmp_allocator());
    char* base_buffer = local;
    if (base_length >= sizeof(local)) {
        if (!long_base.resize(base_length + 1))
            return 0;
        base_buffer = long_base.data();
    }
    std::memcpy(base_buffer, text, base_length);
    base_buffer[base_length] = 0;
    const char* base_text = base_buffer;
    if (!*base_text) {
        Log::warning(Channel,
                     "invalid image name (\"%s\"), ignoring construction (name must be in \"atlas.image\" format)\n",
                     name ? name : "");
        return 0;
    }
    _frames.clear();
    _dummy_told = false;
    if (!*ext_text) {
        const Texture_ref texture = TextureAtlas::texture_named(base_text);
        if (texture.handle.is_null())
            return 0;
        set_uv(texture, 0, 0, 1, 1, false);
        return 1;
    }
    auto* atlas = static_cast<TextureAtlas*>(Handle::get(TextureAtlas::find(base_text)));
    if (!atlas) {
        static const u32 lookup = StringUtil::hash("tex-atlas");
        if (ResourceCache::Instance()->first_miss(lookup, StringUtil::hash(base_text)))
            Log::error(Channel, "tex-atlas \"%s\" not found\n", base_text);
        return 0;
    }
    const u32 found = atlas->get_frames(ext_text, &_frames);
    if (!found)
        Log::warning(Channel, "atlas \"%s\" has no image(s) named \"%s\"\n", base_text, ext_text);
    return found;
}

void TextureImage::set_rect(Texture_ref texture, i32 x, i32 y, i32 w, i32 h, bool rotated) {
    const Vector2 size = texture_size(texture);
    if (!(size.x > 0.0f && size.y > 0.0f)) {
        const auto* resource = static_cast<Texture*>(Handle::get(texture.handle));
        Log::warning(Channel, "set_rect: texture \"%s\" has no size, empty frame\n",
                     resource ? resource->name().text() : "");
        set_uv(texture, 0, 0, 0, 0, rotated);
        return;
    }
    // The far corner in 64 bits: x + w may pass the range of i32.
    set_uv(texture, f32(x) / size.x, f32(y) / size.y, f32(i64(x) + w) / size.x, f32(i64(y) + h) / size.y, rotated);
}

void TextureImage::set_uv(Texture_ref texture, f32 ua, f32 va, f32 ub, f32 vb, bool rotated) {
    _frames.clear();
    _dummy_told = false;
    Frame frame;
    frame.texture = texture;
    frame.ua = ua, frame.va = va, frame.ub = ub, frame.vb = vb;
    frame.rotated = rotated;
    _frames.push_back(frame);
}

bool TextureImage::copy_frames(const TextureImage& other) {
    if (&other == this)
        return true;
    _frames.clear();
    _dummy_told = false;
    const u32 count = other._frames.count();
    if (count == 0 || _frames.append(count, other._frames.data()) != Array<Frame>::npos)
        return true;
    _frames.clear();
    return false;
}

const TextureImage::Frame& TextureImage::frame(u32 index) const {
    static const Frame s_dummy;
    if (index < _frames.count())
        return _frames[index];
    if (!_dummy_told)
        Log::warning(Channel, "invalid frame requested (%u/%u),returning dummy\n", index, _frames.count());
    _dummy_told = true;
    return s_dummy;
}
