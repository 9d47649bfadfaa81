// The save data: its fourteen tables against config_ref.py, the texts of the application's profile writer and of
// the whole record byte for byte with round trips through .tc and the tools' TCB3 writer, the loads and their
// capacities, the reset of every slot, the arrays, paths, bindings and accessors, and the dumps.
#include "Core/io/io_MemStream.h"
#include "Game/Config/kt_RecordClasses.h"
#include "Game/Config/kt_SaveData.h"

#include "ConfigTestSupport.h"
#include "GameConfigSupport.h"

#include <algorithm>
#include <memory>

namespace {

using ktw1::ktw1_SaveData;
using SD = ktw1_SaveData;

// The save data of the reference texts' profiles, as the application fills its record.
void fill_ann(SD::Profile& p) {
    p.is_used = 1;
    p.name.assign(u"Ann");
    p.gold.collected = 10;
    p.gold.available = 25;
    p.star.collected = 2;
    p.star.available = 9;
    p.level_group_info.set_count(2);
    p.level_group_info[0].uid = 3;
    p.level_group_info[1].uid = 4;
    p.character.agility_level = 2;
    p.character.unlocked_item.set_count(1);
    p.character.unlocked_item[0].guid = 7;
    p.character.equipped_item.set_count(1);
    p.character.equipped_item[0].guid = 7;
}

void set_result(SD::LevelInfo& l, std::initializer_list<i32> v) {
    const i32* x = v.begin();
    l = SD::LevelInfo{x[0], x[1], x[2], x[3], x[4], x[5]};
}

void set_items(auto& list, std::initializer_list<i32> guids) {
    list.set_count(u32(guids.size()));
    u32 i = 0;
    for (i32 g : guids)
        list[i++].guid = g;
}

void fill_ann_levels(SD::Profile& p) {
    fill_ann(p);
    p.level_info.set_count(3);
    set_result(p.level_info[0], {12, 40, 35, 3, 2, 1});
    set_result(p.level_info[1], {13, 25, 0, 3, 0, 0});
    set_result(p.level_info[2], {14, 10, 10, 1, 1, 2});
}

void fill_full(SD::Profile& p) {
    p.is_used = 1;
    p.name.assign(u"Анна Петровна");
    p.cur_level_group = 1000;
    p.cur_adventure_level_uid = 1010;
    p.cur_difficulty = 2;
    p.gold = SD::Gold{{120, 300}};
    p.star = SD::Star{{5, 12}};
    p.level_group_info.set_count(1);
    p.level_group_info[0].uid = 1000;
    p.level_info.set_count(3);
    set_result(p.level_info[0], {1010, 50, 45, 3, 3, 1});
    set_result(p.level_info[1], {1020, 60, 12, 3, 1, 3});
    set_result(p.level_info[2], {1030, 0, 0, 0, 0, 0});
    p.character.subcls.assign("CinderGirl");
    p.character.strength_level = 3;
    p.character.vitality_level = 2;
    p.character.agility_level = 4;
    set_items(p.character.unlocked_item, {101, 102, 103});
    set_items(p.character.purchased_item, {102});
    set_items(p.character.equipped_item, {102, 103});
    p.settings.language.assign("EN");
    p.settings.display = SD::Display{1920, 1080, 1};
    p.settings.audio = SD::Audio{0.2f, 1.0f};
    p.settings.input = SD::Input{0.75f, 0.125f};
}

struct SaveDataTest : config_test::ConfigTest {
    // A reset record on the heap (the record is one block of some 35 KB).
    std::unique_ptr<SD> reset_data() {
        auto data = std::make_unique<SD>();
        data->reset();
        return data;
    }
    static std::string text_of(const GrowOutMemStream& out) {
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
    std::string profiles_text(const SD& data) {
        GrowOutMemStream out;
        EXPECT_TRUE(data.write_profiles(&out));
        return text_of(out);
    }
    // The member lines of a record through its table: a comparison of every member by value.
    static std::string lines_of(const AttributeTable& table, const void* record) {
        GrowOutMemStream out;
        table.write_text(const_cast<void*>(record), 0, &out);
        return text_of(out);
    }
    // The profile blocks inside the application's head and tail, as the save-data file holds them.
    static std::string save_file_text(const std::string& profiles) {
        return "ktw1_SaveData\n{\n    cur_profile_i:n = 0\n\n" + profiles + "}\n";
    }
    // The application's read of a save-data text, from its .tc tree or from the TCB3 file the tools' writer makes
    // of that tree, into a reset record.
    std::unique_ptr<SD> read_back(const std::string& text, bool binary) {
        std::unique_ptr<DataTree> tree = test::parse(binary ? config_test::compiled(text) : text);
        std::unique_ptr<SD> data = reset_data();
        EXPECT_TRUE(data->load_profiles(tree->get_node("/ktw1_SaveData")));
        return data;
    }
    // A save-data node with the profile blocks given.
    std::unique_ptr<SD> load(const std::string& profile_blocks, std::unique_ptr<SD> data = nullptr) {
        if (!data)
            data = reset_data();
        std::unique_ptr<DataTree> tree = test::parse("ktw1_SaveData {\n" + profile_blocks + "}\n");
        EXPECT_TRUE(data->load_profiles(tree->get_node("/ktw1_SaveData")));
        return data;
    }
    static std::string repeat(u32 n, const std::function<std::string(u32)>& block) {
        std::string out;
        for (u32 i = 0; i < n; ++i)
            out += block(i);
        return out;
    }
};

// ---- schema ----

std::vector<const AttributeTable*> save_data_tables() {
    return {&SD::attribute_table(),
            &SD::Profile::attribute_table(),
            &SD::Gold::attribute_table(),
            &SD::Star::attribute_table(),
            &SD::LevelGroupInfo::attribute_table(),
            &SD::LevelInfo::attribute_table(),
            &SD::Character::attribute_table(),
            &SD::UnlockedItem::attribute_table(),
            &SD::PurchasedItem::attribute_table(),
            &SD::EquippedItem::attribute_table(),
            &SD::Settings::attribute_table(),
            &SD::Display::attribute_table(),
            &SD::Audio::attribute_table(),
            &SD::Input::attribute_table()};
}

TEST_F(SaveDataTest, TheFourteenTablesAreTheDocumentedSchema) {
    config_test::expect_schema("savedata", save_data_tables());
    auto data = reset_data();
    data->profile.set_count(1);
    Serializable s(data.get(), &SD::attribute_table());
    std::unique_ptr<AttributeAccessor> profile(s.create_accessor("profile", 0));
    ASSERT_NE(profile, nullptr);
    Serializable character(&data->profile[0].character, &SD::Character::attribute_table());
    Serializable gold(&data->profile[0].gold, &SD::Gold::attribute_table());
    EXPECT_EQ(s.element_capacity("profile"), 8u);
    EXPECT_EQ(profile->element_capacity("level_group_info"), 16u);
    EXPECT_EQ(profile->element_capacity("level_info"), 128u);
    EXPECT_EQ(profile->element_capacity("gold"), 1u);
    EXPECT_EQ(profile->element_count("settings"), 1u);
    EXPECT_EQ(profile->element_count("name"), 0u);
    EXPECT_EQ(character.element_capacity("unlocked_item"), 32u);
    EXPECT_EQ(character.element_capacity("purchased_item"), 32u);
    EXPECT_EQ(character.element_capacity("equipped_item"), 8u);
    EXPECT_EQ(character.element_capacity("subcls"), 0u);
    for (const char* name : {"collected", "available", "gold", "profile", ""})
        EXPECT_EQ(gold.element_capacity(name), 0u) << name;
}

// ---- texts ----

TEST_F(SaveDataTest, TheTextsAreThePythonOnesAndReadBackTheSame) {
    // The whole record with one profile in use, as its interface writes the file.
    auto data = reset_data();
    data->profile.set_count(1);
    data->profile[0].is_used = 1;
    Serializable s(data.get(), &SD::attribute_table());
    EXPECT_EQ(written(s), config_test::ref_text("savedata-one-profile"));

    // The application's profile writer, and its read of what it wrote.
    const std::pair<const char*, void (*)(SD::Profile&)> profiles[] = {
        {"profile-ann", &fill_ann}, {"profile-ann-levels", &fill_ann_levels}, {"profile-full", &fill_full}};
    for (const auto& [name, fill] : profiles) {
        SCOPED_TRACE(name);
        data = reset_data();
        data->profile.set_count(1);
        fill(data->profile[0]);
        const std::string text = profiles_text(*data);
        EXPECT_EQ(text, config_test::ref_text(name));
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            std::unique_ptr<SD> back = read_back(save_file_text(text), binary);
            EXPECT_EQ(profiles_text(*back), text);
            EXPECT_EQ(lines_of(SD::Profile::attribute_table(), &back->profile[0]),
                      lines_of(SD::Profile::attribute_table(), &data->profile[0]));
        }
    }
    // The whole file through the interface, with two profiles.
    data = reset_data();
    data->cur_profile_i = 1;
    data->profile.set_count(2);
    fill_ann(data->profile[0]);
    fill_full(data->profile[1]);
    Serializable two(data.get(), &SD::attribute_table());
    const std::string file_text = written(two);
    EXPECT_EQ(file_text, "ktw1_SaveData\n{\n    cur_profile_i:n = 1\n\n" + profiles_text(*data) + "}\n");
    auto back = reset_data();
    Serializable b(back.get(), &SD::attribute_table());
    ASSERT_TRUE(b.load_file(file("save.tc", file_text).c_str()));
    EXPECT_EQ(written(b), file_text);
}

// ---- loads ----

TEST_F(SaveDataTest, LoadsKeepTheCapacitiesAndStartEachElementFromItsDefaults) {
    // Surplus blocks are dropped silently, the first ones kept in document order.
    auto data = load(repeat(9, [](u32 i) { return "profile { name = [[p" + std::to_string(i) + "]] }\n"; }));
    EXPECT_TRUE(complaints().empty());
    ASSERT_EQ(data->profile.count(), 8u);
    EXPECT_EQ(std::u16string(data->profile[7].name.text()), u"p7");

    const std::string many =
        "profile {\n" + repeat(130, [](u32 i) { return "level_info { uid = " + std::to_string(i) + " }\n"; }) +
        "character {\n" + repeat(40, [](u32 i) { return "unlocked_item { guid = " + std::to_string(i) + " }\n"; }) +
        repeat(10, [](u32 i) { return "equipped_item { guid = " + std::to_string(i) + " }\n"; }) + "}\n}\n";
    data = load(many);
    EXPECT_TRUE(complaints().empty());
    SD::Profile& p = data->profile[0];
    ASSERT_EQ(p.level_info.count(), 128u);
    EXPECT_EQ(p.level_info[127].uid, 127);
    ASSERT_EQ(p.character.unlocked_item.count(), 32u);
    EXPECT_EQ(p.character.unlocked_item[31].guid, 31);
    ASSERT_EQ(p.character.equipped_item.count(), 8u);
    EXPECT_EQ(p.character.purchased_item.count(), 0u);

    // Every loaded element starts from its defaults: a guid-less item is 0 over a slot that held 5, and a profile
    // without gold or settings blocks has their defaults over a slot that held others.
    data = reset_data();
    SD::Profile& slot = data->profile.data()[0];
    slot.character.unlocked_item.data()[0].guid = 5;
    slot.gold.collected = 9;
    slot.settings.language.assign("EN");
    slot.settings.display.height = 111;
    data = load("profile { character { unlocked_item { } } settings { display { width = 800 } } }\n"
                "profile { is_used = true }\n",
                std::move(data));
    ASSERT_EQ(data->profile.count(), 2u);
    EXPECT_EQ(data->profile[0].character.unlocked_item[0].guid, 0);
    EXPECT_EQ(data->profile[0].gold.collected, 0);
    EXPECT_STREQ(data->profile[0].settings.language.text(), "RU");
    EXPECT_EQ(data->profile[0].settings.display.width, 800);
    EXPECT_EQ(data->profile[0].settings.display.height, 720);
    auto defaults = reset_data();
    defaults->profile.set_count(2);
    defaults->profile[1].is_used = 1;
    EXPECT_EQ(lines_of(SD::Profile::attribute_table(), &data->profile[1]),
              lines_of(SD::Profile::attribute_table(), &defaults->profile[1]));

    // A settings record loaded by itself keeps what a display block leaves out.
    SD::Settings settings{};
    SD::Settings::attribute_table().set_defaults(&settings);
    settings.display.height = 111;
    Serializable ss(&settings, &SD::Settings::attribute_table());
    ASSERT_TRUE(ss.load_file(file("settings.tc", "settings { display { width = 800 } }\n").c_str()));
    EXPECT_EQ(settings.display.width, 800);
    EXPECT_EQ(settings.display.height, 111);
    EXPECT_STREQ(settings.language.text(), "RU");

    // A name of 130 UTF-16 units keeps its first 124; one of 124 keeps them all.
    data = load("profile { name = [[" + std::string(130, 'n') + "]] }\n");
    EXPECT_EQ(data->profile[0].name.length(), 124u);
    data = load("profile { name = [[" + std::string(123, 'n') + "e]] }\n");
    EXPECT_EQ(data->profile[0].name.length(), 124u);
    EXPECT_EQ(data->profile[0].name.text()[123], u'e');
}

// ---- reset ----

TEST_F(SaveDataTest, ResetGivesEverySlotItsDefaults) {
    auto data = load(repeat(3, [](u32) { return "profile { is_used = true name = [[x]] cur_difficulty = 3 }\n"; }));
    data->cur_profile_i = 2;
    data->profile[0].level_info.set_count(4);
    data->profile[0].level_info[3].best_rank = 7;
    data->reset();
    EXPECT_EQ(data->cur_profile_i, 0);
    EXPECT_EQ(data->profile.count(), 0u);

    // Raised counts show defaults: a profile slot equals one its table's defaults give, every list slot zeros.
    data->profile.set_count(8);
    SD::Profile fresh{};
    SD::Profile::attribute_table().set_defaults(&fresh);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(lines_of(SD::Profile::attribute_table(), &data->profile[i]),
                  lines_of(SD::Profile::attribute_table(), &fresh))
            << i;
    SD::Profile& last = data->profile[7];
    last.level_info.set_count(128);
    for (const SD::LevelInfo& l : last.level_info)
        EXPECT_EQ(lines_of(SD::LevelInfo::attribute_table(), &l),
                  lines_of(SD::LevelInfo::attribute_table(), &data->profile[0].level_info.data()[0]));
    EXPECT_EQ(data->profile[0].level_info.data()[3].best_rank, 0);
    last.character.equipped_item.set_count(8);
    for (const SD::EquippedItem& e : last.character.equipped_item)
        EXPECT_EQ(e.guid, 0);
    asserts.clear();
    last.character.equipped_item.set_count(9);
    EXPECT_TRUE(asserts.fired("count <= MaxSize"));
    EXPECT_EQ(last.character.equipped_item.count(), 8u);

    // A factory's record and its profiles hold zeros until reset.
    ktw1::register_record_classes();
    Serializable* made = Serializable::create_object("ktw1_SaveData");
    ASSERT_NE(made, nullptr);
    SD& zeros = *static_cast<SD*>(made->object());
    EXPECT_EQ(zeros.profile.count(), 0u);
    const SD::Profile& z = zeros.profile.data()[5];
    EXPECT_EQ(z.cur_difficulty, 0);
    EXPECT_EQ(z.cur_adventure_level_uid, 0);
    EXPECT_STREQ(z.character.subcls.text(), "");
    EXPECT_EQ(z.character.strength_level, 0);
    EXPECT_STREQ(z.settings.language.text(), "");
    EXPECT_EQ(z.settings.display.width, 0);
    EXPECT_EQ(z.settings.audio.music_volume, 0.0f);
    EXPECT_EQ(z.name.length(), 0u);
    zeros.reset();
    EXPECT_EQ(zeros.profile.data()[5].settings.display.width, 1280);
    Serializable::release(&zeros);
    MemoryManager::free(&zeros);
    Serializable* character = Serializable::create_object("character");
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->table(), &SD::Character::attribute_table()) << "the save data's character";
    void* record = character->object();
    Serializable::release(record);
    MemoryManager::free(record);
}

