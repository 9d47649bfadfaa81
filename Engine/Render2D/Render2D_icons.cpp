// The text icons: the tags a text may hold and the colours they are drawn in.
#include "Core/base/Log.h"
#include "Engine/Render2D/Render2D.h"

#include <cstring>

namespace {

constexpr const char* Channel = "Render2D";

} // namespace

bool Render2D::add_text_icon(const char* tag, f32 r, f32 g, f32 b, f32 a) {
    const size_t length = tag ? std::strlen(tag) : 0;
    if (length == 0 || length > MaxTextIconTag) {
        Log::error(Channel, "a text icon's tag must be 1 to %u characters, \"%s\" ignored\n", MaxTextIconTag,
                   tag ? tag : "");
        return false;
    }
    if (_text_icons.count() >= MaxTextIcons) {
        Log::error(Channel, "no more than %u text icons, \"%s\" ignored\n", MaxTextIcons, tag);
        return false;
    }
    TextIcon icon{};
    std::memcpy(icon.tag, tag, length + 1);
    icon.colour = Color4(r, g, b, a);
    return _text_icons.push_back(icon);
}
