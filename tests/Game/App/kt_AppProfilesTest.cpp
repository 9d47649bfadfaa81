// Profiles, progress, the item database and the developer unlock commands against profile_ref.py, which models
// the operations on the test's level groups and item packs and writes the save file each sequence leaves (through
// savedata_ref.py's writer) and the raw lines it logs; the level-group answers, the display settings applied to
// the window and the device, and the input-device text variants.
#include "Core/app/Localization.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Driver/video/video_SystemDX9.h"
#include "Game/App/kt_App.h"
#include "Game/Config/kt_CharItemDB.h"
#include "Game/GameHarness.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace CharItemDB = ktw1::CharItemDB;
using ktw1::ItemInfo;
using ktw1::Kitewing01App;
using Profile = ktw1::ktw1_SaveData::Profile;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start + 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

class ProfilesTest : public test::GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        ASSERT_EQ(system(("/usr/bin/python3 '" TARVOS_PROFILE_REF "' '" + work_dir() + "'").c_str()), 0);
    }
    void TearDown() override {
        CharItemDB::clear();
        GameHarness::TearDown();
    }
    // The application over the test's groups and packs with a fresh first profile "Tester" (language "EN").
    void prepare(Kitewing01App& app) {
        app._adventure_level_group = 1000;
        app._level_groups.load("levelgroup-*.tc");
        ASSERT_EQ(app._level_groups.count(), 2u);
        if (CharItemDB::pack_count() == 0)
            CharItemDB::load_packs();
        app.create_default_profile();
        app.current_profile()->name.assign(u"Tester");
    }
    // The interface texts of the languages, and the keyboard's button texts of one, from the program's data.
    static void load_texts() {
        const std::string text = std::string(TARVOS_PROGRAM_DATA_DIR) + "/text/";
        for (const char* language : {"EN", "RU", "DE"})
            ASSERT_TRUE(Localization::Instance()->load_strings(language, (text + "GUI-" + language + ".inf").c_str()));
        ASSERT_TRUE(Localization::Instance()->load_strings("DE", "kb", (text + "GUI-buttons-keyboard.inf").c_str()));
    }
    // The sequence's raw lines and the save text it leaves equal the model's.
    void expect_model(Kitewing01App& app, const char* sequence, const std::function<void()>& run) {
        SCOPED_TRACE(sequence);
        test::LogSession log;
        run();
        std::vector<std::string> raw;
        for (const std::string& line : log.lines())
            if (line.rfind("raw|", 0) == 0)
                raw.push_back(line.substr(4));
        EXPECT_EQ(raw, split_lines(test::read_file(work_dir() + "/" + sequence + ".log")));
        GrowOutMemStream text;
        app.write_save_data(&text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()),
                  test::read_file(work_dir() + "/" + sequence + ".bin"));
    }
};

TEST_F(ProfilesTest, SelectingRecordingAndAdvancingLeaveTheModelsProfile) {
    Kitewing01App app;
    prepare(app);
    Profile& p = *app.current_profile();
    expect_model(app, "progress", [&] {
        app.select_profile(0);
        EXPECT_EQ(p.cur_level_group, 1000);
        EXPECT_EQ(p.cur_adventure_level_uid, 1010);
        EXPECT_STREQ(app._adventure_level.text(), "level-Forest01.tc");
        app.select_profile(0); // nothing more
        ASSERT_EQ(p.level_info.count(), 1u);
        EXPECT_TRUE(app.is_level_unlocked(1010));
        EXPECT_FALSE(app.is_level_unlocked(1020));
        u32 gained = 99;
        const u32 expected_gains[] = {30, 0, 10};
        const u32 collected[] = {30, 25, 40};
        for (u32 i = 0; i < 3; ++i) {
            app.record_gold(40, collected[i], &gained);
            EXPECT_EQ(gained, expected_gains[i]) << i;
        }
        app.record_rank(5);
        app.record_rank(3);
        EXPECT_EQ(p.level_info[0].best_rank, 5);
        app.advance_to_next_level();
        EXPECT_STREQ(app._adventure_level.text(), "level-Forest02.tc");
        app.record_gold(100, 60, &gained);
        EXPECT_EQ(gained, 60u);
        // The group's last level opens the next group once.
        app.advance_to_next_level();
        EXPECT_STREQ(app._adventure_level.text(), "Levels\\level-Hills01.tc");
        app._adventure_level.assign("level-Forest02.tc");
        app.advance_to_next_level();
        ASSERT_EQ(p.level_group_info.count(), 2u);
        // A level that no group has gets no record, gains nothing and ranks nothing.
        app._adventure_level.assign("level-Unknown.tc");
        EXPECT_EQ(app.adventure_level_record(), nullptr);
        app.record_gold(10, 5, &gained);
        EXPECT_EQ(gained, 0u);
        app.record_rank(4);
        EXPECT_EQ(p.level_info.count(), 3u);
        EXPECT_TRUE(app.run_unlock_command(StringUtil::hash("add-gold")));
        app.set_difficulty(7);
        EXPECT_EQ(p.cur_difficulty, 2);
    });
    // The profile's cur_level_group and level stay; the profile did not move on.
    EXPECT_EQ(p.cur_adventure_level_uid, 1010);
}