// ---- arrays ----

TEST_F(SaveDataTest, ArraysInsertWithoutResettingAndHoldTheirCapacities) {
    auto data = reset_data();
    data->profile.set_count(2);
    Serializable s(data.get(), &SD::attribute_table());
    std::unique_ptr<AttributeAccessor> profile(s.create_accessor("profile", 0));
    ASSERT_NE(profile, nullptr);
    std::unique_ptr<AttributeAccessor> character(profile->create_accessor("character", 3));
    ASSERT_NE(character, nullptr) << "the index is ignored for an embedded record";
    SD::Character& c = data->profile[0].character;
    set_items(c.unlocked_item, {5, 7});
    EXPECT_TRUE(character->insert_element("unlocked_item", 0));
    ASSERT_EQ(c.unlocked_item.count(), 3u);
    EXPECT_EQ(c.unlocked_item[0].guid, 5);
    EXPECT_EQ(c.unlocked_item[1].guid, 5);
    EXPECT_EQ(c.unlocked_item[2].guid, 7);
    EXPECT_TRUE(character->remove_element("unlocked_item", 0));
    EXPECT_EQ(c.unlocked_item[0].guid, 5);
    EXPECT_EQ(c.unlocked_item[1].guid, 7);
    EXPECT_FALSE(character->remove_element("unlocked_item", 2));

    // Profiles: an insertion at the count appends the slot's old content; past it, or at the count for a removal,
    // nothing.
    data->profile.data()[2].name.assign(u"old");
    EXPECT_FALSE(s.insert_element("profile", 3));
    EXPECT_FALSE(s.remove_element("profile", 2));
    EXPECT_TRUE(s.insert_element("profile", 2));
    ASSERT_EQ(data->profile.count(), 3u);
    EXPECT_EQ(std::u16string(data->profile[2].name.text()), u"old");
    data->profile.set_count(8);
    for (u32 i = 0; i <= 8; ++i)
        EXPECT_FALSE(s.insert_element("profile", i)) << i;
    EXPECT_EQ(data->profile.count(), 8u);

    // Level results: 127 of 127 appends the stored 128th, then the list is full.
    SD::Profile& p = data->profile[0];
    p.level_info.set_count(127);
    p.level_info.data()[127].uid = 4242;
    EXPECT_TRUE(profile->insert_element("level_info", 127));
    EXPECT_EQ(p.level_info[127].uid, 4242);
    EXPECT_FALSE(profile->insert_element("level_info", 128));
    EXPECT_FALSE(profile->insert_element("level_info", 0));
    EXPECT_EQ(p.level_info.count(), 128u);
    EXPECT_TRUE(profile->clear_array("level_info"));
    EXPECT_EQ(p.level_info.count(), 0u);
    EXPECT_FALSE(profile->clear_array("gold"));
}

