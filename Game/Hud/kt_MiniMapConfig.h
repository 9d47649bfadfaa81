// kt_MiniMapConfig: the minimap's configuration, the map window ("panel": its half side as a fraction of the
// screen height, the frame image drawn around it and how many pixels that frame reaches past the window) and
// the player marker ("player_marker": its side as a fraction of the screen height and its image). Images are
// texture names or "atlas.image" names. Three attribute tables describe it, the nested members known by their
// types' table names:
//
//   kt_MiniMapConfig { panel { size image margin }  player_marker { size image } }
//
// The minimap reads "config/minimap.tc" once, defaults first (MiniMap::load); the file is not bound, so a
// changed file is not read again while the game runs. A record made by a class factory holds zeros and empty
// images until reset. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_MiniMapConfig {
    static constexpr const char* FileName = "config/minimap.tc";

    struct Panel {
        f32 size = 0.0f; // the window's half side, relative to the screen height
        FixedString<64> image;
        f32 margin = 0.0f; // pixels
        static const AttributeTable& attribute_table();
    };
    struct PlayerMarker {
        f32 size = 0.0f; // the marker's side, relative to the screen height
        FixedString<64> image;
        static const AttributeTable& attribute_table();
    };

    Panel panel;
    PlayerMarker player_marker;

    // The table "kt_MiniMapConfig".
    static const AttributeTable& attribute_table();

    // The defaults: panel size 0.3, no image, margin 4; player_marker size 0.3, no image.
    void reset();

    // Resets the record, then loads it from the block "kt_MiniMapConfig" under the root of the file (package
    // file system, any format the parser detects). Members the block does not name, or names with a value of
    // the wrong type, keep their defaults; so does the whole record when the file is missing or does not parse
    // (no message of its own), has no root node (the assertion "root") or no such block (the warning "there's
    // no root-node named \"kt_MiniMapConfig\" in \"<file>\"" on the channel "kt_MiniMapConfig"). True when the
    // block was read. No interface is filed for the record.
    bool load(const char* file_name);
};

} // namespace ktw1
