// The save-data file against savedata_ref.py, which writes save files by the file's line rules: the first start,
// loads that keep capacities, defaults and the current profile, the broken file kept aside, and every reference
// file loaded and written back byte for byte.
#include "Game/App/kt_App.h"

#include "Game/GameHarness.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ktw1::Kitewing01App;

class SaveDataFileTest : public test::GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        _ref = root() + "/ref";
        ASSERT_EQ(
            system(("mkdir -p '" + _ref + "' && /usr/bin/python3 '" TARVOS_SAVEDATA_REF "' '" + _ref + "'").c_str()),
            0);
    }
    std::string reference(const char* name) const { return test::read_file(_ref + "/" + name); }
    // Puts the file in place, loads it and writes it back; the text written.
    std::string round_trip(Kitewing01App& app, const std::string& bytes) {
        write_text(save_path(), bytes);
        app.load_save_data();
        app.write_save_data();
        return test::read_file(save_path());
    }

    std::string _ref;
};

TEST_F(SaveDataFileTest, TheFirstStartMakesTheUsersProfileAndWritesThePythonFile) {
    Kitewing01App app;
    ASSERT_FALSE(exists(save_path()));
    app.load_save_data();
    EXPECT_TRUE(app._new_save_data);
    ASSERT_EQ(app._savedata.profile.count(), 1u);
    const ktw1::ktw1_SaveData::Profile& p = app._savedata.profile[0];
    EXPECT_STREQ(p.settings.language.text(), "EN");
    EXPECT_EQ(p.cur_difficulty, 1);
    EXPECT_EQ(p.cur_adventure_level_uid, -1);
    EXPECT_EQ(p.cur_arena_level_uid, -1);
    EXPECT_FALSE(p.is_used);
    app.write_save_data();
    EXPECT_EQ(test::read_file(save_path()), reference("first-start.bin"));
    // A stored profile clears the flag.
    Kitewing01App again;
    again.load_save_data();
    EXPECT_FALSE(again._new_save_data);
}