// ---- paths, bindings, accessors ----

TEST_F(SaveDataTest, PathsReachEveryLevelAndBoundPathsRefuseTheirSetters) {
    auto data = reset_data();
    data->profile.set_count(1);
    SD::Profile& p = data->profile[0];
    p.level_info.set_count(6);
    p.level_info[5].collected_gold = 33;
    set_items(p.character.unlocked_item, {1, 2, 3, 4});
    Serializable s(data.get(), &SD::attribute_table());
    EXPECT_EQ(s.get_int("profile[0].level_info[5].collected_gold"), 33);
    EXPECT_TRUE(s.set_int("profile[0].level_info[5].collected_gold", 34));
    EXPECT_EQ(p.level_info[5].collected_gold, 34);
    EXPECT_EQ(s.get_int("profile.cur_difficulty"), 1) << "no index: element 0";
    EXPECT_TRUE(s.set_int("profile[0].gold.collected", 5));
    EXPECT_EQ(p.gold.collected, 5);
    EXPECT_EQ(s.get_float("profile.settings.audio.music_volume"), 0.2f);
    EXPECT_STREQ(s.get_name("profile[0].name").text(), "<dummy>") << "a wide string, not a name";

    // With one profile in use the second is absent.
    EXPECT_FALSE(s.has_int("profile[1].gold.collected"));
    EXPECT_EQ(s.get_int("profile[1].gold.collected"), 0);
    EXPECT_FALSE(s.set_int("profile[1].gold.collected", 9));
    EXPECT_EQ(data->profile.data()[1].gold.collected, 0);

    Serializable ps(&p, &SD::Profile::attribute_table());
    EXPECT_EQ(ps.get_int("character.unlocked_item[3].guid"), 4);
    EXPECT_TRUE(ps.set_float("settings.input.mouse_sensitivity", 0.25f));
    EXPECT_EQ(p.settings.input.mouse_sensitivity, 0.25f);
    EXPECT_TRUE(ps.has_string("settings.language"));
    EXPECT_FALSE(ps.has_int("character.unlocked_item[4].guid")) << "past the count";

    // A bound path holds the evaluated value truncated and refuses the holder's int setter; bool setters and the
    // setters through other paths still write.
    EXPECT_TRUE(s.bind("profile[0].cur_difficulty", "$(eval 2.9)"));
    EXPECT_EQ(p.cur_difficulty, 2);
    EXPECT_TRUE(s.is_bound("profile[0].cur_difficulty"));
    EXPECT_FALSE(s.set_int("profile[0].cur_difficulty", 4));
    EXPECT_EQ(p.cur_difficulty, 2);
    EXPECT_TRUE(s.set_int("profile.cur_difficulty", 4)) << "bindings are keyed by the path text";
    EXPECT_EQ(p.cur_difficulty, 4);
    EXPECT_TRUE(s.bind("profile[0].is_used", "true"));
    EXPECT_TRUE(s.set_bool("profile[0].is_used", true));
    EXPECT_EQ(p.is_used, 1);

    // Accessors take one member name, never a path.
    std::unique_ptr<AttributeAccessor> profile(s.create_accessor("profile", 0));
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->has_int("gold.collected"));
    std::unique_ptr<AttributeAccessor> gold(profile->create_accessor("gold", 7));
    ASSERT_NE(gold, nullptr);
    EXPECT_TRUE(gold->has_int("collected"));
    EXPECT_EQ(gold->get_int("collected"), 5);
    EXPECT_EQ(profile->create_accessor("is_used", 0), nullptr);
    std::unique_ptr<AttributeAccessor> level(profile->create_accessor("level_info", 5));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->get_int("collected_gold"), 34);
    EXPECT_FALSE(profile->reset_to_default("gold"));
    EXPECT_EQ(p.gold.collected, 0);

    // Sixteen macros at most: a seventeenth is refused and reported.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_TRUE(s.add_macro(("M" + std::to_string(i)).c_str(), "1"));
    asserts.clear();
    EXPECT_FALSE(s.add_macro("M16", "1"));
    EXPECT_EQ(asserts.count(), 1u);
}

