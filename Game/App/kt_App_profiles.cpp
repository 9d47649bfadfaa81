// Profiles and progress: the current profile selected, reset and applied, the running settings stored into it,
// its difficulty, its level records and the advance through the level groups, and the level groups' answers.
#include "Game/App/kt_App.h"

#include "Core/app/Core.h"
#include "Core/app/Localization.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Platform/win32/win32_Window.h"

#include <strings.h>

namespace ktw1 {

namespace {

using Profile = ktw1_SaveData::Profile;
using LevelInfo = ktw1_SaveData::LevelInfo;

constexpr u32 LoggedNameBytes = 128;

LevelInfo* find_record(Profile& profile, i32 uid) {
    for (LevelInfo& record : profile.level_info)
        if (record.uid == uid)
            return &record;
    return nullptr;
}

// The record of the uid, appended at its defaults when the profile has none; null when the list is full.
LevelInfo* record_of(Profile& profile, i32 uid, bool& appended) {
    appended = false;
    if (LevelInfo* record = find_record(profile, uid))
        return record;
    LevelInfo fresh{};
    ktw1_SaveData::LevelInfo::attribute_table().set_defaults(&fresh);
    fresh.uid = uid;
    if (!profile.level_info.push_back(fresh))
        return nullptr;
    appended = true;
    return &profile.level_info[profile.level_info.count() - 1];
}

bool has_group(const Profile& profile, i32 uid) {
    for (const ktw1_SaveData::LevelGroupInfo& info : profile.level_group_info)
        if (info.uid == uid)
            return true;
    return false;
}

void open_group(Profile& profile, i32 uid) {
    if (!has_group(profile, uid))
        profile.level_group_info.push_back(ktw1_SaveData::LevelGroupInfo{uid});
}

i32 index_of_level(const ktw1_LevelGroup& group, i32 uid) {
    for (u32 i = 0; i < group.level.count(); ++i)
        if (group.level[i].uid == uid)
            return i32(i);
    return -1;
}

} // namespace

void Kitewing01App::select_profile(u32 profile_i) {
    const u32 count = _savedata.profile.count();
    if (!ASSERT_TEXT(profile_i < count, "profile_i < _savedata.profile.count()"))
        profile_i = 0;
    if (profile_i >= count)
        return; // no profile at all
    _savedata.cur_profile_i = i32(profile_i);
    Profile& profile = _savedata.profile[profile_i];

    if (profile.cur_level_group == 0) {
        profile.cur_level_group = i32(_adventure_level_group);
        if (const ktw1_LevelGroup* group = _level_groups.find_group(i32(_adventure_level_group))) {
            if (ASSERT_TEXT(group->level.count() > 0, "i<_size"))
                profile.cur_adventure_level_uid = group->level[0].uid;
        }
    }
    open_group(profile, i32(_adventure_level_group));
    // A profile without a current level (uid -1) gains no record for it.
    if (profile.cur_adventure_level_uid != -1)
        unlock_level(profile.cur_adventure_level_uid);
    set_current_levels();

    for (u32 i = 0; i < _locales.count(); ++i) {
        if (strcasecmp(_locales[i].name, profile.settings.language.text()) == 0) {
            _locale_i = i32(i);
            Localization::Instance()->select_locale(_locales[i].name, nullptr);
            // The button texts follow the new language at the next choice.
            _input_text_class = ~0u;
            break;
        }
    }
    Audio::set_sfx_volume(profile.settings.audio.sfx_volume);
    Audio::set_music_volume(profile.settings.audio.music_volume * _music_volume_scale);
    if (Mouse* mouse = InputSystem::Instance()->mouse(0))
        mouse->set_sensitivity(profile.settings.input.mouse_sensitivity * _mouse_sensitivity_scale);

    remove_player_items("*");
    equip_player_items();

    char name[LoggedNameBytes];
    StringUtil::utf16_to_utf8(profile.name.text(), sizeof(name), name);
    Log::debug("ktx1", "selected profile [%u] \"%s\"\n", profile_i, name);
}

void Kitewing01App::reset_current_profile() {
    if (Profile* profile = current_profile())
        ktw1_SaveData::Profile::attribute_table().set_defaults(profile);
    if (_savedata.profile.count() == 0)
        create_default_profile();
    set_current_levels();
    unlock_items_within_stars();
    select_profile(u32(_savedata.cur_profile_i));
}

void Kitewing01App::store_settings() {
    Profile* profile = current_profile();
    if (!profile)
        return;
    if (ASSERT_TEXT(_locale_i >= 0 && u32(_locale_i) < _locales.count(), "i < _used"))
        profile->settings.language.assign(_locales[u32(_locale_i)].name);
    // No mode in the list (index -1): the profile keeps its size.
    if (_display_mode_i != -1 &&
        ASSERT_TEXT(_display_mode_i >= 0 && u32(_display_mode_i) < _display_modes.count(), "i < _used")) {
        const DisplayMode& mode = _display_modes[u32(_display_mode_i)];
        profile->settings.display.width = i32(mode.width);
        profile->settings.display.height = i32(mode.height);
    }
    profile->settings.audio.sfx_volume = Audio::sfx_volume();
    if (_music_volume_scale > 0.0f)
        profile->settings.audio.music_volume = Audio::music_volume() / _music_volume_scale;
    if (Mouse* mouse = InputSystem::Instance()->mouse(0); mouse && _mouse_sensitivity_scale > 0.0f)
        profile->settings.input.mouse_sensitivity = mouse->sensitivity() / _mouse_sensitivity_scale;
}

void Kitewing01App::apply_display_settings() {
    Profile* profile = current_profile();
    if (!profile)
        return;
    u32 width = u32(profile->settings.display.width);
    u32 height = u32(profile->settings.display.height);
    if (_display_mode_i != -1 &&
        ASSERT_TEXT(_display_mode_i >= 0 && u32(_display_mode_i) < _display_modes.count(), "i < _used")) {
        width = _display_modes[u32(_display_mode_i)].width;
        height = _display_modes[u32(_display_mode_i)].height;
    }
    const i32 mode = profile->settings.display.mode;
    if (mode == 0) {
        width = u32(GetSystemMetrics(SM_CXSCREEN));
        height = u32(GetSystemMetrics(SM_CYSCREEN));
        for (u32 i = 0; i < _display_modes.count(); ++i) {
            if (_display_modes[i].width == width && _display_modes[i].height == height) {
                _display_mode_i = i32(i);
                profile->settings.display.width = i32(width);
                profile->settings.display.height = i32(height);
                break;
            }
        }
    }
    place_window(mode == 1 ? WS_CAPTION | WS_SYSMENU : WS_POPUP, width, height);
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render)
        return;
    render->reset(width, height, mode == 2);
    _post_effect.release_resources();
    _post_effect.create_resources(*render);
}

