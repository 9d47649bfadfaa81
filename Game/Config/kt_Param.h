// ktw1_Param: the UI parameters, the menu layout the game's GUI skin and menus read: the height of a menu button
// and three text styles, each a font reference with a top and a bottom margin (parts of a text item's height
// kept free). One process-wide record exists; the game resets it at start-up and binds it to
// "config/param.tc" at the node "/ktw1_Param", which loads it then and again whenever the engine's automatic
// re-loading sees the file change. Five attribute tables describe it, each nested member known by its type's
// table name:
//
//   ktw1_Param { ui { button_height  style_default { font margin_top margin_bottom }  style_comics { ... }
//                     style_info { ... } } }
//
// A font reference is a font list's name, a point and a font's name; a bare list name stands for
// "<list>.normal". The record is never saved by the game. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class AttributeTable;
class Serializable;

namespace ktw1 {

struct ktw1_Param {
    static constexpr const char* FileName = "config/param.tc";
    static constexpr const char* NodePath = "/ktw1_Param";

    // The members of the three style types, in table order.
    struct Style {
        ShortName font;
        f32 margin_top;
        f32 margin_bottom;
    };
    struct StyleDefault : Style {
        static const AttributeTable& attribute_table();
    };
    struct StyleComics : Style {
        static const AttributeTable& attribute_table();
    };
    struct StyleInfo : Style {
        static const AttributeTable& attribute_table();
    };
    struct Ui {
        f32 button_height;
        StyleDefault style_default;
        StyleComics style_comics;
        StyleInfo style_info;
        static const AttributeTable& attribute_table();
    };

    Ui ui;

    // The table "ktw1_Param".
    static const AttributeTable& attribute_table();

    // The process-wide record: zeros and fonts without a name (hash 0) until reset.
    static ktw1_Param& instance();

    // The defaults: button_height 0.1; every font the empty name, every margin 0.
    void reset();

    // Resets the process-wide record, takes or makes its interface and binds it to the file at NodePath
    // (Serializable::bind_file: a file missing from the package file system is warned about and the defaults
    // stay for the run; a file that does not parse keeps them too). Returns the interface.
    static Serializable* bind(const char* file_name = FileName);
};

} // namespace ktw1
