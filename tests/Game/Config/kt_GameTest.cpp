// The game settings: the text of the defaults and of a changed record against config_ref.py byte for byte, the
// safe write of the file, the load cases by stream and by file name, and a factory's record.
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_RecordClasses.h"

#include "GameConfigSupport.h"

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using ktw1::ktw1_Game;

// A record at its defaults over zero bytes, so that two such records compare byte for byte.
ktw1_Game reset_game() {
    ktw1_Game g;
    std::memset(static_cast<void*>(&g), 0, sizeof(g));
    g.reset();
    return g;
}

bool same(const ktw1_Game& a, const ktw1_Game& b) {
    return std::memcmp(&a, &b, sizeof(ktw1_Game)) == 0;
}

struct GameSettingsTest : config_test::ConfigTest {
    std::string text_of(const ktw1_Game& g) {
        GrowOutMemStream out;
        EXPECT_TRUE(g.write(&out));
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
};

TEST_F(GameSettingsTest, ARunWithoutAFileWritesTheDefaultsAndLoadingThemGivesTheResetRecord) {
    ktw1_Game g = reset_game();
    const std::string path = root + "/" + ktw1_Game::FileName;
    EXPECT_EQ(FileSystem::Instance(0)->open_input(path.c_str()), nullptr) << "no file: nothing to load";
    log.clear();

    ASSERT_TRUE(g.save_file(path.c_str()));
    EXPECT_EQ(read(path), config_test::ref_text("game.ktw1_Game-defaults"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "the temporary file is renamed";
    EXPECT_TRUE(complaints().empty());

    // Both forms of the load give the reset record back over zeros.
    ktw1_Game from_file;
    std::memset(static_cast<void*>(&from_file), 0, sizeof(from_file));
    ASSERT_TRUE(from_file.load_file(path.c_str()));
    EXPECT_TRUE(same(from_file, g));
    ktw1_Game from_stream;
    std::memset(static_cast<void*>(&from_stream), 0, sizeof(from_stream));
    FileSystem* disk = FileSystem::Instance(0);
    InStream* stream = disk->open_input(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(from_stream.load(stream));
    disk->close(stream);
    EXPECT_TRUE(same(from_stream, g));
    EXPECT_EQ(Serializable::find(&from_stream), nullptr) << "the load files no interface";
}

TEST_F(GameSettingsTest, AChangedRecordWritesItsEscapedTextAndReadsItBack) {
    ktw1_Game g = reset_game();
    g.dbg_pos.x = 2.5f;
    g.dbg.test_spawn_cls.assign("say \"hi\"\nnow");
    EXPECT_EQ(text_of(g), config_test::ref_text("game-changed"));

    const std::string path = root + "/changed.tc";
    ASSERT_TRUE(g.save_file(path.c_str()));
    ktw1_Game back = reset_game();
    ASSERT_TRUE(back.load_file(path.c_str()));
    EXPECT_EQ(back.dbg_pos.x, 2.5f);
    // The escaped line feed reads back as the line feed it was.
    EXPECT_STREQ(back.dbg.test_spawn_cls.text(), "say \"hi\"\nnow");
    EXPECT_EQ(text_of(back), text_of(g));
}

TEST_F(GameSettingsTest, AWriteThatCannotCompleteKeepsThePreviousFile) {
    const std::string path = root + "/kept.tc";
    file("kept.tc", "previous");
    ktw1_Game g = reset_game();
    // The temporary file cannot be made in a missing folder.
    EXPECT_FALSE(g.save_file((root + "/missing/kitewing01.tc").c_str()));
    // The rename onto a folder fails: the folder and the previous file stay, the temporary file goes.
    std::filesystem::create_directory(root + "/folder");
    file("folder/inside", "x");
    log.clear();
    EXPECT_FALSE(g.save_file((root + "/folder").c_str()));
    EXPECT_EQ(lines("error", "ktw1_Game").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/folder"));
    EXPECT_FALSE(std::filesystem::exists(root + "/folder.tmp"));
    EXPECT_EQ(read(path), "previous");
    // A successful write replaces the file whole.
    ASSERT_TRUE(g.save_file(path.c_str()));
    EXPECT_EQ(read(path), config_test::ref_text("game.ktw1_Game-defaults"));
}

TEST_F(GameSettingsTest, LoadCasesKeepWhatTheFileDoesNotSay) {
    struct Case {
        const char* name;
        std::string text;
        bool result;
        std::function<void(ktw1_Game&)> change; // what the load changes in a reset record
        bool warned;                            // the block-name warning on "ktw1_Game"
    };
    const Case cases[] = {
        {"only dev_mode", "ktw1_Game\n{\n    dev_mode:b = false\n}\n", true, [](ktw1_Game& g) { g.dev_mode = 0; },
         false},
        {"another block", "ktw1_Settings { dev_mode = false }\n", false, [](ktw1_Game&) {}, true},
        {"no parse", "ktw1_Game { dev_mode = false } }\n", false, [](ktw1_Game&) {}, false},
        {"unknown key", "ktw1_Game { no_such_key = 3 draw_ai = true dbg_q { w = 0.5 q = 2 } }\n", true,
         [](ktw1_Game& g) {
             g.draw_ai = 1;
             g.dbg_q.w = 0.5f;
         },
         false},
    };
    for (const Case& c : cases) {
        for (const bool by_name : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (by_name ? " (file name)" : " (stream)"));
            const std::string path = file("case.tc", c.text);
            ktw1_Game g = reset_game(), expected = reset_game();
            c.change(expected);
            log.clear();
            if (by_name) {
                EXPECT_EQ(g.load_file(path.c_str()), c.result);
            } else {
                InMemStream stream(c.text.data(), u32(c.text.size()));
                EXPECT_EQ(g.load(&stream), c.result);
            }
            EXPECT_TRUE(same(g, expected));
            const std::vector<std::string> warnings = lines("warning", "ktw1_Game");
            if (c.warned) {
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0], "there's no root-node named \"ktw1_Game\" in \"" +
                                           (by_name ? path : std::string("stream")) + "\"\n");
            } else {
                EXPECT_TRUE(warnings.empty());
            }
            if (std::string(c.name) == "no parse") {
                EXPECT_FALSE(complaints().empty()) << "the parser reports";
            } else if (!c.warned) {
                EXPECT_TRUE(complaints().empty());
            }
        }
    }
}

TEST_F(GameSettingsTest, AFactoryRecordHoldsZerosUntilReset) {
    ktw1::register_record_classes();
    Serializable* s = Serializable::create_object("ktw1_Game");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->table(), &ktw1_Game::attribute_table());
    ktw1_Game& g = *static_cast<ktw1_Game*>(s->object());
    EXPECT_EQ(g.dev_mode, 0);
    EXPECT_EQ(g.escape_menu, 0);
    EXPECT_EQ(g.draw_visual, 0);
    EXPECT_EQ(g.draw_hud, 0);
    EXPECT_EQ(g.posteffect.enabled, 0);
    EXPECT_EQ(g.dbg_q.w, 0.0f);
    EXPECT_STREQ(g.dbg.test_spawn_cls.text(), "");
    s->set_defaults();
    EXPECT_TRUE(same(g, reset_game()));
    Serializable::release(&g);
    MemoryManager::free(&g);
}

} // namespace
