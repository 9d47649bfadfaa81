// Comics: the comics module's configuration and dialogs. At application start, and again whenever a developer
// shows a dialog from the mission's dashboard, the game loads the comics configuration (load_config with
// "config/comics.tc") and then the dialog files (load_dialogs with "config/dialog-*.tc", later without a pattern).
// The remarks, the dialog player and the script functions read what these loads leave here.
//
// load_config resets the configuration, loads the file's block "kt_ComicsConfig" over it (package file system,
// text or binary; a missing or broken file, or one without that block, leaves the defaults, the last with the
// warning "there's no root-node named \"kt_ComicsConfig\" in \"%s\"\n" on the channel "kt_ComicsConfig") and
// registers the characters' positions. load_dialogs replaces the dialog list by one dialog per "dialog" node of
// the root of each file that matches the pattern on the package file system (files in name order, nodes in
// document order; a file that does not parse adds nothing), each loaded over the dialog defaults, and logs
// "loaded %u dialogs\n" on the channel "kt.Comics". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Game/Comics/kt_ComicsConfig.h"
#include "Game/Comics/kt_ComicsDialogConfig.h"

class AttributeTable;

namespace ktw1 {

class Comics {
public:
    static constexpr const char* ConfigFile = "config/comics.tc";
    static constexpr const char* DialogPattern = "config/dialog-*.tc";
    // The characters of the dialog pattern that load_dialogs remembers for a call without one.
    static constexpr u32 MaxPatternLength = 123;

    Comics();
    Comics(const Comics&) = delete;
    Comics& operator=(const Comics&) = delete;

    void load_config(const char* file_name = ConfigFile);
    // With a null pattern, the pattern of the previous call (nothing before the first).
    void load_dialogs(const char* pattern = DialogPattern);

    const kt_ComicsConfig& config() const { return _config; }
    u32 dialog_count() const { return _dialogs.count(); }
    // The dialog at the index of the list, or null.
    const kt_ComicsDialogConfig* dialog_at(u32 index) const;
    // The first dialog of the list whose uid has the name's hash, or null.
    const kt_ComicsDialogConfig* find_dialog(const char* name) const;

private:
    void load_dialog_file(const char* path);

    kt_ComicsConfig _config;
    Array<kt_ComicsDialogConfig> _dialogs;
    FixedString<MaxPatternLength + 5> _pattern;
};

// The comics' record tables in registration order (the configuration's ten, then the dialog's two); count receives
// their number. They take their place in the game's list of record classes at static set-up.
const AttributeTable* const* comics_record_tables(u32& count);

} // namespace ktw1