TEST_F(ProfilesTest, TheLastLevelOfTheLastGroupChangesNothingAndUnlockingAllLevelsLogsOnce) {
    Kitewing01App app;
    prepare(app);
    Profile& p = *app.current_profile();
    p.cur_level_group = 2000;
    p.cur_adventure_level_uid = 2010;
    expect_model(app, "last-group", [&] {
        app.select_profile(0);
        app.advance_to_next_level();
        EXPECT_STREQ(app._adventure_level.text(), "Levels\\level-Hills01.tc");
        EXPECT_TRUE(app.run_unlock_command(StringUtil::hash("unlock-all-levels")));
        EXPECT_TRUE(app.run_unlock_command(StringUtil::hash("unlock-all-levels")));
        EXPECT_FALSE(app.run_unlock_command(StringUtil::hash("unlock-everything")));
        app.set_difficulty(-3);
    });
}

TEST_F(ProfilesTest, TheItemCommandsTakeTheModelsItemsAndTheStarBudgetUnlocksUpToItsCost) {
    {
        Kitewing01App app;
        prepare(app);
        test::LogSession errors;
        CharItemDB::clear();
        EXPECT_EQ(CharItemDB::load_packs(), 3u);
        EXPECT_EQ(CharItemDB::pack_count(), 3u);
        bool skipped = false;
        for (const std::string& line : errors.lines())
            skipped |= line == "error|KTW1|the file \"config/items/d-broken.tc\" holds no item pack, skipped\n";
        EXPECT_TRUE(skipped);
        expect_model(app, "items", [&] {
            app.unlock_items_within_stars();
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(app.run_unlock_command(StringUtil::hash("unlock-random-items")));
            EXPECT_TRUE(app.run_unlock_command(StringUtil::hash("unlock-all-items")));
        });
    }
    Kitewing01App app;
    prepare(app);
    app.current_profile()->star.collected = 3;
    expect_model(app, "budget", [&] {
        app.unlock_items_within_stars();
        app.unlock_items_within_stars(); // nothing twice
    });
}

TEST_F(ProfilesTest, TheResetRestoresTheDefaultsAndSelectsTheProfileAgain) {
    load_texts();
    Kitewing01App app;
    prepare(app);
    app._locales.clear();
    for (const char* name : {"EN", "RU"}) {
        Kitewing01App::LocaleEntry entry{};
        entry.name_hash = StringUtil::hash(name);
        StringUtil::format(entry.name, sizeof(entry.name), "%s", name);
        app._locales.push_back(entry);
    }
    Profile& p = *app.current_profile();
    p.star.collected = 12;
    p.gold = {70, 90};
    app.select_profile(0);
    EXPECT_EQ(app._locale_i, 0);
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "EN");
    app.dbg_unlock_all_levels();
    expect_model(app, "reset", [&] { app.reset_current_profile(); });
    EXPECT_STREQ(p.settings.language.text(), "RU");
    EXPECT_EQ(app._locale_i, 1);
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "RU");
}

