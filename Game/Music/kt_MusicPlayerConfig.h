// kt_MusicPlayerConfig: the music player's configuration record, a default cross-fade length and at most 8
// tracks, each a semantics name the game asks for ("bgm", "tense"), an Ogg Vorbis file opened on the disk file
// system and a fade-in length of its own. Two attribute tables describe it, the array known by its element
// type's name:
//
//   kt_MusicPlayerConfig { crossfade_duration  track { semantics file fadein_duration } ... }
//
// crossfade_duration defaults to 0.8 s, fadein_duration to 0 (below 0.001 s the player takes
// crossfade_duration instead), the texts to "". Further track blocks after the eighth are ignored. The
// world map's record is the node "/kt_MusicPlayerConfig" of "config/map-music.tc"; a level's is the child
// "kt_MusicPlayerConfig" of the level's data node. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_MusicPlayerConfig {
    static constexpr u32 MaxTracks = 8;
    static constexpr const char* MapFileName = "config/map-music.tc";
    static constexpr const char* MapNodePath = "/kt_MusicPlayerConfig";

    struct Track {
        ShortName semantics;
        FixedString<64> file;
        f32 fadein_duration; // seconds

        // The table "track".
        static const AttributeTable& attribute_table();
    };

    f32 crossfade_duration; // seconds
    CArray<Track, MaxTracks> track;

    // The table "kt_MusicPlayerConfig".
    static const AttributeTable& attribute_table();

    // crossfade_duration 0.8 and every one of the 8 track slots blank (empty semantics and file, fade-in 0);
    // no track in use.
    void reset();
};

} // namespace ktw1
