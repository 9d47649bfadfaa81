// kt_NotificationConfig: the notifications' message styles, at most 8, each a name the game asks for ("retry",
// "pc_damage", "npc_damage"), the font of its text, a colour (red, green and blue used; the alpha comes from the
// fade), an optional generic animation whose channel "x" moves the text vertically in pixels, its timing (opaque,
// then fading out), the rising speed and horizontal scatter of a message without animation, and the height of the
// text box relative to the screen height. Two attribute tables describe it, the array known by its element type's
// name:
//
//   kt_NotificationConfig {
//       style { name font color animation opaque_time fadeout_time speed pos_deviation height } ...
//   }
//
// Style blocks after the eighth are ignored; a name keeps 27 characters, a font or animation 59. The notifications
// bind the node "/kt_NotificationConfig" of "config/ui-notification.tc", so a changed file is loaded again in
// place. A record made by a class factory holds no styles and empty texts until its defaults are set. Main thread
// only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_NotificationConfig {
    static constexpr u32 MaxStyles = 8;
    static constexpr const char* FileName = "config/ui-notification.tc";
    static constexpr const char* NodePath = "/kt_NotificationConfig";

    struct Style {
        ShortName name;
        FixedString<64> font;
        u32 color; // 0xAARRGGBB
        FixedString<64> animation;
        f32 opaque_time;   // seconds
        f32 fadeout_time;  // seconds
        f32 speed;         // pixels per second
        f32 pos_deviation; // pixels
        f32 height;        // relative to the screen height

        // The table "style".
        static const AttributeTable& attribute_table();
    };

    CArray<Style, MaxStyles> style;

    // The table "kt_NotificationConfig".
    static const AttributeTable& attribute_table();

    // Every one of the 8 slots at the style defaults (empty name, font and animation, colour 0xFFFFFFFF, opaque 1,
    // fade-out 1, speed 10, no scatter, height 0.02); no style in use.
    void reset();
};

static_assert(sizeof(kt_NotificationConfig::Style) == 184 && sizeof(kt_NotificationConfig) == 1476,
              "a style is 184 bytes, the record a count and 8 styles");

} // namespace ktw1
