// SimpleConfig: a small key/value store filled from a text of statements.
//
//     speed = 2.5; mode = fast
//     name = "two words"          // comments run to the end of the line
//     player { speed = 2 }        // one level of sections: the key "player.speed"
//
// Statements end at a line end, ';' or ','; an unquoted value also ends at a blank, after which the
// rest up to the next ';' or '}' is skipped (line ends included), and so is the rest after a quoted
// value. Inside a quoted value \" is kept with its backslash. The text is first unescaped (\n becomes
// CR LF, \" a quote) and only its first 1023 characters count. Keys compare without regard to case;
// a key defined again keeps its place and takes the new value. Keys keep 59 characters, values 251.
//
// The scratch pad is a process-wide store loaded from "scratchpad.txt" beside the program and loaded
// again, about once a second, when that file's last-write time moves forward (read through FileReader).
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

class SimpleConfig {
public:
    struct Entry {
        FixedString<64> key;
        FixedString<256> value;
    };

    static constexpr u32 TextSize = 1024;          // work buffer of load, terminator included
    static constexpr u32 MaxScratchPadRead = 4095; // bytes of the scratch-pad file that are read
    static constexpr f32 ReloadInterval = 1.0f;    // seconds between scratch-pad checks

    SimpleConfig();
    virtual ~SimpleConfig();

    // Replaces all entries and sections with those of the text. False only for a null text.
    bool load(const char* text);
    // Defines one key outside any section, as a statement of the text would, without parsing the value:
    // the key keeps its place when it is there already. Null or empty keys are ignored; a null value is "".
    void set(const char* key, const char* value);

    // The value parsed as a number (StringUtil::parse_float); 0 when the key is absent.
    f32 get_number(const char* key) const;
    // True when the value is "true" or "yes" in any case; false otherwise or when absent.
    bool get_bool(const char* key) const;
    // The value text of the first entry with the key, or null.
    const char* find(const char* key) const;

    u32 entry_count() const { return _entries.count(); }
    const Entry& entry(u32 i) const { return _entries[i]; }
    // Every section name met by the last load, in order, duplicates included.
    u32 section_count() const { return _sections.count(); }
    const char* section(u32 i) const { return _sections[i].text(); }

    // The scratch pad, created and loaded on the first call.
    static SimpleConfig* scratch_pad();
    // The scratch pad's periodic step, dt in seconds; the first call only creates the scratch pad.
    // The engine calls it every frame while automatic reload is on.
    static void update(f32 dt);

private:
    void store(const char* section, const char* key, const char* value);

    Array<Entry> _entries;
    Array<FixedString<64>> _sections;
};