// ---- the interfaces the application makes of a profile and of a level result ----

TEST_F(SaveDataTest, ALevelResultsInterfaceWritesTheDocumentedFileAndLoadsNumbersTruncated) {
    auto data = reset_data();
    data->profile.set_count(1);
    SD::Profile& p = data->profile[0];
    p.level_info.set_count(1);
    SD::LevelInfo& l = p.level_info[0];
    Serializable* s = Serializable::get_or_create(&l, &SD::LevelInfo::attribute_table());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Serializable::get_or_create(&l, &SD::LevelInfo::attribute_table()), s) << "one per record";
    s->set_defaults();
    set_result(l, {7, 120, 95, 3, 2, 1});
    EXPECT_EQ(written(*s), config_test::ref_text("level_info-example"));

    Array<AttributeInfo> info;
    info.resize(9);
    ASSERT_EQ(s->list_attributes(info), 6u);
    ASSERT_EQ(info.count(), 6u);
    EXPECT_STREQ(info[0].name, "uid");
    EXPECT_STREQ(info[5].name, "best_rank");

    // Numbers load truncated toward zero.
    for (const auto& [text, uid] : {std::pair<const char*, i32>{"7.9", 7}, {"-7.9", -7}}) {
        std::unique_ptr<DataTree> tree = test::parse(std::string("level_info { uid = ") + text + " }\n");
        ASSERT_TRUE(s->load(tree->get_node("/level_info")));
        EXPECT_EQ(l.uid, uid) << text;
    }
    EXPECT_FALSE(s->load(nullptr));

    // A file whose top block has another name is refused on the record type's channel.
    const std::string path = file("level.tc", "level_inf { uid = 3 }\n");
    log.clear();
    EXPECT_FALSE(s->load_file(path.c_str()));
    EXPECT_EQ(lines("warning", "level_info"),
              std::vector<std::string>{"there's no root-node named \"level_info\" in \"" + path + "\"\n"});
    EXPECT_EQ(l.uid, -7);
}

