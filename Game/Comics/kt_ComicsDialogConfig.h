// kt_ComicsDialogConfig: one scripted dialog of the comics, the name scripts start it by and up to 16 lines, each
// naming the speaking character and the emotion picture to show (a uid and an emotion of the comics
// configuration), the side of the screen the character stands on and the line's text. The dialog files
// "config/dialog-*.tc" hold such records as nodes named "dialog"; the record's own file operations use blocks
// named after its table. Two attribute tables describe it:
//
//   kt_ComicsDialogConfig { uid  line (16) { character emotion position text } }
//
// position is of the enum "kt.Comics.CharacterPosition" (Left 1, Center 2, Right 3; items match in any case),
// which register_position_enum registers. Defaults: uid and character empty, emotion "default", position "left",
// text empty; a loaded line starts from them. A record made by a class factory holds zeros, its positions of the
// engine's "Default" enum, until its defaults are set. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_ComicsDialogConfig {
    static constexpr u32 MaxLines = 16;
    static constexpr const char* PositionEnum = "kt.Comics.CharacterPosition";
    enum Position : u32 { positionLeft = 1, positionCenter = 2, positionRight = 3 };

    struct Line {
        ShortName character;
        ShortName emotion;
        Enum position;
        FixedString<256> text;
        static const AttributeTable& attribute_table();
    };

    ShortName uid;
    CArray<Line, MaxLines> line;

    // The table "kt_ComicsDialogConfig".
    static const AttributeTable& attribute_table();

    // Registers the enum "kt.Comics.CharacterPosition" with its three items when it is not registered yet, so that
    // every caller may call it again; the positions' defaults and loads need it.
    static void register_position_enum();
};

} // namespace ktw1
