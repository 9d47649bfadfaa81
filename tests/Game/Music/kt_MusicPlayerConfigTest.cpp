// The music player's configuration record on the shared reflection layer: its two tables as documented, the
// defaults, loads (nine tracks, long texts) and writes against music_ref.py (the documented writer in Python), the
// array's refusals, a round trip through a data tree, the registration list, and the program's own files: the
// world map's writes back byte for byte, the forest level's loads where a level's data includes it.
#include "Core/da/da_Serializable.h"
#include "Core/io/io_MemStream.h"
#include "Game/Music/kt_MusicPlayerConfig.h"
#include "Game/Music/kt_MusicRecordClasses.h"

#include "MusicTestSupport.h"

#include <cstring>
#include <span>
#include <unistd.h>

namespace {

using ktw1::kt_MusicPlayerConfig;
using C = kt_MusicPlayerConfig;

struct MusicConfigTest : music_test::MusicTest {
    void TearDown() override {
        Serializable::uninitialize();
        MusicTest::TearDown();
    }
    static C defaults() {
        C c{};
        c.reset();
        return c;
    }
    // What the record writes as a text file.
    std::string written(C& c) {
        Serializable view(&c, &C::attribute_table());
        const std::string path = root + "/written.tc";
        EXPECT_TRUE(view.save_text_file(path.c_str()));
        return test::read_file(path);
    }
    // A fresh record loaded from the text's block.
    static C loaded(const std::string& text) {
        C c = defaults();
        music_test::ConfigNode parsed(text);
        EXPECT_NE(parsed.node, nullptr);
        EXPECT_TRUE(C::attribute_table().load(parsed.node, &c));
        return c;
    }
};

TEST_F(MusicConfigTest, TheTablesAreTheDocumentedOnes) {
    struct Row {
        const AttributeTable* table;
        const char* name;
        u32 kind;
        u32 capacity;
    };
    const Row rows[] = {{&C::attribute_table(), "crossfade_duration", attrFloat, 0},
                        {&C::attribute_table(), "track", attrStructArray, 8},
                        {&C::Track::attribute_table(), "semantics", attrName, 0},
                        {&C::Track::attribute_table(), "file", attrString, 0},
                        {&C::Track::attribute_table(), "fadein_duration", attrFloat, 0}};
    EXPECT_STREQ(C::attribute_table().name(), "kt_MusicPlayerConfig");
    EXPECT_STREQ(C::attribute_table().registry_name(), "kt_MusicPlayerConfig");
    EXPECT_STREQ(C::Track::attribute_table().name(), "track");
    EXPECT_STREQ(C::Track::attribute_table().registry_name(), "track");
    EXPECT_EQ(C::attribute_table().record_count(), 2u);
    EXPECT_EQ(C::Track::attribute_table().record_count(), 3u);
    Array<AttributeInfo> info;
    u32 i = 0;
    const AttributeTable* table = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.table != table) {
            table = row.table;
            table->list_attributes(info, false);
            i = 0;
        }
        ASSERT_LT(i, info.count());
        EXPECT_STREQ(info[i].name, row.name);
        EXPECT_EQ(info[i].kind, row.kind);
        EXPECT_STREQ(info[i].semantics, "");
        EXPECT_STREQ(info[i].comment, "");
        EXPECT_STREQ(info[i].options, "");
        EXPECT_EQ(table->element_capacity(row.name), row.capacity);
        ++i;
    }
    EXPECT_STREQ(C::attribute_table().record(1).array->type_name(), "track");
}

TEST_F(MusicConfigTest, DefaultsAndAnEmptyNodeGiveTheDefaultFadeAndNoTracks) {
    C c{};
    c.crossfade_duration = 5.0f;
    c.track.set_count(3);
    c.track[2].file = "left over";
    c.reset();
    EXPECT_EQ(c.crossfade_duration, 0.8f);
    EXPECT_EQ(c.track.count(), 0u);
    for (const C::Track& slot : std::span(c.track.data(), C::MaxTracks)) {
        EXPECT_STREQ(slot.semantics.text(), "");
        EXPECT_STREQ(slot.file.text(), "");
        EXPECT_EQ(slot.fadein_duration, 0.0f);
    }
    C empty = loaded("kt_MusicPlayerConfig {}\n");
    EXPECT_EQ(empty.crossfade_duration, 0.8f);
    EXPECT_EQ(empty.track.count(), 0u);
    EXPECT_EQ(written(empty), music_test::ref_section("text defaults"));
}

