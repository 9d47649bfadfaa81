// The player's items: unlocking within the star budget, dressing the hero, and the developer unlock commands.
#include "Game/App/kt_App.h"

#include "Core/base/Log.h"
#include "Core/ct/CArray.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Game/Config/kt_CharItemDB.h"

namespace ktw1 {

namespace {

using Profile = ktw1_SaveData::Profile;
using game3d::Actor;

constexpr u32 MaxRemovePatterns = 4;
constexpr u32 MaxRemovedPerPass = 8;
constexpr u32 PatternBuffer = 256;

game3d::Actor* hero() {
    Array<Actor*> tagged(MemoryManager::tmp_allocator());
    const u32 mask = Actor::tag_mask("HumanControlled");
    if (!mask || game3d::ActorList::collect_tagged(mask, tagged) == 0)
        return nullptr;
    return tagged[0];
}

bool is_unlocked(const Profile& profile, i32 guid) {
    for (const ktw1_SaveData::UnlockedItem& item : profile.character.unlocked_item)
        if (item.guid == guid)
            return true;
    return false;
}

// Appends the item's guid to the profile's unlocked items and logs it; refused when the list is full.
void unlock_item(Profile& profile, i32 guid) {
    ItemInfo info;
    if (!CharItemDB::find(guid, info))
        info.display_name.assign("");
    ktw1_SaveData::UnlockedItem unlocked{};
    unlocked.guid = guid;
    if (!profile.character.unlocked_item.push_back(unlocked))
        return;
    Log::write("unlocked item [%u] \"%s\"\n", u32(guid), info.display_name.text());
}

// Spawns the decoration of the item's texts, marks it with the item's guid and skin, and hangs it on the hero.
void dress(Actor* host, const char* item_type, const char* decor_subclass, const char* skin_name) {
    Actor* decoration = Actor::spawn_at("Decoration", decor_subclass, 0.0f, 0.0f, 0.0f, nullptr);
    if (!decoration)
        return;
    const u32 guid = u32(CharItemDB::find_guid(item_type, decor_subclass, skin_name));
    game3d::SharedData::actors().set_number_var(decoration->uid(), "item_guid", f32(guid));
    decoration->select_skin_by_name(skin_name);
    Actor::attach(host, decoration);
}

} // namespace

const Kitewing01App::UnlockCommand Kitewing01App::UnlockCommands[UnlockCommandCount] = {
    {"unlock-all-levels", "Unlock All Levels", 65},
    {"unlock-all-items", "Unlock All Items", 73},
    {"unlock-random-items", "Unlock Random Items", 82},
    {"add-gold", "Add 100 Gold", 71},
};

void Kitewing01App::unlock_items_within_stars() {
    Profile* profile = current_profile();
    if (!profile)
        return;
    const u32 budget = u32(profile->star.collected);
    Array<ItemInfo> items(MemoryManager::tmp_allocator());
    CharItemDB::list(HeroSubclass, "*", items);
    for (const ItemInfo& item : items)
        if (!is_unlocked(*profile, item.guid) && item.unlock_cost <= budget)
            unlock_item(*profile, item.guid);
}

void Kitewing01App::remove_player_items(const char* patterns) {
    char buffer[PatternBuffer];
    char* tokens[MaxRemovePatterns] = {};
    u32 token_count = 0;
    StringUtil::tokenize(patterns, ",; \t", sizeof(buffer), buffer, MaxRemovePatterns, tokens, &token_count);
    Actor* host = hero();
    if (!host || token_count == 0)
        return;
    const game3d::SharedData& vars = game3d::SharedData::actors();
    // Passes of at most 8 until no attached item matches, or a pass takes none off.
    for (;;) {
        CArray<Actor*, MaxRemovedPerPass> matched;
        u32 count = 0;
        const Actor::AttachedActor* attached = host->attached_actors(count);
        for (u32 i = 0; i < count; ++i) {
            Actor* actor = attached[i].actor;
            if (!actor || !vars.has_string_var(actor->uid(), "item_type"))
                continue;
            const char* type = vars.string_var(actor->uid(), "item_type");
            for (u32 t = 0; t < token_count; ++t) {
                if (StringUtil::wildcard_match(tokens[t], type)) {
                    // Past 8 the assertion "_size < MaxSize" reports it; the next pass takes the rest.
                    matched.push_back(actor);
                    break;
                }
            }
        }
        u32 removed = 0;
        for (Actor* actor : matched) {
            if (Actor::detach(host, actor))
                ++removed;
            Actor::kill(actor);
        }
        if (matched.count() < MaxRemovedPerPass || removed == 0)
            return;
    }
}

void Kitewing01App::equip_player_items() {
    const Profile* profile = current_profile();
    if (!profile)
        return;
    for (const ktw1_SaveData::EquippedItem& equipped : profile->character.equipped_item) {
        ItemInfo item;
        if (!CharItemDB::find(equipped.guid, item))
            continue;
        Actor* host = hero();
        if (!host)
            continue;
        remove_player_items(item.item_type.text());
        if (item.decor_subclass.text()[0])
            dress(host, item.item_type.text(), item.decor_subclass.text(), item.skin_name.text());
    }
}

void Kitewing01App::give_player_item(const char* item_type, const char* decor_subclass, const char* skin_name) {
    Actor* host = hero();
    if (!host)
        return;
    remove_player_items(item_type);
    if (!decor_subclass || !decor_subclass[0])
        return;
    dress(host, item_type ? item_type : "", decor_subclass, skin_name ? skin_name : "");
}

bool Kitewing01App::run_unlock_command(u32 name_hash) {
    if (name_hash == StringUtil::hash(UnlockCommands[0].name))
        dbg_unlock_all_levels();
    else if (name_hash == StringUtil::hash(UnlockCommands[1].name))
        dbg_unlock_all_items();
    else if (name_hash == StringUtil::hash(UnlockCommands[2].name))
        dbg_unlock_random_items();
    else if (name_hash == StringUtil::hash(UnlockCommands[3].name))
        dbg_add_gold(100);
    else
        return false;
    return true;
}

void Kitewing01App::dbg_unlock_all_levels() {
    for (u32 g = 0; g < _level_groups.count(); ++g)
        for (const ktw1_LevelGroup::Level& level : _level_groups.group_at(g)->level)
            unlock_level(level.uid);
    Log::write("dbg: all levels unlocked\n");
}

void Kitewing01App::dbg_add_gold(u32 gold) {
    if (Profile* profile = current_profile()) {
        profile->gold.collected = i32(u32(profile->gold.collected) + gold);
        profile->gold.available = i32(u32(profile->gold.available) + gold);
    }
    Log::write("dbg: %u gold added\n", gold);
}

void Kitewing01App::dbg_unlock_all_items() {
    if (Profile* profile = current_profile()) {
        Array<ItemInfo> items(MemoryManager::tmp_allocator());
        CharItemDB::list(HeroSubclass, "*", items);
        for (const ItemInfo& item : items)
            if (!is_unlocked(*profile, item.guid))
                unlock_item(*profile, item.guid);
    }
    Log::write("dbg: all items unlocked\n");
}

void Kitewing01App::dbg_unlock_random_items() {
    if (Profile* profile = current_profile()) {
        Array<ItemInfo> items(MemoryManager::tmp_allocator());
        CharItemDB::list(HeroSubclass, "*", items);
        for (const ItemInfo& item : items) {
            const bool taken = _unlock_random.next() % 100 % 2 == 1;
            if (taken && !is_unlocked(*profile, item.guid))
                unlock_item(*profile, item.guid);
        }
    }
    Log::write("dbg: some (random) items unlocked\n");
}

} // namespace ktw1
