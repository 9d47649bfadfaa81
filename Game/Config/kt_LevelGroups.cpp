// The level groups' start-up load, log and checks, and the questions the game asks of them.
#include "Game/Config/kt_LevelGroups.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/HashTab.h"
#include "Core/ct/Sort.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr u32 LoggedNameBytes = 128;

using Level = ktw1_LevelGroup::Level;

// A name as UTF-8, cut before the first character that does not fit 128 bytes with the terminator.
struct LoggedName {
    char text[LoggedNameBytes];
    explicit LoggedName(const char16_t* name) { StringUtil::utf16_to_utf8(name, sizeof(text), text); }
};

} // namespace

LevelGroups::LevelGroups() : _level_group(MemoryManager::tmp_allocator()) {}

void LevelGroups::load(const char* pattern) {
    FileSystem* disk = FileSystem::Instance(0);
    Array<FileSystem::Name> files(MemoryManager::tmp_allocator());
    disk->list_files(pattern ? pattern : FilePattern, &files);
    Log::write("%u level-groups found:\n", files.count());

    _level_group.clear();
    if (!_level_group.resize(files.count())) {
        Log::error(Channel, "no room for %u level-groups, none loaded\n", files.count());
        _level_group.clear();
    }
    for (u32 i = 0; i < _level_group.count(); ++i)
        load_file(files[i].data(), _level_group[i]);
    containers::sort(_level_group.data(), _level_group.count(),
                     [](const ktw1_LevelGroup& a, const ktw1_LevelGroup& b) { return a.uid < b.uid; });
    log_groups();
    check_groups();
}

void LevelGroups::load_file(const char* path, ktw1_LevelGroup& group) {
    group.reset();
    FileSystem* disk = FileSystem::Instance(0);
    InStream* stream = disk->open_input(path);
    if (!stream)
        return;
    // A view filed nowhere: parses the stream and loads the group from its block "ktw1_LevelGroup", warning on
    // that channel when the block is missing; a failure keeps the reset group.
    Serializable view(&group, &ktw1_LevelGroup::attribute_table());
    view.load_stream_named(stream, path);
    disk->close(stream);
}

void LevelGroups::log_groups() const {
    for (const ktw1_LevelGroup& group : _level_group) {
        Log::write("  {%i} \"%s\"  %u levels\n", group.uid, LoggedName(group.name.text()).text, group.level.count());
        for (u32 i = 0; i < group.level.count(); ++i)
            Log::write("    [%02u]  {%u} \"%s\"\n", i, u32(group.level[i].uid),
                       LoggedName(group.level[i].name.text()).text);
    }
}

void LevelGroups::check_groups() const {
    if (_level_group.count() == 0) {
        Log::error(Channel, "no level-groups found, there must be at least one!\n");
        ASSERT_TEXT(false, "_level_group.count()");
        return; // the set is not marked invalid for this
    }
    bool valid = true;
    for (const ktw1_LevelGroup& group : _level_group) {
        if (group.level.count() == 0) {
            Log::error(Channel, "level-group {%u} has no levels, must have at least one\n", u32(group.uid));
            valid = false;
        }
    }
    HashTab<u8> seen(MemoryManager::tmp_allocator());
    for (const ktw1_LevelGroup& group : _level_group) {
        for (const Level& level : group.level) {
            const u32 uid = u32(level.uid);
            // 0 marks a free slot of the set, so it is never entered: every level uid 0 is reported.
            if (uid == 0 || seen.find(uid)) {
                Log::error(Channel, "duplicate level-uid detected (%u), level-uid must be unique\n", uid);
                valid = false;
                continue;
            }
            seen.insert(uid, 1);
        }
    }
    ASSERT_TEXT(valid, "lg_valid");
}

const ktw1_LevelGroup* LevelGroups::group_at(u32 index) const {
    return index < _level_group.count() ? &_level_group[index] : nullptr;
}

const ktw1_LevelGroup* LevelGroups::find_group(i32 group_uid) const {
    for (const ktw1_LevelGroup& group : _level_group)
        if (group.uid == group_uid)
            return &group;
    return nullptr;
}

u32 LevelGroups::level_count(i32 group_uid) const {
    const ktw1_LevelGroup* group = find_group(group_uid);
    return group ? group->level.count() : 0;
}

const Level* LevelGroups::level_at(i32 group_uid, u32 index) const {
    const ktw1_LevelGroup* group = find_group(group_uid);
    return group && index < group->level.count() ? &group->level[index] : nullptr;
}

i32 LevelGroups::level_uid(i32 group_uid, u32 index) const {
    const Level* level = level_at(group_uid, index);
    return level ? level->uid : -1;
}

const char16_t* LevelGroups::level_name(i32 group_uid, u32 index) const {
    const Level* level = level_at(group_uid, index);
    return level ? level->name.text() : u"";
}

const char* LevelGroups::level_config(i32 group_uid, u32 index) const {
    const Level* level = level_at(group_uid, index);
    return level ? level->config.text() : "";
}

const Level* LevelGroups::find_level(i32 level_uid) const {
    for (const ktw1_LevelGroup& group : _level_group)
        for (const Level& level : group.level)
            if (level.uid == level_uid)
                return &level;
    return nullptr;
}

const char16_t* LevelGroups::name_of_level(i32 level_uid) const {
    const Level* level = find_level(level_uid);
    return level ? level->name.text() : u"";
}

Vector2 LevelGroups::map_position(i32 level_uid) const {
    const Level* level = find_level(level_uid);
    return level ? Vector2(level->ui.map_pos_x, level->ui.map_pos_y) : Vector2();
}

u32 LevelGroups::target_seconds(i32 level_uid) const {
    const Level* level = find_level(level_uid);
    if (!level || !(level->gameplay.best_time > 0.0f))
        return 0;
    return level->gameplay.best_time < 4294967295.0f ? u32(level->gameplay.best_time) : 0xFFFFFFFFu;
}

i32 LevelGroups::level_uid_of_config(const char* path) const {
    if (!path)
        return -1;
    for (const ktw1_LevelGroup& group : _level_group)
        for (const Level& level : group.level)
            if (StringUtil::path_equal(level.config.text(), path))
                return level.uid;
    return -1;
}

bool LevelGroups::earns_time_bonus(i32 level_uid, u32 play_seconds) const {
    return play_seconds < target_seconds(level_uid);
}

Vector2 LevelGroups::map_button_centre(const ktw1_LevelGroup::Ui& position, f32 screen_width, f32 screen_height) {
    const f32 half_width = screen_height > 0.0f ? 0.5f * screen_width / screen_height : 0.0f;
    return Vector2(position.map_pos_x - 8.0f / 9.0f + half_width, position.map_pos_y);
}

} // namespace ktw1