TEST_F(SaveDataTest, AProfilesInterfaceResetsWritesAndAddressesItsMembersByPath) {
    auto data = reset_data();
    data->profile.set_count(1);
    SD::Profile& p = data->profile[0];
    fill_ann(p);
    Serializable* s = Serializable::get_or_create(&p, &SD::Profile::attribute_table());
    ASSERT_NE(s, nullptr);
    s->set_defaults();
    EXPECT_EQ(p.cur_adventure_level_uid, -1);
    EXPECT_EQ(p.cur_difficulty, 1);
    EXPECT_EQ(p.level_group_info.count(), 0u);
    // Both empty level lists leave their empty line: three between star and character.
    EXPECT_EQ(written(*s), config_test::ref_text("savedata.profile-defaults"));

    // A tree round trip reproduces the profile, with the bound texts as the attributes' sources.
    fill_full(p);
    EXPECT_TRUE(s->add_macro("cls", "Knight"));
    EXPECT_TRUE(s->bind("character.subcls", "$(cls)"));
    EXPECT_STREQ(p.character.subcls.text(), "Knight");
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(u32(tree.root()), "profile");
    ASSERT_GE(node, 0);
    ASSERT_TRUE(s->save(tree.node(u32(node)), &tree));
    const DataTree::Attribute* subcls = tree.find_attribute("/profile/character/subcls");
    ASSERT_NE(subcls, nullptr);
    EXPECT_STREQ(subcls->source_text(), "$(cls)");
    DataTree other;
    EXPECT_FALSE(s->save(tree.node(u32(node)), &other)) << "a node of another tree";
    auto back = reset_data();
    back->profile.set_count(1);
    Serializable b(&back->profile[0], &SD::Profile::attribute_table());
    ASSERT_TRUE(b.load(tree.node(u32(node))));
    EXPECT_EQ(written(b), written(*s));

    // Paths as the profile's interface splits and resolves them.
    p.gold.collected = 10;
    p.level_info.set_count(3);
    for (u32 i = 0; i < 3; ++i)
        p.level_info[i].best_rank = i32(11 + i);
    struct PathCase {
        const char* path;
        i32 value;
        bool has;
    };
    const PathCase cases[] = {{" gold..collected.", 10, true},
                              {".gold.collected", 10, true},
                              {"gold .collected", 0, false},
                              {"gold[5].collected", 10, true},
                              {"level_info[2].best_rank", 13, true},
                              {"level_info.best_rank", 11, true},
                              {"level_info[].best_rank", 11, true},
                              {"level_info[3].best_rank", 0, false},
                              {"cur_difficulty[3]", 2, true},
                              {"cur_difficulty.x", 0, false},
                              {"cur", 0, false},
                              {"cur[0]", 0, false},
                              {"", 0, false}};
    for (const PathCase& c : cases) {
        EXPECT_EQ(s->get_int(c.path), c.value) << "\"" << c.path << "\"";
        EXPECT_EQ(s->has_int(c.path), c.has) << "\"" << c.path << "\"";
    }
    EXPECT_TRUE(s->has_attribute("level_info"));
    EXPECT_FALSE(s->has_attribute("level_info[0]"));
    EXPECT_FALSE(s->has_float("cur_difficulty"));
    EXPECT_FALSE(s->set_float("cur_difficulty", 3.0f));
    EXPECT_EQ(s->element_count("gold"), 1u);
    EXPECT_EQ(s->element_count("level_info"), 3u);
    EXPECT_EQ(s->element_count("cur_difficulty"), 0u);
    EXPECT_EQ(s->element_capacity("level_info"), 128u);
    EXPECT_EQ(s->element_capacity("level_group_info"), 16u);

    // Resets: a member inside an element, a plain member, the whole array; false each time.
    EXPECT_FALSE(s->reset_to_default("level_info[1].best_rank"));
    EXPECT_EQ(p.level_info[1].best_rank, 0);
    EXPECT_FALSE(s->reset_to_default("cur_arena_level_uid"));
    EXPECT_EQ(p.cur_arena_level_uid, -1);
    EXPECT_FALSE(s->reset_to_default("level_info[1]")) << "a whole name, never a bracket";
    EXPECT_EQ(p.level_info.count(), 3u);
    EXPECT_FALSE(s->reset_to_default("level_info"));
    EXPECT_EQ(p.level_info.count(), 0u);
    EXPECT_FALSE(s->has_int("level_info[99].best_rank")) << "no element past the count";
    EXPECT_FALSE(s->clear_array("gold"));
    p.level_info.set_count(2);
    EXPECT_TRUE(s->clear_array("level_info[7]"));
    EXPECT_EQ(p.level_info.count(), 0u);
}