TEST_F(MusicConfigTest, LoadsKeepEightTracksAndCutLongTextsAndWriteAsDocumented) {
    for (const char* name : {"nine", "cut"}) {
        SCOPED_TRACE(name);
        C c = loaded(music_test::ref_section(std::string("input ") + name));
        EXPECT_EQ(written(c), music_test::ref_section(std::string("text ") + name));
        EXPECT_TRUE(complaints().empty());
    }
    C nine = loaded(music_test::ref_section("input nine"));
    ASSERT_EQ(nine.track.count(), 8u);
    EXPECT_STREQ(nine.track[7].semantics.text(), "bgm8");
    C cut = loaded(music_test::ref_section("input cut"));
    EXPECT_EQ(cut.track[0].semantics.hash(), StringUtil::hash(std::string(30, 's').c_str()))
        << "the hash is the whole name's";
}

TEST_F(MusicConfigTest, TheArrayRefusesToGrowPastEightAndToRemovePastItsCount) {
    C c = loaded(music_test::ref_section("input nine"));
    Serializable s(&c, &C::attribute_table());
    EXPECT_EQ(s.element_count("track"), 8u);
    EXPECT_EQ(s.element_capacity("track"), 8u);
    EXPECT_FALSE(s.insert_element("track", 0)) << "full";
    EXPECT_FALSE(s.remove_element("track", 8));
    EXPECT_EQ(written(c), music_test::ref_section("text nine")) << "unchanged";

    // Removing moves the later tracks down; inserting moves them up and keeps what the opened slot held.
    EXPECT_TRUE(s.remove_element("track", 0));
    EXPECT_EQ(c.track.count(), 7u);
    EXPECT_STREQ(c.track[0].semantics.text(), "bgm2");
    EXPECT_FALSE(s.insert_element("track", 8)) << "past the count";
    EXPECT_TRUE(s.insert_element("track", 1));
    EXPECT_EQ(c.track.count(), 8u);
    EXPECT_STREQ(c.track[2].semantics.text(), "bgm3");
    EXPECT_STREQ(c.track[1].semantics.text(), "bgm3") << "the slot is not reset";
    // Paths reach the elements below the count only.
    EXPECT_TRUE(s.set_string("track[7].file", "music/last.ogg"));
    EXPECT_STREQ(c.track[7].file.text(), "music/last.ogg");
    EXPECT_EQ(s.get_float("track[2].fadein_duration"), 0.75f);
    EXPECT_TRUE(s.remove_element("track", 7));
    EXPECT_FALSE(s.has_string("track[7].file"));
    EXPECT_FALSE(s.set_string("track[7].file", "x"));
    EXPECT_FALSE(s.set_string("track[8].file", "x"));
    EXPECT_FALSE(s.has_float("track[100000].fadein_duration"));
}

TEST_F(MusicConfigTest, TwoTracksSaveAndLoadBackInOrder) {
    C c = defaults();
    c.crossfade_duration = 1.25f;
    c.track.set_count(2);
    c.track[0] = {"bgm", "music/forest.ogg", 0.0f};
    c.track[1] = {"tense", "music/forest-tense.ogg", 1.5f};
    DataTree tree;
    tree.create_root();
    const u32 id = u32(tree.add_node(0, "kt_MusicPlayerConfig"));
    Serializable view(&c, &C::attribute_table());
    ASSERT_TRUE(view.save(tree.node(id), &tree));

    C back = defaults();
    ASSERT_TRUE(C::attribute_table().load(tree.node(id), &back));
    EXPECT_EQ(back.crossfade_duration, 1.25f);
    ASSERT_EQ(back.track.count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(back.track[i].semantics.hash(), c.track[i].semantics.hash());
        EXPECT_STREQ(back.track[i].semantics.text(), c.track[i].semantics.text());
        EXPECT_STREQ(back.track[i].file.text(), c.track[i].file.text());
        EXPECT_EQ(back.track[i].fadein_duration, c.track[i].fadein_duration);
    }
    EXPECT_EQ(written(back), written(c));
}