void Kitewing01App::select_input_text_variant() {
    const u32 device_class = last_input_device_class();
    if (device_class == _input_text_class)
        return;
    _input_text_class = device_class;
    if (_locale_i < 0 || u32(_locale_i) >= _locales.count())
        return;
    if (device_class == inputGamepad)
        Localization::Instance()->select_locale(_locales[u32(_locale_i)].name, "gp");
    else if (device_class == inputKeyboard)
        Localization::Instance()->select_locale(_locales[u32(_locale_i)].name, "kb");
}

void Kitewing01App::set_difficulty(i32 level) {
    if (Profile* profile = current_profile())
        profile->cur_difficulty = level < 0 ? 0 : level > i32(DifficultyHard) ? i32(DifficultyHard) : level;
}

f32 Kitewing01App::difficulty_factor() {
    const Profile* profile = current_profile();
    u32 difficulty = profile ? u32(profile->cur_difficulty) : 1;
    if (!ASSERT_TEXT(difficulty <= DifficultyHard, "level <= Game::difficultyHard"))
        difficulty = DifficultyHard;
    return _difficulty_params[difficulty].health_regeneration_period;
}

u32 Kitewing01App::level_count(i32 group_uid) const {
    return _level_groups.level_count(group_uid);
}

const char* Kitewing01App::level_config(i32 group_uid, u32 index) const {
    return _level_groups.level_config(group_uid, index);
}

const char16_t* Kitewing01App::level_name(i32 group_uid, u32 index) const {
    return _level_groups.level_name(group_uid, index);
}

i32 Kitewing01App::level_uid(i32 group_uid, u32 index) const {
    return _level_groups.level_uid(group_uid, index);
}