// ---- small records and dumps ----

TEST_F(SaveDataTest, ADisplayFileIsSixLinesAndTheDumpNamesEachProfile) {
    SD::Display display{};
    Serializable ds(&display, &SD::Display::attribute_table());
    ds.set_defaults();
    const std::string text = written(ds);
    EXPECT_EQ(text, config_test::ref_text("savedata.display-defaults"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    SD::Display zeros{};
    Serializable zs(&zeros, &SD::Display::attribute_table());
    const std::string path = file("display.tc", text);
    ASSERT_TRUE(zs.load_file(path.c_str()));
    EXPECT_EQ(zeros.width, 1280);
    EXPECT_EQ(zeros.height, 720);

    const std::string other = file("other.tc", "screen { width = 5 }\n");
    log.clear();
    EXPECT_FALSE(zs.load_file(other.c_str()));
    EXPECT_EQ(lines("warning", "display"),
              std::vector<std::string>{"there's no root-node named \"display\" in \"" + other + "\"\n"});
    EXPECT_EQ(zeros.width, 1280);

    auto data = reset_data();
    data->profile.set_count(1);
    Serializable s(data.get(), &SD::attribute_table());
    log.clear();
    s.print();
    const std::vector<std::string> dump = lines("raw");
    for (const char* line : {"cur_profile_i = 0\n", "profile (1) :\n", "  profile[0] :\n", "    gold :\n",
                             "    level_info (0) :\n", "      subcls = \"CinderBoy\"\n"})
        EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << line;
}

} // namespace
