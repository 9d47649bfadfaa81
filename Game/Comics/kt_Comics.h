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
// "loaded %u dialogs\n" on the channel "kt.Comics".
//
// During a mission the comics show the characters' speech: the remark (ComicsRemark, a balloon at a world point that
// the mission's camera projects) and the dialog (ComicsDialogPlayer). The mission gives the camera (set_camera),
// calls update with its frame time in seconds and draw inside its HUD pass, and hides its HUD while is_active reports
// a running dialog (a remark does not count). The emotion sounds play on a pool of non-positional sounds that grows
// only when every sound in it is playing. Scripts reach the comics through the table "Comics" ("ShowRemark",
// "ShowDialog", "DialogIsActive"), which serves the comics made first that still live. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/math/Random.h"
#include "Core/script/script_ScriptableBase.h"
#include "Game/Comics/kt_ComicsConfig.h"
#include "Game/Comics/kt_ComicsDialogConfig.h"
#include "Game/Comics/kt_ComicsDialogPlayer.h"
#include "Game/Comics/kt_ComicsRemark.h"

class AttributeTable;
class Render2D;
class Sound;

namespace ktw1 {

class Comics {
public:
    static constexpr const char* ConfigFile = "config/comics.tc";
    static constexpr const char* DialogPattern = "config/dialog-*.tc";
    // The characters of the dialog pattern that load_dialogs remembers for a call without one.
    static constexpr u32 MaxPatternLength = 123;

    Comics();
    ~Comics();
    Comics(const Comics&) = delete;
    Comics& operator=(const Comics&) = delete;

    // The comics the script table "Comics" serves, or null.
    static Comics* current();

    // Also builds the dialog box's pictures from the configuration, whether or not the file was read.
    void load_config(const char* file_name = ConfigFile);
    // With a null pattern, the pattern of the previous call (nothing before the first).
    void load_dialogs(const char* pattern = DialogPattern);

    const kt_ComicsConfig& config() const { return _config; }
    u32 dialog_count() const { return _dialogs.count(); }
    // The dialog at the index of the list, or null.
    const kt_ComicsDialogConfig* dialog_at(u32 index) const;
    // The first dialog of the list whose uid has the name's hash, or null.
    const kt_ComicsDialogConfig* find_dialog(const char* name) const;

    // The camera (a cam::Camera's handle) whose projection places remarks.
    void set_camera(Handle camera) { _camera = camera; }
    // On: the dialog shows the current line's text key above its box.
    void set_debug(bool on) { _debug = on; }
    // Shows the character's remark of the text key (its localized text, else the key itself) for duration seconds
    // with the first balloon's tail on the world point as the camera projects it, replacing a remark that shows.
    // Nothing happens without a camera that resolves; without a balloon, or with one whose text area has no width
    // or height, nothing happens either and the error says why. The speaker's emotion picture is resolved into
    // the remark's portrait.
    void show_remark(f32 x, f32 y, f32 z, const char* character, const char* emotion, const char* text_key,
                     f32 duration);
    // Starts the first dialog whose uid has the name's hash (replacing a running one); false, with the error
    // "dialog \"%s\" not found, ignoring\n", when there is none.
    bool show_dialog(const char* uid);
    // dt in seconds: advances the remark (the dialog runs in the update pass).
    void update(f32 dt);
    // The remark, then the dialog, inside render's 2D pass.
    void draw(Render2D* render);
    bool is_active() const { return _player.running(); }

    const ComicsRemark& remark() const { return _remark; }
    const ComicsDialogPlayer& player() const { return _player; }
    u32 sound_pool_count() const { return _sounds.count(); }
    const Sound* pooled_sound(u32 i) const { return i < _sounds.count() ? _sounds[i] : nullptr; }

    // The first configured character of the name hash, or null.
    const kt_ComicsConfig::Character* find_character(u32 hash) const;
    // Sets the image to the character's picture of the emotion; false, with the errors "character \"%s\" not
    // found\n" and "emotion \"%s\" for character \"%s\" not found\n" as they apply, leaving it unchanged.
    bool find_emotion_image(const ShortName& character, const ShortName& emotion, TextureImage& image);
    // Plays one of the emotion's sounds, picked at random, at 0.3 x the sound-effect volume; false, with the
    // messages of find_emotion_image, when the character or emotion is not configured.
    bool play_emotion_sound(const ShortName& character, const ShortName& emotion);

private:
    void load_dialog_file(const char* path);
    const kt_ComicsConfig::Icon* find_icon(const ShortName& character, const ShortName& emotion) const;
    // The first pooled sound that is not playing, made and pooled when all are; null when none can be.
    Sound* idle_sound();

    kt_ComicsConfig _config;
    Array<kt_ComicsDialogConfig> _dialogs;
    FixedString<MaxPatternLength + 5> _pattern;
    ComicsRemark _remark;
    ComicsDialogPlayer _player;
    Handle _camera;
    bool _debug = false;
    Array<Sound*> _sounds;
    RandomTinyMT _random;
};

// The script table "Comics" and its three functions.
const ScriptableBase::TypeInfo& comics_script_type_info();

// The comics' record tables in registration order (the configuration's ten, then the dialog's two); count receives
// their number. They take their place in the game's list of record classes at static set-up.
const AttributeTable* const* comics_record_tables(u32& count);

} // namespace ktw1