TEST_F(ProfilesTest, TheLevelQuestionsAnswerByGroupIndexAndUid) {
    Kitewing01App app;
    prepare(app);
    EXPECT_EQ(app.level_count(1000), 2u);
    EXPECT_EQ(app.level_count(3000), 0u);
    EXPECT_STREQ(app.level_config(1000, 1), "level-Forest02.tc");
    EXPECT_STREQ(app.level_config(1000, 2), "") << "index = count";
    EXPECT_EQ(app.level_uid(1000, 2), -1);
    EXPECT_EQ(app.level_uid(2000, 0), 2010);
    EXPECT_EQ(std::u16string(app.level_name(1000, 0)), u"Forest Path");
    EXPECT_EQ(std::u16string(app.level_name_by_uid(2010)), u"Ember Hills");
    EXPECT_EQ(std::u16string(app.level_name_by_uid(5)), u"");
    EXPECT_EQ(app.level_uid_by_config("levels/LEVEL-hills01.tc/"), 2010);
    EXPECT_EQ(app.level_uid_by_config("level-Hills01.tc"), -1);
    EXPECT_EQ(app.level_best_time(1010), 600u) << "the default target";
    EXPECT_FALSE(app.is_level_unlocked(1010));

    // Full lists are refused after the assertion; a profile index past the count selects 0.
    test::AssertRecorder asserts;
    Profile& p = *app.current_profile();
    p.level_info.set_count(128);
    for (u32 i = 0; i < 128; ++i)
        p.level_info[i].uid = i32(5000 + i);
    app.unlock_level(1010);
    EXPECT_TRUE(asserts.fired("_size < MaxSize"));
    EXPECT_EQ(p.level_info.count(), 128u);
    asserts.clear();
    app.select_profile(3);
    EXPECT_TRUE(asserts.fired("profile_i < _savedata.profile.count()"));
    EXPECT_EQ(app._savedata.cur_profile_i, 0);
    // The stored difficulty indexes the three parameters; one above hard counts as hard.
    app._difficulty_params[2].health_regeneration_period = 7.0f;
    p.cur_difficulty = 9;
    asserts.clear();
    EXPECT_FLOAT_EQ(app.difficulty_factor(), 7.0f);
    EXPECT_TRUE(asserts.fired("level <= Game::difficultyHard"));
}

TEST_F(ProfilesTest, TheItemStoreListsFindsAndFindsGuidsInPackOrder) {
    Array<ItemInfo> items;
    ItemInfo info;
    // The empty store.
    EXPECT_EQ(CharItemDB::list("CinderBoy", "*", items), 0u);
    EXPECT_FALSE(CharItemDB::find(1, info));
    EXPECT_EQ(CharItemDB::find_guid("hat", "CapA", "base"), -1);
    {
        Kitewing01App app;
        app.load_save_data();
        EXPECT_EQ(app.current_profile()->character.unlocked_item.count(), 0u);
    }
    ASSERT_EQ(CharItemDB::load_packs(), 3u);
    auto guids = [&](const char* patterns) {
        CharItemDB::list("CinderBoy", patterns, items);
        std::vector<i32> out;
        for (const ItemInfo& item : items)
            out.push_back(item.guid);
        return out;
    };
    EXPECT_EQ(guids("hat,shirt"), (std::vector<i32>{1, 2, 4, 6, 12}));
    EXPECT_EQ(guids("*"), (std::vector<i32>{1, 2, 3, 4, 5, 6, 11, 12, 13, 14})) << "two packs in order";
    EXPECT_EQ(guids(" ; ,"), std::vector<i32>{});
    CharItemDB::list("CinderGirl", "hat", items);
    ASSERT_EQ(items.count(), 2u);
    EXPECT_EQ(items[0].guid, 12);
    EXPECT_EQ(items[1].guid, 21);
    ASSERT_TRUE(CharItemDB::find(3, info));
    EXPECT_STREQ(info.item_type.text(), "scarf");
    EXPECT_EQ(info.item_type.hash(), StringUtil::hash("scarf"));
    EXPECT_STREQ(info.display_name.text(), "Scarf");
    EXPECT_STREQ(info.decor_subclass.text(), "ScarfA");
    EXPECT_STREQ(info.skin_name.text(), "red");
    EXPECT_EQ(info.cost, 30u);
    EXPECT_EQ(info.unlock_cost, 2u);
    EXPECT_EQ(CharItemDB::find_guid("SCARF", "scarfa", "RED"), 3);
    EXPECT_EQ(CharItemDB::find_guid("scarf", "ScarfA", "base"), -1);
    CharItemDB::clear();
    EXPECT_EQ(CharItemDB::pack_count(), 0u);
}

