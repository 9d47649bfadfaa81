// The comics module's loads: a table of configuration files (capacities, reloads, the missing block), the record's
// own array loads, a table of dialog files (capacities, line defaults, positions), the dialog list across files and
// reloads, and the program's comics.tc and dialog-forest.tc against config_ref.py's texts.
#include "Game/Comics/kt_Comics.h"

#include "Game/Config/GameConfigSupport.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using ktw1::Comics;
using ktw1::kt_ComicsConfig;
using ktw1::kt_ComicsDialogConfig;
using C = kt_ComicsConfig;
using D = kt_ComicsDialogConfig;

struct ComicsTest : config_test::ConfigTest {
    std::unique_ptr<Comics> comics = std::make_unique<Comics>();

    static std::string repeat(u32 n, const std::function<std::string(u32)>& block) {
        std::string out;
        for (u32 i = 0; i < n; ++i)
            out += block(i);
        return out;
    }
    // The member lines of a record through its table: a comparison of every member by value.
    static std::string lines_of(const AttributeTable& table, const void* record) {
        GrowOutMemStream out;
        table.write_text(const_cast<void*>(record), 0, &out);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
    static std::string defaults_text() {
        auto c = std::make_unique<C>();
        c->reset();
        return lines_of(C::attribute_table(), c.get());
    }
    // A folder of dialog files under the test's folder; the pattern of its files.
    std::string dialog_folder(const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = root + "/dialogs";
        std::filesystem::create_directories(dir);
        for (const auto& [name, text] : files)
            file("dialogs/" + name, text);
        return dir + "/dialog-*.tc";
    }
};

TEST_F(ComicsTest, AConfigurationLoadStartsFromTheDefaultsAndKeepsTheCapacities) {
    struct Case {
        const char* name;
        std::string body;
        std::function<void(const C&)> check;
    };
    const Case cases[] = {
        {"nine characters keep eight",
         repeat(9, [](u32 i) { return "character { uid = \"c" + std::to_string(i) + "\" }\n"; }),
         [](const C& c) {
             ASSERT_EQ(c.character.count(), 8u);
             EXPECT_STREQ(c.character[7].uid.text(), "c7");
             EXPECT_EQ(c.character[7].text_color, 0xFFFFFFFFu);
         }},
        {"seventeen icons keep sixteen",
         "character {\n" + repeat(17, [](u32 i) { return "icon { emotion = \"e" + std::to_string(i) + "\" }\n"; }) +
             "}\n",
         [](const C& c) {
             ASSERT_EQ(c.character[0].icon.count(), 16u);
             EXPECT_STREQ(c.character[0].icon[15].emotion.text(), "e15");
             EXPECT_STREQ(c.character[0].icon[15].sound.text(), "emotion--default");
         }},
        {"five balloons keep four",
         repeat(5, [](u32 i) { return "balloon { origin { x = " + std::to_string(i) + " } }\n"; }),
         [](const C& c) {
             ASSERT_EQ(c.balloon.count(), 4u);
             EXPECT_EQ(c.balloon[3].origin.x, 3.0f);
             EXPECT_EQ(c.balloon[3].origin.y, 0.0f);
         }},
        {"what a file leaves out has its default", "font = \"hud.big\"\ntext_area { frame { htile = \"h\" } }\n",
         [](const C& c) {
             EXPECT_STREQ(c.font.text(), "hud.big");
             EXPECT_EQ(c.text_color, 0xFFFF0000u);
             EXPECT_EQ(c.emotion_blend_duration, 0.5f);
             EXPECT_STREQ(c.text_area.frame.htile.text(), "h");
             EXPECT_STREQ(c.text_area.frame.corner.text(), "");
             EXPECT_EQ(c.character.count(), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Over a configuration loaded before with other values.
        comics->load_config(file("before.tc", "kt_ComicsConfig { emotion_blend_duration = 2 font = \"x\"\n"
                                              "character { }\ncharacter { }\nballoon { }\n}\n")
                                .c_str());
        ASSERT_EQ(comics->config().emotion_blend_duration, 2.0f);
        log.clear();
        comics->load_config(file("comics.tc", "kt_ComicsConfig {\n" + c.body + "}\n").c_str());
        // Besides the records, the load builds the dialog box's pictures, which this test has no package for.
        std::vector<std::string> found = complaints();
        found.erase(
            std::remove_if(found.begin(), found.end(),
                           [](const std::string& line) { return line.find("|ResourceCache|") != std::string::npos; }),
            found.end());
        EXPECT_TRUE(found.empty()) << found.front();
        c.check(comics->config());
    }

    // Another top node: the warning on the record's channel, and the defaults.
    comics->load_config(file("before.tc", "kt_ComicsConfig { font = \"x\" character { } }\n").c_str());
    const std::string other = file("other.tc", "ComicsConfig { font = \"hud\" }\n");
    log.clear();
    comics->load_config(other.c_str());
    EXPECT_EQ(lines("warning", "kt_ComicsConfig"),
              std::vector<std::string>{"there's no root-node named \"kt_ComicsConfig\" in \"" + other + "\"\n"});
    EXPECT_EQ(lines_of(C::attribute_table(), &comics->config()), defaults_text());
    comics->load_config((root + "/missing.tc").c_str());
    EXPECT_EQ(lines_of(C::attribute_table(), &comics->config()), defaults_text());

    // A damaged file: the parser's error and the warning both name it, and the defaults stay.
    const std::string cut = file("cut.tc", "kt_ComicsConfig {\n  font = \"hud\"\n  balloon {\n");
    log.clear();
    comics->load_config(cut.c_str());
    EXPECT_EQ(lines("error", "DataParser::CFGParser"),
              std::vector<std::string>{cut + "(4): error: the input ends inside the block \"balloon\"\n"});
    EXPECT_EQ(lines("warning", "kt.Comics"),
              std::vector<std::string>{"the comics configuration \"" + cut + "\" does not load, the defaults stay\n"});
    EXPECT_EQ(lines_of(C::attribute_table(), &comics->config()), defaults_text());
}

TEST_F(ComicsTest, TheRecordsOwnLoadReplacesItsArraysAndKeepsAnEmbeddedRecordWithoutItsBlock) {
    auto c = std::make_unique<C>();
    c->reset();
    c->balloon.set_count(3);
    c->character.set_count(2);
    c->text_area.frame.corner.assign("kept");
    Serializable s(c.get(), &C::attribute_table());
    for (const bool binary : {false, true}) {
        const std::string text = "kt_ComicsConfig { character { uid = \"only\" } }\n";
        ASSERT_TRUE(
            s.load_file(binary ? file("c.tcb", config_test::compiled(text)).c_str() : file("c.tc", text).c_str()));
        EXPECT_EQ(c->balloon.count(), 0u) << "no balloon block empties the array";
        ASSERT_EQ(c->character.count(), 1u);
        EXPECT_STREQ(c->character[0].uid.text(), "only");
        EXPECT_STREQ(c->text_area.frame.corner.text(), "kept");
    }
}

TEST_F(ComicsTest, DialogLinesStartFromTheirDefaultsAndTakeTheirPositionsInAnyCase) {
    struct Case {
        const char* name;
        std::string dialog;
        std::function<void(const D&)> check;
        std::vector<std::string> enum_errors;
    };
    const Case cases[] = {
        {"seventeen lines keep sixteen",
         "uid = \"long\"\n" + repeat(17, [](u32 i) { return "line { text = \"t" + std::to_string(i) + "\" }\n"; }),
         [](const D& d) {
             ASSERT_EQ(d.line.count(), 16u);
             EXPECT_STREQ(d.line[15].text.text(), "t15");
         },
         {}},
        {"a line of only a character and a text",
         "uid = \"short\"\nline { character = \"panda\" text = \"hi\" }\n",
         [](const D& d) {
             ASSERT_EQ(d.line.count(), 1u);
             EXPECT_STREQ(d.line[0].character.text(), "panda");
             EXPECT_STREQ(d.line[0].emotion.text(), "default");
             EXPECT_EQ(d.line[0].position.value(), u32(D::positionLeft));
             EXPECT_STREQ(d.line[0].position.name(), "Left");
         },
         {}},
        {"capitals name the item",
         "line { position = \"RIGHT\" }\nline { position = \"Center\" }\n",
         [](const D& d) {
             EXPECT_EQ(d.line[0].position.value(), u32(D::positionRight));
             EXPECT_EQ(d.line[1].position.value(), u32(D::positionCenter));
         },
         {}},
        {"an unknown item keeps Left",
         "line { position = \"above\" }\n",
         [](const D& d) { EXPECT_EQ(d.line[0].position.value(), u32(D::positionLeft)); },
         {"unknown item \"above\" of \"kt.Comics.CharacterPosition\", ignoring assignment\n"}},
        {"a dialog without uid has an empty name",
         "line { }\n",
         [](const D& d) {
             EXPECT_STREQ(d.uid.text(), "");
             EXPECT_EQ(d.uid.hash(), StringUtil::hash(""));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pattern = dialog_folder({{"dialog-case.tc", "dialog {\n" + c.dialog + "}\n"}});
        log.clear();
        comics->load_dialogs(pattern.c_str());
        EXPECT_EQ(lines("error", "Enum"), c.enum_errors);
        ASSERT_EQ(comics->dialog_count(), 1u);
        c.check(*comics->dialog_at(0));
    }
}

TEST_F(ComicsTest, TheFirstDialogOfANameWinsAndAReloadReadsTheFilesAgain) {
    Log::set_level(5);
    const std::string pattern =
        dialog_folder({{"dialog-a.tc", "dialog { uid = \"twice\" line { text = \"first\" } }\n"
                                       "dialog { uid = \"a-only\" }\n"},
                       {"dialog-b.tc", "dialog { uid = \"twice\" line { text = \"second\" } }\n"},
                       {"dialog-c.tc", "dialog { uid = \"broken\" }\n}\n"},
                       {"other.tc", "dialog { uid = \"elsewhere\" }\n"}});
    log.clear();
    comics->load_dialogs(pattern.c_str());
    EXPECT_EQ(lines("note", "kt.Comics"), std::vector<std::string>{"loaded 3 dialogs\n"});
    ASSERT_EQ(comics->dialog_count(), 3u);
    const D* twice = comics->find_dialog("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(twice->line[0].text.text(), "first");
    EXPECT_NE(comics->find_dialog("a-only"), nullptr);
    EXPECT_EQ(comics->find_dialog("elsewhere"), nullptr) << "not a dialog file";
    EXPECT_EQ(comics->find_dialog("broken"), nullptr) << "a file that does not parse";
    EXPECT_EQ(comics->dialog_at(3), nullptr);

    // A reload without a pattern reads the same files as they are now.
    file("dialogs/dialog-a.tc", "dialog { uid = \"twice\" line { text = \"changed\" } }\n");
    comics->load_dialogs(nullptr);
    ASSERT_EQ(comics->dialog_count(), 2u);
    EXPECT_EQ(comics->find_dialog("a-only"), nullptr) << "removed from the files";
    EXPECT_STREQ(comics->find_dialog("twice")->line[0].text.text(), "changed");
}

TEST_F(ComicsTest, TheProgramsComicsFilesLoadWithoutAWarningAndWriteThePythonTexts) {
    Log::set_level(5);
    log.clear();
    comics->load_config(TARVOS_PROGRAM_DATA_DIR "/config/comics.tc");
    comics->load_dialogs(TARVOS_PROGRAM_DATA_DIR "/config/dialog-*.tc");
    // The dialog box's pictures name the atlas "comics" of the interface package, which this test has not loaded.
    std::vector<std::string> found = complaints();
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const std::string& line) {
                                   return line.find("|TextureImage|") != std::string::npos ||
                                          line.find("|ResourceCache|") != std::string::npos;
                               }),
                found.end());
    EXPECT_TRUE(found.empty()) << found.front();
    // The forest's intro, end and gate dialogs, the dashboard's four test dialogs and the 22 of the forest levels
    // (5 + 6 + 5 + 6).
    EXPECT_EQ(lines("note", "kt.Comics"), std::vector<std::string>{"loaded 29 dialogs\n"});

    C config = comics->config();
    Serializable s(&config, &C::attribute_table());
    EXPECT_EQ(written(s), config_test::ref_text("comics-demo"));
    for (const char* uid : {"forest-intro", "forest-end", "forest-gate"}) {
        SCOPED_TRACE(uid);
        const D* found = comics->find_dialog(uid);
        ASSERT_NE(found, nullptr);
        D dialog = *found;
        Serializable d(&dialog, &D::attribute_table());
        EXPECT_EQ(written(d), config_test::ref_text(std::string("dialog-") + uid));
    }
    // The dialogs the mission's dashboard lists for the forest levels that exist: Forest01 to Forest04 with 5, 6, 5
    // and 6 dialogs.
    const u32 counts[] = {5, 6, 5, 6};
    for (u32 level = 0; level < 4; ++level)
        for (u32 d = 1; d <= counts[level]; ++d) {
            const std::string uid = "Ep01-Forest0" + std::to_string(level + 1) + ".d" + std::to_string(d);
            const D* found = comics->find_dialog(uid.c_str());
            ASSERT_NE(found, nullptr) << uid;
            EXPECT_GT(found->line.count(), 0u) << uid;
        }
    log.clear();
    D::register_position_enum(); // again: nothing to register, nothing to report
    EXPECT_TRUE(complaints().empty());
}

} // namespace
