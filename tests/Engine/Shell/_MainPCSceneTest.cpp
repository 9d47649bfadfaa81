// The placeholder scene's document: the numbers it gives the stage, and the documents it refuses, each
// with the reason logged on "Scene" and a false result. The stage over the demo level, with the visual world a
// module of the frame's update pass as in the game: the level's plants and grass advance once a frame, and the
// first frame's debug pass draws the characters into a ready debug drawing.
#include "Engine/Shell/_MainPCScene.h"

#include "Core/app/CommandLine.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/WorldHarness.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_StaticMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string SceneText = R"({
    "frame": {"width": 320, "height": 200},
    "clear": "0xFF102030",
    "triangle": [
        {"x": 10.25, "y": 20.5, "colour": "0xFFFF0000"},
        {"x": 100, "y": 30.75, "colour": "FF00FF00"},
        {"x": 50.5, "y": 150, "colour": "0x800000FF"}
    ],
    "quad": {"left": 200, "top": 40, "width": 64, "height": 32, "atlas": "scene", "frame": "quad"}
})";

// The numbers of the document, parsed from memory.
bool read_text(const std::string& text, SceneNumbers& out) {
    DataTree tree;
    DataParser parser;
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_TRUE(parser.parse(&stream, &tree, DataParser::formatJSON)) << parser.error_text();
    return scene_numbers(tree, out);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(SceneFile, AWholeSceneGivesItsNumbers) {
    test::LogSession log;
    SceneNumbers s;
    ASSERT_TRUE(read_text(SceneText, s));
    EXPECT_EQ(s.width, 320u);
    EXPECT_EQ(s.height, 200u);
    EXPECT_EQ(s.clear, 0xFF102030u);
    EXPECT_EQ(s.triangle[0].x, 10.25f);
    EXPECT_EQ(s.triangle[0].y, 20.5f);
    EXPECT_EQ(s.triangle[0].colour, 0xFFFF0000u);
    EXPECT_EQ(s.triangle[1].colour, 0xFF00FF00u);
    EXPECT_EQ(s.triangle[2].x, 50.5f);
    EXPECT_EQ(s.triangle[2].colour, 0x800000FFu);
    EXPECT_EQ(s.quad_left, 200.0f);
    EXPECT_EQ(s.quad_top, 40.0f);
    EXPECT_EQ(s.quad_width, 64u);
    EXPECT_EQ(s.quad_height, 32u);
    EXPECT_STREQ(s.atlas, "scene");
    EXPECT_STREQ(s.frame, "quad");
}

TEST(SceneFile, IncompleteOrMistypedScenesAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* error; // the first error line on "Scene"
    };
    const Case cases[] = {
        {"no frame", replaced(SceneText, "\"frame\": {", "\"size\": {"), "no \"frame\" in smoke-scene.json\n"},
        {"two vertices",
         replaced(SceneText, R"(,
        {"x": 50.5, "y": 150, "colour": "0x800000FF"})",
                  ""),
         "no \"2\" in smoke-scene.json\n"},
        {"short colour", replaced(SceneText, "0xFF102030", "0xF10203"),
         "\"clear\" must be a colour 0xAARRGGBB, not \"0xF10203\"\n"},
        {"colour of letters", replaced(SceneText, "FF00FF00", "GG00FF00"),
         "\"colour\" must be a colour 0xAARRGGBB, not \"GG00FF00\"\n"},
        {"colour as a number", replaced(SceneText, "\"0xFF102030\"", "4279246896"),
         "\"clear\" of \"/\" must be a text, keeping its default\n"},
        {"negative width", replaced(SceneText, "\"width\": 64", "\"width\": -64"),
         "\"width\" must be a whole number from 0 to 16384\n"},
        {"fractional height", replaced(SceneText, "\"height\": 32", "\"height\": 32.5"),
         "\"height\" must be a whole number from 0 to 16384\n"},
        {"long atlas name", replaced(SceneText, "\"scene\"", "\"" + std::string(40, 'a') + "\""),
         "\"atlas\" is longer than 31 characters\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogSession log;
        SceneNumbers s;
        EXPECT_FALSE(read_text(c.text, s));
        std::vector<std::string> errors;
        for (const std::string& line : log.lines())
            if (line.rfind("error|Scene|", 0) == 0)
                errors.push_back(line.substr(12));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], c.error);
    }
}

