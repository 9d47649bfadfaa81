// The save data's fourteen attribute tables, their reset and the application's read and write of the profiles.
#include "Game/Config/kt_SaveData.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

using S = ktw1_SaveData;

// The array member's type, for the handler's element layout.
#define KT_ARRAY_OF(Record, member) static_cast<decltype(Record::member)*>(nullptr)

// The tables in their order (exit destroys them the other way round, "input" first); each owner is built before
// the records it embeds, whose keys its handlers ask for at each use.
struct Tables {
    AttributeTable save_data{"ktw1_SaveData", "ktw1_SaveData", &create_reflected_object<S>};
    AttributeTable profile{"profile", "profile", &create_reflected_object<S::Profile>};
    AttributeTable gold{"gold", "gold", &create_reflected_object<S::Gold>};
    AttributeTable star{"star", "star", &create_reflected_object<S::Star>};
    AttributeTable level_group_info{"level_group_info", "level_group_info",
                                    &create_reflected_object<S::LevelGroupInfo>};
    AttributeTable level_info{"level_info", "level_info", &create_reflected_object<S::LevelInfo>};
    AttributeTable character{"character", "character", &create_reflected_object<S::Character>};
    AttributeTable unlocked_item{"unlocked_item", "unlocked_item", &create_reflected_object<S::UnlockedItem>};
    AttributeTable purchased_item{"purchased_item", "purchased_item", &create_reflected_object<S::PurchasedItem>};
    AttributeTable equipped_item{"equipped_item", "equipped_item", &create_reflected_object<S::EquippedItem>};
    AttributeTable settings{"settings", "settings", &create_reflected_object<S::Settings>};
    AttributeTable display{"display", "display", &create_reflected_object<S::Display>};
    AttributeTable audio{"audio", "audio", &create_reflected_object<S::Audio>};
    AttributeTable input{"input", "input", &create_reflected_object<S::Input>};

    static void add_counter(AttributeTable& t) {
        t.add_int("collected", offsetof(S::Counter, collected), 0);
        t.add_int("available", offsetof(S::Counter, available), 0);
        t.finish();
    }
    static void add_item(AttributeTable& t) {
        t.add_int("guid", offsetof(S::Item, guid), 0);
        t.finish();
    }

