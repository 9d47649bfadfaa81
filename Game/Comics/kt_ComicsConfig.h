// kt_ComicsConfig: how the comics present speech, the root record of "config/comics.tc": the font and colour of
// remark text, the seconds over which a speaker's emotion picture cross-fades, the dialog box's images, up to 8
// characters (the uid that remarks and dialog lines name, the colour of their lines and up to 16 emotions, each a
// picture and its sounds) and up to 4 balloon shapes (an image, the point of it placed on the speaker and the
// rectangle the text fills). Ten attribute tables describe it, each nested member known by its type's table name:
//
//   kt_ComicsConfig { font text_color emotion_blend_duration
//       text_area { bg_image click_icon  frame { corner htile vtile } }
//       character (8) { uid text_color  icon (16) { emotion image sound } }
//       balloon (4) { image  origin { x y }  text_area { origin { x y }  size { x y } } } }
//
// The balloon's origin and its text area's origin and size are "vector2f" members. Two tables are named
// "text_area" (the dialog box's and a balloon's) and two "origin" (a balloon's and its text area's). Images are a
// texture name or "atlas.image"; a sound is a list of sound names separated by "," or ";". Defaults: font empty,
// remark text opaque red, 0.5 s, images empty, a character's text opaque white, an icon's sound
// "emotion--default", every coordinate 0; a record made by a class factory holds zeros until reset. Main thread
// only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_ComicsConfig {
    static constexpr u32 MaxCharacters = 8;
    static constexpr u32 MaxIcons = 16;
    static constexpr u32 MaxBalloons = 4;

    struct Frame {
        FixedString<64> corner;
        FixedString<64> htile;
        FixedString<64> vtile;
        static const AttributeTable& attribute_table();
    };
    // The dialog box's images.
    struct TextArea {
        FixedString<64> bg_image;
        FixedString<64> click_icon;
        Frame frame;
        static const AttributeTable& attribute_table();
    };
    struct Icon {
        ShortName emotion;
        FixedString<64> image;
        FixedString<256> sound;
        static const AttributeTable& attribute_table();
    };
    struct Character {
        ShortName uid;
        u32 text_color; // ARGB
        CArray<Icon, MaxIcons> icon;
        static const AttributeTable& attribute_table();
    };
    // The members of the three points, in image pixels.
    struct Point {
        f32 x;
        f32 y;
    };
    struct BalloonOrigin : Point {
        static const AttributeTable& attribute_table();
    };
    struct TextAreaOrigin : Point {
        static const AttributeTable& attribute_table();
    };
    struct Size : Point {
        static const AttributeTable& attribute_table();
    };
    // The rectangle of a balloon's image that its text fills.
    struct BalloonTextArea {
        TextAreaOrigin origin;
        Size size;
        static const AttributeTable& attribute_table();
    };
    struct Balloon {
        FixedString<64> image;
        BalloonOrigin origin;
        BalloonTextArea text_area;
        static const AttributeTable& attribute_table();
    };

    ShortName font;
    u32 text_color; // ARGB
    f32 emotion_blend_duration;
    TextArea text_area;
    CArray<Character, MaxCharacters> character;
    CArray<Balloon, MaxBalloons> balloon;

    // The table "kt_ComicsConfig".
    static const AttributeTable& attribute_table();

    // The defaults, written into every stored element of both arrays (and of every character's icons) too, so that
    // an element an array grows over holds them; both arrays end empty.
    void reset();
};

} // namespace ktw1