TEST_F(ProfilesTest, TheSettingsGoIntoTheProfileAndTheInputClassPicksTheButtonTexts) {
    load_texts();
    Kitewing01App app;
    prepare(app);
    Kitewing01App::LocaleEntry de{StringUtil::hash("DE"), "DE"};
    app._locales.push_back(de);
    app._locale_i = 0;
    app._display_modes.push_back(DisplayMode{1024, 768, 60, 0});
    app._display_mode_i = 0;
    Audio::set_sfx_volume(0.25f);
    Audio::set_music_volume(0.15f);
    app.store_settings();
    Profile& p = *app.current_profile();
    EXPECT_STREQ(p.settings.language.text(), "DE");
    EXPECT_EQ(p.settings.display.width, 1024);
    EXPECT_EQ(p.settings.display.height, 768);
    EXPECT_FLOAT_EQ(p.settings.audio.sfx_volume, 0.25f);
    EXPECT_FLOAT_EQ(p.settings.audio.music_volume, 0.5f) << "0.15 / 0.3";
    // No display mode: the profile keeps its size.
    app._display_mode_i = -1;
    p.settings.display.width = 640;
    app.store_settings();
    EXPECT_EQ(p.settings.display.width, 640);

    // The keyboard is the class before any input: its texts, once.
    app.select_input_text_variant();
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "DE");
    EXPECT_STREQ(Localization::Instance()->current_locale().variant, "kb");
    Localization::Instance()->select_locale("EN", nullptr);
    app.select_input_text_variant();
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "EN") << "the class did not change";
}

TEST_F(ProfilesTest, TheDisplaySettingsShapeTheWindowAndResetTheDevice) {
    Kitewing01App app;
    app.on_pre_initialize();
    Core::Instance()->initialize_modules(nullptr, nullptr);
    const int dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
    app._display_modes.clear();
    app._display_modes.push_back(DisplayMode{800, 600, 60, 0});
    app._display_modes.push_back(DisplayMode{u32(dw), u32(dh), 60, 0});
    app._display_mode_i = 0;
    Profile& p = *app.current_profile();
    struct Row {
        i32 mode;
        DWORD style;
        int width, height;
    };
    const Row rows[] = {{0, WS_POPUP, dw, dh}, {1, WS_CAPTION | WS_SYSMENU, 800, 600}, {2, WS_POPUP, 800, 600}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        p.settings.display.mode = row.mode;
        p.settings.display.width = 1;
        if (row.mode != 0)
            app._display_mode_i = 0;
        test::LogSession log;
        app.apply_display_settings();
        EXPECT_EQ(DWORD(GetWindowLongA(_window, GWL_STYLE)), row.style);
        int w = 0, h = 0;
        client_size(w, h);
        EXPECT_EQ(w, row.width);
        EXPECT_EQ(h, row.height);
        char reset[64];
        std::snprintf(reset, sizeof(reset), "device reset (backbuf is %ix%i)\n", row.width, row.height);
        bool was_reset = false;
        for (const std::string& line : log.lines())
            was_reset |= line.find(reset) != std::string::npos;
        EXPECT_TRUE(was_reset) << reset;
        EXPECT_EQ(Core::Instance()->is_fullscreen(), row.mode == 2);
        if (row.mode == 0) {
            EXPECT_EQ(app._display_mode_i, 1);
            EXPECT_EQ(p.settings.display.width, dw);
            EXPECT_EQ(p.settings.display.height, dh);
        }
    }
    app.on_uninitialize();
    Core::Instance()->uninitialize_modules();
}

} // namespace
