// ktw1_Game: the game settings, the developer and display switches the game application keeps in its
// application object, resets when it is constructed, loads from "kitewing01.tc" at start-up and writes back
// whole when it writes its state. Five attribute tables describe it: "ktw1_Game" and its nested records
// "posteffect", "dbg_pos", "dbg_q" and "dbg", which the nested members are known by (they carry no names of
// their own). No member has a semantics text, comment or options, so floats are written as plain numbers.
//
//   ktw1_Game { profiling_enabled stresstest_mode dev_mode bypass_menu escape_menu dont_finish_mission
//               dont_show_dialogs draw_visual draw_hud draw_debug draw_clipping draw_ai   (bools)
//               posteffect { enabled }  dbg_pos { x y z }  dbg_q { x y z w }  dbg { test_spawn_cls
//               test_spawn_subcls } }
//
// A record made by a class factory holds zeros (every flag false, w 0) until reset. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class AttributeTable;
class InStream;
class OutStream;

namespace ktw1 {

struct ktw1_Game {
    static constexpr const char* FileName = "kitewing01.tc";

    struct PostEffect {
        u8 enabled;
        static const AttributeTable& attribute_table();
    };
    struct DbgPos {
        f32 x;
        f32 y;
        f32 z;
        static const AttributeTable& attribute_table();
    };
    // A quaternion; identity by default.
    struct DbgQ {
        f32 x;
        f32 y;
        f32 z;
        f32 w;
        static const AttributeTable& attribute_table();
    };
    struct Dbg {
        FixedString<64> test_spawn_cls;
        FixedString<64> test_spawn_subcls;
        static const AttributeTable& attribute_table();
    };

    u8 profiling_enabled;
    u8 stresstest_mode;
    u8 dev_mode;
    u8 bypass_menu;
    u8 escape_menu;
    u8 dont_finish_mission;
    u8 dont_show_dialogs;
    u8 draw_visual;
    u8 draw_hud;
    u8 draw_debug;
    u8 draw_clipping;
    u8 draw_ai;
    PostEffect posteffect;
    DbgPos dbg_pos;
    DbgQ dbg_q;
    Dbg dbg;

    // The table "ktw1_Game".
    static const AttributeTable& attribute_table();

    // The defaults of the five tables: the flags false, false, true, false, true, false, false, true, true,
    // false, false, false; posteffect enabled; dbg_pos (0, 0, 0); dbg_q (0, 0, 0, 1); both names empty.
    void reset();

    // Loads the record from the block "ktw1_Game" of the document in the stream (any format the parser
    // detects). False, with the record unchanged, when the document does not parse or has no such block
    // ("there's no root-node named \"ktw1_Game\" in ..." on the channel "ktw1_Game"); members the block does
    // not name keep their values, keys that name no member are ignored. No interface is filed for the record.
    bool load(InStream* stream);
    // The same from a file, opened through the package file system (the disk when no archive is mounted).
    bool load_file(const char* file_name);

    // The record's text block "ktw1_Game" at indent 0, nested records one level deeper; true.
    bool write(OutStream* stream) const;
    // Writes the text to a temporary file beside the file on the disk file system ("<name>.tmp") and renames
    // it over the file, so that a failed or cut write leaves the previous file as it was. False, with nothing
    // replaced, when the temporary file cannot be made, written or renamed.
    bool save_file(const char* file_name = FileName) const;
};

} // namespace ktw1