    Tables() {
        save_data.add_int("cur_profile_i", offsetof(S, cur_profile_i), 0);
        save_data.add_struct_array(offsetof(S, profile), KT_ARRAY_OF(S, profile), &profile);
        save_data.finish();

        using P = S::Profile;
        profile.add_bool("is_used", offsetof(P, is_used), 0);
        profile.add_wstring("name", offsetof(P, name), u"");
        profile.add_int("cur_level_group", offsetof(P, cur_level_group), 0);
        profile.add_int("cur_adventure_level_uid", offsetof(P, cur_adventure_level_uid), -1);
        profile.add_int("cur_arena_level_uid", offsetof(P, cur_arena_level_uid), -1);
        profile.add_int("cur_difficulty", offsetof(P, cur_difficulty), 1);
        profile.add_struct(offsetof(P, gold), &gold);
        profile.add_struct(offsetof(P, star), &star);
        profile.add_struct_array(offsetof(P, level_group_info), KT_ARRAY_OF(P, level_group_info), &level_group_info);
        profile.add_struct_array(offsetof(P, level_info), KT_ARRAY_OF(P, level_info), &level_info);
        profile.add_struct(offsetof(P, character), &character);
        profile.add_struct(offsetof(P, settings), &settings);
        profile.finish();

        add_counter(gold);
        add_counter(star);

        level_group_info.add_int("uid", offsetof(S::LevelGroupInfo, uid), 0);
        level_group_info.finish();

        using L = S::LevelInfo;
        level_info.add_int("uid", offsetof(L, uid), 0);
        level_info.add_int("available_gold", offsetof(L, available_gold), 0);
        level_info.add_int("collected_gold", offsetof(L, collected_gold), 0);
        level_info.add_int("available_stars", offsetof(L, available_stars), 0);
        level_info.add_int("collected_stars", offsetof(L, collected_stars), 0);
        level_info.add_int("best_rank", offsetof(L, best_rank), 0);
        level_info.finish();

        using C = S::Character;
        character.add_string("subcls", offsetof(C, subcls), "CinderBoy");
        character.add_int("strength_level", offsetof(C, strength_level), 1);
        character.add_int("vitality_level", offsetof(C, vitality_level), 1);
        character.add_int("agility_level", offsetof(C, agility_level), 1);
        character.add_struct_array(offsetof(C, unlocked_item), KT_ARRAY_OF(C, unlocked_item), &unlocked_item);
        character.add_struct_array(offsetof(C, purchased_item), KT_ARRAY_OF(C, purchased_item), &purchased_item);
        character.add_struct_array(offsetof(C, equipped_item), KT_ARRAY_OF(C, equipped_item), &equipped_item);
        character.finish();

        add_item(unlocked_item);
        add_item(purchased_item);
        add_item(equipped_item);

        settings.add_string("language", offsetof(S::Settings, language), "RU");
        settings.add_struct(offsetof(S::Settings, display), &display);
        settings.add_struct(offsetof(S::Settings, audio), &audio);
        settings.add_struct(offsetof(S::Settings, input), &input);
        settings.finish();

        display.add_int("width", offsetof(S::Display, width), 1280);
        display.add_int("height", offsetof(S::Display, height), 720);
        display.add_int("mode", offsetof(S::Display, mode), 0);
        display.finish();

        audio.add_float("sfx_volume", offsetof(S::Audio, sfx_volume), 0.5f);
        audio.add_float("music_volume", offsetof(S::Audio, music_volume), 0.2f);
        audio.finish();

        input.add_float("mouse_sensitivity", offsetof(S::Input, mouse_sensitivity), 0.5f);
        input.add_float("gamepad_dead_zone", offsetof(S::Input, gamepad_dead_zone), 0.3f);
        input.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

#undef KT_ARRAY_OF

// The handler of the profile array.
const StructArrayHandler* profiles() {
    const AttributeRecord* r = tables().save_data.find(attrStructArray, "profile");
    return r ? r->array : nullptr;
}

} // namespace

const AttributeTable& ktw1_SaveData::attribute_table() {
    return tables().save_data;
}
const AttributeTable& ktw1_SaveData::Profile::attribute_table() {
    return tables().profile;
}
const AttributeTable& ktw1_SaveData::Gold::attribute_table() {
    return tables().gold;
}
const AttributeTable& ktw1_SaveData::Star::attribute_table() {
    return tables().star;
}
const AttributeTable& ktw1_SaveData::LevelGroupInfo::attribute_table() {
    return tables().level_group_info;
}
const AttributeTable& ktw1_SaveData::LevelInfo::attribute_table() {
    return tables().level_info;
}
const AttributeTable& ktw1_SaveData::Character::attribute_table() {
    return tables().character;
}
const AttributeTable& ktw1_SaveData::UnlockedItem::attribute_table() {
    return tables().unlocked_item;
}
const AttributeTable& ktw1_SaveData::PurchasedItem::attribute_table() {
    return tables().purchased_item;
}
const AttributeTable& ktw1_SaveData::EquippedItem::attribute_table() {
    return tables().equipped_item;
}
const AttributeTable& ktw1_SaveData::Settings::attribute_table() {
    return tables().settings;
}
const AttributeTable& ktw1_SaveData::Display::attribute_table() {
    return tables().display;
}
const AttributeTable& ktw1_SaveData::Audio::attribute_table() {
    return tables().audio;
}
const AttributeTable& ktw1_SaveData::Input::attribute_table() {
    return tables().input;
}

void ktw1_SaveData::reset() {
    set_defaults_in_every_slot(tables().save_data, this);
}

bool ktw1_SaveData::load_profiles(const DataTree::Node* node) {
    const StructArrayHandler* handler = profiles();
    return node && handler && handler->load(node, this);
}

bool ktw1_SaveData::write_profiles(OutStream* stream) const {
    const StructArrayHandler* handler = profiles();
    return stream && handler && handler->write_text(const_cast<ktw1_SaveData*>(this), 1, stream);
}

} // namespace ktw1