const char16_t* Kitewing01App::level_name_by_uid(i32 level_uid) const {
    return _level_groups.name_of_level(level_uid);
}

Vector2 Kitewing01App::level_map_position(i32 level_uid) const {
    return _level_groups.map_position(level_uid);
}

u32 Kitewing01App::level_best_time(i32 level_uid) const {
    return _level_groups.target_seconds(level_uid);
}

i32 Kitewing01App::level_uid_by_config(const char* path) const {
    return _level_groups.level_uid_of_config(path);
}

bool Kitewing01App::is_level_unlocked(i32 level_uid) {
    Profile* profile = current_profile();
    return profile && find_record(*profile, level_uid);
}

void Kitewing01App::unlock_level(i32 level_uid) {
    Profile* profile = current_profile();
    if (!profile)
        return;
    bool appended = false;
    record_of(*profile, level_uid, appended);
    if (!appended)
        return;
    char name[LoggedNameBytes];
    StringUtil::utf16_to_utf8(_level_groups.name_of_level(level_uid), sizeof(name), name);
    Log::write("unlocked level {%u} \"%s\"\n", u32(level_uid), name);
}

ktw1_SaveData::LevelInfo* Kitewing01App::adventure_level_record() {
    Profile* profile = current_profile();
    const i32 uid = level_uid_by_config(_adventure_level.text());
    bool appended = false;
    return profile && uid != -1 ? record_of(*profile, uid, appended) : nullptr;
}

ktw1_SaveData::LevelInfo* Kitewing01App::arena_level_record() {
    Profile* profile = current_profile();
    const i32 uid = level_uid_by_config(_arena_level.text());
    bool appended = false;
    return profile && uid != -1 ? record_of(*profile, uid, appended) : nullptr;
}

void Kitewing01App::record_gold(u32 available, u32 collected, u32* gained) {
    if (gained)
        *gained = 0;
    LevelInfo* record = _game_mode == 1 ? adventure_level_record() : _game_mode == 2 ? arena_level_record() : nullptr;
    Profile* profile = current_profile();
    if (!record || !profile || collected <= u32(record->collected_gold))
        return;
    const u32 gain = collected - u32(record->collected_gold);
    record->available_gold = i32(available);
    record->collected_gold = i32(collected);
    profile->gold.collected = i32(u32(profile->gold.collected) + gain);
    profile->gold.available = i32(u32(profile->gold.available) + gain);
    if (gained)
        *gained = gain;
}

void Kitewing01App::record_rank(u32 rank) {
    LevelInfo* record = _game_mode == 1 ? adventure_level_record() : _game_mode == 2 ? arena_level_record() : nullptr;
    if (record && rank > u32(record->best_rank))
        record->best_rank = i32(rank);
}

void Kitewing01App::advance_to_next_level() {
    Profile* profile = current_profile();
    if (!profile)
        return;
    const i32 uid = level_uid_by_config(_adventure_level.text());
    const ktw1_LevelGroup* group = _level_groups.find_group(profile->cur_level_group);
    const i32 i = group && uid != -1 ? index_of_level(*group, uid) : -1;
    if (i < 0)
        return;
    if (u32(i) + 1 < group->level.count()) {
        const ktw1_LevelGroup::Level& next = group->level[u32(i) + 1];
        unlock_level(next.uid);
        _adventure_level.assign(next.config.text());
        return;
    }
    u32 j = 0;
    while (_level_groups.group_at(j) != group)
        ++j;
    const ktw1_LevelGroup* next_group = _level_groups.group_at(j + 1);
    if (!next_group)
        return;
    open_group(*profile, next_group->uid);
    if (!ASSERT_TEXT(next_group->level.count() > 0, "i<_size"))
        return;
    unlock_level(next_group->level[0].uid);
    _adventure_level.assign(next_group->level[0].config.text());
}

void Kitewing01App::set_current_levels() {
    const Profile* profile = current_profile();
    if (!profile)
        return;
    for (u32 g = 0; g < _level_groups.count(); ++g) {
        for (const ktw1_LevelGroup::Level& level : _level_groups.group_at(g)->level) {
            if (level.uid == profile->cur_adventure_level_uid)
                _adventure_level.assign(level.config.text());
            if (level.uid == profile->cur_arena_level_uid)
                _arena_level.assign(level.config.text());
        }
    }
}

} // namespace ktw1