// The stage as the placeholder application runs it (the program's world configuration and actions, the data folder
// as the working folder), in the world harness, whose modules are registered in the game's order.
class SceneStageTest : public world_test::WorldHarness {
protected:
    static constexpr u32 FrameMs = 16;

    void SetUp() override {
        // Started without -smoketest (whatever an earlier case of the process started with), so the hero stands in.
        const CommandLine plain("");
        Core::Instance()->initialize(nullptr, "", &plain);
        WorldHarness::SetUp();
        ASSERT_NE(getcwd(previous_dir, sizeof(previous_dir)), nullptr);
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        ASSERT_TRUE(world->process_config("config/world.tc"));
        game3d::Character::load_actions("config/action/*.tc");
        ASSERT_TRUE(VisualWorld3D::Instance()->enabled()) << "the frame's update pass advances the visual world";
        stage.initialize();
    }
    void TearDown() override {
        stage.uninitialize();
        EXPECT_EQ(chdir(previous_dir), 0);
        WorldHarness::TearDown();
        Core::Instance()->uninitialize();
    }

    // n frames as the main loop runs them: the update pass, then the stage.
    void frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            step(1, f32(FrameMs));
            stage.update(FrameMs);
        }
    }
    // The swaying meshes of the visual world's scenes.
    static std::vector<const VisualStaticMesh*> swaying() {
        std::vector<const VisualStaticMesh*> out;
        for (const VisualWorld3D::Scene* scene : VisualWorld3D::Instance()->scenes())
            for (const Node3D* node : scene->nodes())
                if (const auto* mesh = dynamic_cast<const VisualStaticMesh*>(node); mesh && mesh->sway())
                    out.push_back(mesh);
        return out;
    }

    SceneStage stage;
    char previous_dir[4096] = {};
};

// Each advance adds the frame's seconds to a plant's sway time and to the grass's waving clock, so after n frames
// both have run n x 0.016 s.
TEST_F(SceneStageTest, TheLevelsPlantsSwayAndItsGrassWavesOnceAFrame) {
    const std::vector<const VisualStaticMesh*> plants = swaying();
    ASSERT_EQ(plants.size(), 5u) << "the five reeds of data/level/level.tc";
    std::vector<f32> before;
    for (const VisualStaticMesh* plant : plants)
        before.push_back(plant->sway()->phase_time);
    const f32 clock = DynamicBillboard::clock();
    constexpr u32 Frames = 50;
    frames(Frames);
    const f32 seconds = Frames * FrameMs * 0.001f;
    for (size_t i = 0; i < plants.size(); ++i)
        EXPECT_NEAR(plants[i]->sway()->phase_time - before[i], seconds, 1e-4f) << i;
    EXPECT_NEAR(DynamicBillboard::clock() - clock, seconds, 1e-4f);
}

TEST_F(SceneStageTest, TheFirstFramesDebugPassDrawsTheCharactersWithoutAnAssertion) {
    test::AssertRecorder asserts;
    frames(1);
    bool hero = false;
    for (const auto& entry : game3d::Character::live_table())
        hero = hero || (entry.value && entry.value->subclass_id() == StringUtil::hash("hero"));
    ASSERT_TRUE(hero) << "the demo hero stands in the level";
    stage.draw();
    for (const test::AssertRecorder::Failure& failure : asserts.failures())
        ADD_FAILURE() << failure.file << "(" << failure.line << "): " << failure.expression;
}

} // namespace