TEST_F(SaveDataFileTest, EveryReferenceFileLoadsAndWritesBackByteForByte) {
    for (const char* name : {"first-start.bin", "two.bin", "big.bin", "empty-lists.bin"}) {
        SCOPED_TRACE(name);
        Kitewing01App app;
        const std::string bytes = reference(name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(round_trip(app, bytes), bytes);
        EXPECT_FALSE(app._new_save_data);
    }
}

TEST_F(SaveDataFileTest, TheCyrillicNameAndTheVolumesReadBackAsStored) {
    Kitewing01App app;
    write_text(save_path(), reference("two.bin"));
    app.load_save_data();
    ASSERT_EQ(app._savedata.profile.count(), 2u);
    EXPECT_EQ(app._savedata.cur_profile_i, 1);
    const ktw1::ktw1_SaveData::Profile& a = app._savedata.profile[0];
    EXPECT_EQ(std::u16string(a.name.text()), u"Аня Ветрова");
    EXPECT_EQ(a.level_info.count(), 2u);
    EXPECT_EQ(a.level_info[0].collected_gold, 350);
    EXPECT_EQ(a.character.equipped_item.count(), 1u);
    EXPECT_FLOAT_EQ(a.settings.audio.sfx_volume, 1.0f);
    EXPECT_FLOAT_EQ(app._savedata.profile[1].settings.audio.sfx_volume, 0.2f);
}

// Each input file, loaded, writes back as the Python text of what the load keeps.
TEST_F(SaveDataFileTest, LoadsKeepEightProfilesTheDefaultsOfMissingMembersAndAValidCurrentProfile) {
    struct Row {
        const char* input;
        const char* loaded;
        u32 profiles;
    };
    const Row rows[] = {
        {"nine.bin", "nine-loaded.bin", 8},
        {"sparse.bin", "sparse-loaded.bin", 1},
        {"bad-index.bin", "bad-index-loaded.bin", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        test::LogSession log;
        Kitewing01App app;
        EXPECT_EQ(round_trip(app, reference(row.input)), reference(row.loaded));
        EXPECT_EQ(app._savedata.profile.count(), row.profiles);
        EXPECT_EQ(app._savedata.cur_profile_i, 0);
        EXPECT_FALSE(app._new_save_data);
    }
}

TEST_F(SaveDataFileTest, AStoredCurrentProfileOutsideTheProfilesSelectsTheFirstWithAWarning) {
    test::LogSession log;
    Kitewing01App app;
    write_text(save_path(), reference("bad-index.bin"));
    app.load_save_data();
    EXPECT_EQ(app._savedata.cur_profile_i, 0);
    bool warned = false;
    for (const std::string& line : log.lines())
        warned |= line.rfind("warning|KTW1|the stored current profile 5 is not one of the 2 profiles", 0) == 0;
    EXPECT_TRUE(warned);
}

TEST_F(SaveDataFileTest, ABrokenFileIsKeptAsideAndTheDefaultsAreUsed) {
    // A file cut short: in half, and right after the first level's block.
    const std::string whole = reference("two.bin");
    const std::string level = "        level_info\n        {\n";
    const size_t first_level = whole.find(level);
    ASSERT_NE(first_level, std::string::npos);
    const size_t after_first_level = whole.find("        }\n", first_level) + 10;
    const std::string cases[] = {
        "ktw1_SaveData\r\n{\r\n    cur_profile_i:q = 3\n}\r\n",          // an unknown type: does not parse
        "ktw1_SaveData\r\n{\r\n    profile\n    {\n    }\n    }\n}\r\n", // a brace too many
        "something_else\r\n{\r\n    cur_profile_i:n = 0\n}\r\n",         // no save-data block
        whole.substr(0, whole.size() / 2),
        whole.substr(0, after_first_level),
    };
    for (const std::string& broken : cases) {
        SCOPED_TRACE(broken);
        test::LogSession log;
        Kitewing01App app;
        write_text(save_path(), broken);
        app.load_save_data();
        EXPECT_TRUE(app._new_save_data);
        EXPECT_EQ(app._savedata.profile.count(), 1u);
        EXPECT_EQ(test::read_file(save_path() + Kitewing01App::BrokenSuffix), broken);
        EXPECT_FALSE(exists(save_path()));
        app.write_save_data();
        EXPECT_EQ(test::read_file(save_path()), reference("first-start.bin"));
        EXPECT_EQ(test::read_file(save_path() + Kitewing01App::BrokenSuffix), broken);
    }
}

TEST_F(SaveDataFileTest, AWrongTypedValueKeepsItsDefaultAfterTheAssertion) {
    test::AssertRecorder asserts;
    Kitewing01App app;
    write_text(save_path(), "ktw1_SaveData\r\n{\r\n    cur_profile_i:n = 0\n\n    profile\n    {\n"
                            "        cur_difficulty:s = \"hard\"\n        is_used:b = true\n    }\n}\r\n");
    app.load_save_data();
    ASSERT_EQ(app._savedata.profile.count(), 1u);
    EXPECT_EQ(app._savedata.profile[0].cur_difficulty, 1);
    EXPECT_TRUE(app._savedata.profile[0].is_used);
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
}

TEST_F(SaveDataFileTest, ShutdownWritesTheSaveDataAndTheGameSettings) {
    Kitewing01App app;
    app.load_save_data();
    app.on_uninitialize();
    EXPECT_EQ(test::read_file(save_path()), reference("first-start.bin"));
    const std::string settings = test::read_file(work_dir() + "/kitewing01.tc");
    EXPECT_EQ(settings.rfind("ktw1_Game\n{\n", 0), 0u);
}

} // namespace

// Names a player may type: those with comment markers or a character outside the 16-bit range come back as typed;
// one holding an expression, which no written form keeps from being evaluated on reading, costs only the name: it
// reads back at its default (the empty name), with an error that names it, and the language, the gold and the levels
// won are written and read back.
TEST_F(SaveDataFileTest, AProfileNameThePlayerTypedComesBackAsTypedOrCostsOnlyItself) {
    for (const char16_t* name : {u"My*//Name", u"a*/*b", u"x*/", u"\\\nend]"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
        std::remove(save_path().c_str());
        Kitewing01App app;
        app.load_save_data();
        app._savedata.profile[0].name.assign(name);
        app.write_save_data();
        Kitewing01App again;
        again.load_save_data();
        EXPECT_FALSE(exists(save_path() + Kitewing01App::BrokenSuffix));
        EXPECT_FALSE(again._new_save_data);
        ASSERT_EQ(again._savedata.profile.count(), 1u);
        EXPECT_EQ(std::u16string(again._savedata.profile[0].name.text()), std::u16string(name));
    }
    // A name outside the 16-bit range is stored as its UTF-8 (the compiler's encoding of the literal) and comes back.
    std::remove(save_path().c_str());
    {
        Kitewing01App app;
        app.load_save_data();
        app._savedata.profile[0].name.assign(u"caf\u00e9 \U0001F600");
        app.write_save_data();
        const std::string text = test::read_file(save_path());
        EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"name:w = [[caf\u00e9 \U0001F600]]")), std::string::npos);
        Kitewing01App again;
        again.load_save_data();
        ASSERT_EQ(again._savedata.profile.count(), 1u);
        EXPECT_EQ(std::u16string(again._savedata.profile[0].name.text()), u"caf\u00e9 \U0001F600");
    }
    for (const char16_t* name : {u"$(eval 1)", u"$(eval 1+1)", u"a$(eval 2*3)b"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
        std::remove(save_path().c_str());
        test::LogSession log;
        Kitewing01App app;
        app.load_save_data();
        ktw1::ktw1_SaveData::Profile& p = app._savedata.profile[0];
        p.name.assign(name);
        p.settings.language.assign("DE");
        p.gold.collected = 370;
        p.level_info.set_count(1);
        p.level_info[0].uid = 1010;
        p.level_info[0].collected_gold = 370;
        p.level_info[0].best_rank = 4;
        app.write_save_data();
        u32 errors = 0;
        for (const std::string& line : log.lines())
            errors += line.rfind("error|", 0) == 0 && line.find("\"name\"") != std::string::npos;
        EXPECT_EQ(errors, 1u);
        Kitewing01App again;
        again.load_save_data();
        EXPECT_FALSE(exists(save_path() + Kitewing01App::BrokenSuffix));
        EXPECT_FALSE(again._new_save_data);
        ASSERT_EQ(again._savedata.profile.count(), 1u);
        const ktw1::ktw1_SaveData::Profile& back = again._savedata.profile[0];
        EXPECT_EQ(std::u16string(back.name.text()), u"");
        EXPECT_STREQ(back.settings.language.text(), "DE");
        EXPECT_EQ(back.gold.collected, 370);
        ASSERT_EQ(back.level_info.count(), 1u);
        EXPECT_EQ(back.level_info[0].uid, 1010);
        EXPECT_EQ(back.level_info[0].collected_gold, 370);
        EXPECT_EQ(back.level_info[0].best_rank, 4);
    }
}