TEST_F(MusicConfigTest, TheListRegistersBothTablesUnderTheirNames) {
    ktw1::register_music_record_classes();
    ktw1::register_music_record_classes(); // again: nothing changes
    u32 count = 0;
    const AttributeTable* const* list = ktw1::music_record_class_tables(count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0], &C::attribute_table());
    EXPECT_EQ(list[1], &C::Track::attribute_table());
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(Serializable::find_class(list[i]->name()), list[i]->factory()) << list[i]->name();
    // The factory's record is empty until its defaults are set.
    Serializable* made = Serializable::create_object("kt_MusicPlayerConfig");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->element_count("track"), 0u);
    EXPECT_EQ(made->get_float("crossfade_duration"), 0.0f);
    made->set_defaults();
    C* record = static_cast<C*>(made->object());
    const std::string path = root + "/made.tc";
    ASSERT_TRUE(made->save_text_file(path.c_str()));
    EXPECT_EQ(test::read_file(path), music_test::ref_section("text defaults"));
    Serializable::release(record);
    MemoryManager::free(record);
}

TEST_F(MusicConfigTest, TheProgramsMusicFilesWriteBackAndLoadWhereTheGameReadsThem) {
    // The world map's file is kept in the writer's form: a record saved from it is the same file.
    const std::string data = TARVOS_PROGRAM_DATA_DIR;
    const std::string map = test::read_file(data + "/" + C::MapFileName);
    C world = loaded(map);
    EXPECT_EQ(written(world), map);
    ASSERT_EQ(world.track.count(), 1u);
    EXPECT_STREQ(world.track[0].semantics.text(), "bgm");
    EXPECT_STREQ(world.track[0].file.text(), "music/worldmap.ogg");
    EXPECT_EQ(world.crossfade_duration, 0.8f);

    // The forest level's block writes itself back as the file holds it after its comment.
    const std::string level = test::read_file(data + "/config/level-music.tc");
    const size_t block = level.find("kt_MusicPlayerConfig\n");
    ASSERT_NE(block, std::string::npos);
    C forest = loaded(level);
    EXPECT_EQ(written(forest), level.substr(block));

    // Where the game reads them, in the program's folder: the map's node by its path, the level's block included
    // in a level's data; each track's file is there.
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(data);
    DataTree tree;
    const bool parsed = DataUtility::parse_file(C::MapFileName, &tree);
    const DataTree::Node* map_node = tree.get_node(C::MapNodePath);
    music_test::ConfigNode level_data("level_data {\n#include \"config/level-music.tc\"\n}\n", "level_data");
    const DataTree::Node* level_node = level_data.node ? level_data.node->find_child("kt_MusicPlayerConfig") : nullptr;
    {
        music_test::RecordingStreams streams({});
        ktw1::MusicPlayer player(&streams);
        player.load(map_node);
        player.load(level_node);
        EXPECT_EQ(player.track_count(), 3u);
    }
    std::filesystem::current_path(here);
    EXPECT_TRUE(parsed);
    ASSERT_NE(map_node, nullptr);
    ASSERT_NE(level_node, nullptr);
    EXPECT_EQ(lines("note", "kt.MusicPlayer"),
              (std::vector<std::string>{"added \"bgm\" track \"music/worldmap.ogg\"\n",
                                        "added \"bgm\" track \"music/forest.ogg\"\n",
                                        "added \"tense\" track \"music/forest-tense.ogg\"\n"}));
    EXPECT_TRUE(complaints().empty());
}

} // namespace
