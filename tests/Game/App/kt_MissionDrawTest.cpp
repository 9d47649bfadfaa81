// The mission frame's 2D figures against mission_draw_ref.py (the treasure panel's layout and cells, the pulse, the
// clamp, the menus' opacity from their rules) and the cursor's decision table.
#include "Game/App/kt_App.h"
#include "Game/App/kt_Mission.h"

#include "Core/app/Localization.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/DebugDraw/dbg_MessageBoard.h"
#include "Engine/Render2D/Render2DGLSupport.h"
#include "AppUiSupport.h"
#include "ImageTestSupport.h"
#include "Platform/d3d9/GLTestSupport.h"
#include "ReferenceScript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Mission = ktw1::Kitewing01App::Mission;

const std::map<std::string, std::string>& draw_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_DRAW_REF);
    return sections;
}
// The numbers of each line of a section.
std::vector<std::vector<double>> draw_rows(const std::string& name) {
    std::vector<std::vector<double>> out;
    std::istringstream in(draw_reference().count(name) ? draw_reference().at(name) : "");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<double> row;
        for (double v; fields >> v;)
            row.push_back(v);
        out.push_back(row);
    }
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

constexpr double Near = 1e-3;

TEST(MissionDraw, TreasurePanelLayoutIsTheModel) {
    for (const std::vector<double>& row : draw_rows("panel")) {
        ASSERT_EQ(row.size(), 24u);
        const u32 counts[3] = {u32(row[2]), u32(row[3]), u32(row[4])};
        const Mission::TreasurePanelLayout layout = Mission::treasure_panel_layout(u32(row[0]), u32(row[1]), counts);
        const std::string where = std::to_string(row[0]) + "x" + std::to_string(row[1]);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(layout.per_row[k], u32(row[5 + k])) << where;
            EXPECT_EQ(layout.rows[k], u32(row[8 + k])) << where;
            EXPECT_NEAR(layout.group_top[k], row[13 + k], Near) << where;
        }
        EXPECT_NEAR(layout.left, row[11], Near) << where;
        EXPECT_NEAR(layout.top, row[12], Near) << where;
        const f32 got[8] = {layout.bg_x,   layout.bg_y,   layout.bg_w,   layout.bg_h,
                            layout.gold_x, layout.gold_y, layout.gold_w, layout.gold_h};
        for (u32 i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], row[16 + i], Near) << where << " box value " << i;
    }
}

TEST(MissionDraw, TheGoldBoxReadsTheWholeCountsOfGoldAndMaxGold) {
    struct Case {
        f32 gold, max_gold;
        const char* text;
    };
    for (const Case& c : {Case{12.9f, 40.0f, "12/40"}, Case{0.0f, 32.0f, "0/32"}, Case{32.0f, 32.0f, "32/32"},
                          Case{-3.0f, std::nanf(""), "0/0"}}) {
        char text[24];
        Mission::treasure_gold_text(c.gold, c.max_gold, text);
        EXPECT_STREQ(text, c.text) << c.gold << " of " << c.max_gold;
    }
}

TEST(MissionDraw, TreasureCellsAreTheModelsRectanglesTwoRowsPerGroup) {
    const u32 counts[3] = {9, 6, 5};
    const Mission::TreasurePanelLayout layout = Mission::treasure_panel_layout(1280, 720, counts);
    EXPECT_EQ(layout.rows[0], 2u);
    EXPECT_EQ(layout.rows[1], 2u);
    EXPECT_EQ(layout.rows[2], 2u);
    u32 seen = 0;
    for (const std::vector<double>& row : draw_rows("cells")) {
        ASSERT_EQ(row.size(), 11u);
        Mission::TreasureRecord t;
        Mission::treasure_cell(layout, u32(row[5]), u32(row[6]), t);
        EXPECT_NEAR(t.left, row[7], Near) << row[5] << "/" << row[6];
        EXPECT_NEAR(t.top, row[8], Near) << row[5] << "/" << row[6];
        EXPECT_NEAR(t.right, row[9], Near) << row[5] << "/" << row[6];
        EXPECT_NEAR(t.bottom, row[10], Near) << row[5] << "/" << row[6];
        EXPECT_TRUE(t.flags & Mission::TreasureRecord::flagUiRectValid);
        ++seen;
    }
    EXPECT_EQ(seen, 20u);
    // A kind outside 0-2 takes the small cells.
    Mission::TreasureRecord odd, small;
    Mission::treasure_cell(layout, 7, 3, odd);
    Mission::treasure_cell(layout, 0, 3, small);
    EXPECT_FLOAT_EQ(odd.left, small.left);
    EXPECT_FLOAT_EQ(odd.bottom, small.bottom);
}

TEST(MissionDraw, PulseClampAndMenuOpacityAreTheModels) {
    for (const std::vector<double>& row : draw_rows("pulse"))
        EXPECT_NEAR(Mission::treasure_pulse(f32(row[0])), row[1], 1e-5) << row[0];
    for (const std::vector<double>& row : draw_rows("clamp"))
        EXPECT_NEAR(Mission::clamp_unit(f32(row[0])), row[1], 1e-6) << row[0];
    for (const std::vector<double>& row : draw_rows("death"))
        EXPECT_NEAR(Mission::menu_opacity(true, f32(row[0])), row[1], 1e-5) << row[0];
    EXPECT_FLOAT_EQ(Mission::menu_opacity(false, 0.0f), 1.0f);
}

TEST(MissionDraw, TreasureFlightFollowsTheBezierAtTSquaredOfItsLength) {
    const std::vector<std::vector<double>> rows = draw_rows("flight");
    ASSERT_EQ(rows.size(), 12u);
    const u32 counts[3] = {9, 6, 5};
    Mission::TreasureRecord t;
    Mission::treasure_cell(Mission::treasure_panel_layout(1280, 720, counts), 1, 0, t);
    const f32 cx = 0.5f * (t.left + t.right), cy = 0.5f * (t.top + t.bottom);
    EXPECT_NEAR(cx, rows[0][0], Near);
    EXPECT_NEAR(cy, rows[0][1], Near);
    Curve curve;
    Mission::treasure_flight_curve(curve, 1280, 720, cx, cy);
    EXPECT_NEAR(curve.length(), rows[0][2], 0.01);
    for (size_t i = 1; i < rows.size(); ++i) {
        const Vector3 p = Mission::treasure_flight_point(curve, f32(rows[i][0]));
        EXPECT_NEAR(p.x, rows[i][1], 0.01) << rows[i][0];
        EXPECT_NEAR(p.y, rows[i][2], 0.01) << rows[i][0];
    }
}

// Flights of a stage without a level (its camera at its defaults, no particle class registered: the icons fly
// alone): each of eight collected treasures flies for 1.2 s, then pulses for 0.3 s; the ninth gets no slot.
TEST(MissionDraw, EightFlightsRunForTheirTimeThenPulseAndANinthGetsNoSlot) {
    Mission mission;
    const u32 counts[3] = {9, 0, 0};
    const Mission::TreasurePanelLayout layout = Mission::treasure_panel_layout(1280, 720, counts);
    for (u32 i = 0; i < 9; ++i) {
        Mission::TreasureRecord t;
        t.index = i;
        t.icon_i = 0;
        Mission::treasure_cell(layout, 0, i, t);
        t.flags |= Mission::TreasureRecord::flagCollected;
        mission.treasure_list().push_back(t);
    }
    ASSERT_EQ(mission.treasure_list().count(), 9u);
    for (u32 i = 0; i < 9; ++i)
        mission.start_treasure_flight(i);
    Array<Mission::TreasureRecord>& list = mission.treasure_list();
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].flight_slot, i32(i));
        EXPECT_TRUE(mission.treasure_flight(i).flags & Mission::TreasureFlight::flagFlying);
        EXPECT_FLOAT_EQ(mission.treasure_flight(i).duration, 1.2f);
    }
    EXPECT_EQ(list[8].flight_slot, -1);
    EXPECT_FALSE(list[8].flags & Mission::TreasureRecord::flagPulsing);
    // 1.2 s exactly is not over the duration; the next step ends every flight and starts the pulses.
    mission.update_treasure_flights(0.6f);
    mission.update_treasure_flights(0.6f);
    EXPECT_TRUE(mission.treasure_flight(0).flags & Mission::TreasureFlight::flagFlying);
    mission.update_treasure_flights(0.05f);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_FALSE(mission.treasure_flight(i).flags & Mission::TreasureFlight::flagFlying);
        EXPECT_EQ(list[i].flight_slot, -1);
        EXPECT_TRUE(list[i].flags & Mission::TreasureRecord::flagPulsing);
        EXPECT_FLOAT_EQ(list[i].pulse_length, 0.3f);
    }
    mission.update_treasure_flights(0.2f);
    EXPECT_TRUE(list[0].flags & Mission::TreasureRecord::flagPulsing);
    mission.update_treasure_flights(0.15f);
    EXPECT_FALSE(list[0].flags & Mission::TreasureRecord::flagPulsing);
    // The slots are free again.
    mission.start_treasure_flight(8);
    EXPECT_EQ(list[8].flight_slot, 0);
}

TEST(MissionDraw, PromptsFadeInOverAFifthAndOutOverTwoFifthsAndTheirWidthFollowsTheLabel) {
    for (const std::vector<double>& row : draw_rows("prompts"))
        EXPECT_NEAR(Mission::prompt_fade(u32(row[0]), f32(row[1])), row[2], 1e-5) << row[0] << " " << row[1];
    std::istringstream in(draw_reference().count("widths") ? draw_reference().at("widths") : "");
    u32 seen = 0;
    for (std::string line; std::getline(in, line); ++seen) {
        std::istringstream fields(line);
        u32 h = 0, bytes = 0;
        double width = 0.0;
        std::string label;
        fields >> h >> bytes >> width;
        std::getline(fields >> std::ws, label);
        ASSERT_EQ(label.size(), bytes) << line;
        EXPECT_NEAR(Mission::prompt_width(0.06f * f32(h), label.c_str()), width, 1e-3) << line;
    }
    EXPECT_EQ(seen, 4u);
}

// Every interface table gives the prompts' command words and the grab label, so that a prompt's "$" words expand.
TEST(MissionDraw, EveryInterfaceTableGivesThePromptsWords) {
    for (const char* language : {"EN", "RU", "DE", "ES", "FR"}) {
        SCOPED_TRACE(language);
        test::LogSession log;
        Localization tables;
        ASSERT_TRUE(tables.load_strings(
            language, (std::string(TARVOS_PROGRAM_DATA_DIR) + "/text/GUI-" + language + ".inf").c_str()));
        tables.select_locale(language, nullptr);
        for (const std::string& line : log.lines())
            EXPECT_TRUE(line.rfind("warning|", 0) != 0 && line.rfind("error|", 0) != 0) << line;
        for (const char* id : {"CTRL--INTERACT", "CTRL--GRAB", "IDS_GRAB"}) {
            const char16_t* text = tables.find(id);
            EXPECT_TRUE(text && *text) << id;
        }
        if (std::string(language) == "EN") {
            char16_t out[64];
            tables.expand_utf8("$CTRL--GRAB $IDS_GRAB", out, 64);
            EXPECT_EQ(std::u16string(out), u"[F] Grab");
        }
    }
}

TEST(MissionDraw, CursorShowsAfterKeyboardOrMouseOnlyMouseWhileHolding) {
    struct Case {
        u32 input_class;
        bool holding, death_menu, keyboard_aim, shown;
    };
    const Case cases[] = {
        {0, false, false, false, true}, {2, false, false, false, true}, {1, false, false, false, false},
        {0, true, false, false, false}, {2, true, false, false, true},  {1, true, false, false, false},
        {2, false, true, false, false}, {0, false, true, false, false}, {2, false, false, true, false},
        {0, false, false, true, false}, {2, true, true, false, false},  {3, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mission::cursor_shown(c.input_class, c.holding, c.death_menu, c.keyboard_aim), c.shown)
            << c.input_class << " holding " << c.holding << " death " << c.death_menu << " aim " << c.keyboard_aim;
}

// A frame at 1280 x 720 on llvmpipe with no player yet: the clear colour where nothing is drawn and the
// "click to start" box from x 390 to 890 in the model's blended colour.
TEST(MissionDrawGL, NoPlayerFrameShowsTheClearColourAndTheClickToStartBox) {
    constexpr u32 Width = 1280, Height = 720;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    {
        r2d_test::Rig rig(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        const std::vector<std::vector<double>> colours = draw_rows("clickcolour");
        ASSERT_EQ(colours.size(), 2u);
        Mission mission;
        mission.draw();
        const test::Image image = d3d9_test::read_back_colour(rig.render->d3d_device());
        struct Probe {
            u32 x, y;
            u32 colour; // row of the reference
        };
        const Probe probes[] = {{10, 10, 1},   {640, 200, 1}, {389, 325, 1}, {891, 325, 1}, {640, 299, 1},
                                {640, 351, 1}, {391, 302, 0}, {888, 347, 0}, {400, 325, 0}, {880, 310, 0}};
        bool ok = true;
        for (const Probe& p : probes) {
            const u8* px = image.at(p.x, p.y);
            for (u32 c = 0; c < 3; ++c) {
                const int want = int(colours[p.colour][c]);
                if (std::abs(int(px[c]) - want) > 2) {
                    ok = false;
                    ADD_FAILURE() << "(" << p.x << ", " << p.y << ") channel " << c << ": " << int(px[c]) << " not "
                                  << want;
                }
            }
        }
        if (!ok)
            test::write_png("mission-no-player-actual.png", image);
    }
    win32::shutdown();
}

// The level-start fade of a mission frame at 1280 x 720 on llvmpipe, with no level to load: its black quad over the
// clear colour at the fade's times, read from the frame's pixels, as mission_draw_ref.py blends it.
TEST(MissionDrawGL, TheLevelStartFadeDarkensTheFrameByItsOpacity) {
    constexpr u32 Width = 1280, Height = 720;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    {
        r2d_test::Rig rig(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        // The fade's declaration, program and shader.
        const std::string render_package = test::read_file(TARVOS_KT_RENDER_PACKAGE);
        InMemStream stream(render_package.data(), u32(render_package.size()));
        ASSERT_TRUE(!render_package.empty() && rig.cache->read_package(stream, TARVOS_KT_RENDER_PACKAGE));
        Mission mission;
        mission.start_level();
        ASSERT_TRUE(mission.fading_in());
        u32 elapsed_ms = 0;
        for (const std::vector<double>& row : draw_rows("startfade")) {
            ASSERT_EQ(row.size(), 4u);
            if (u32(row[0]) > elapsed_ms) {
                mission.update(u32(row[0]) - elapsed_ms);
                elapsed_ms = u32(row[0]);
            }
            ASSERT_TRUE(mission.fading_in()) << elapsed_ms;
            mission.draw();
            const test::Image image = d3d9_test::read_back_colour(rig.render->d3d_device());
            bool ok = true;
            for (const auto& probe : {std::pair<u32, u32>{10, 10}, {640, 200}, {1200, 600}}) {
                const u8* px = image.at(probe.first, probe.second);
                for (u32 c = 0; c < 3; ++c)
                    if (std::abs(int(px[c]) - int(row[1 + c])) > 2) {
                        ok = false;
                        ADD_FAILURE() << elapsed_ms << " ms (" << probe.first << ", " << probe.second << ") channel "
                                      << c << ": " << int(px[c]) << " not " << row[1 + c];
                    }
            }
            if (!ok)
                test::write_png("mission-start-fade-" + std::to_string(elapsed_ms) + ".png", image);
        }
        mission.unload_level();
    }
    win32::shutdown();
}

// The developer overlays of a 1280 x 720 frame on llvmpipe, the stage registered with an application: the statistics
// box and its bar once Shift+F11's switch is on, the script log's line in grey while it is shown, gone after H; the
// render statistics drawn after the scene are one more draw call between the frame's two snapshots.
TEST(MissionDrawGL, TheStatisticsBoxAndTheScriptLogDrawOverTheFrame) {
    constexpr u32 Width = 1280, Height = 720;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    {
        r2d_test::Rig rig(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        // The application's start-up makes the debug drawing's buffers on its device (an earlier test's are gone
        // with its device).
        DbgDraw::uninitialize();
        DbgDraw::initialize(rig.render);
        ktw1::Kitewing01App app;
        Mission mission;
        app.add_stage(&mission, ktw1::Kitewing01App::StageMission);
        game3d::MessageBoard* board = game3d::MessageBoard::Instance();
        board->clear();
        board->add_line("overlay line 7");
        const std::vector<std::vector<double>> box = draw_rows("scriptlog");
        ASSERT_EQ(box.size(), 1u);
        ASSERT_EQ(box[0].size(), 7u);
        // The pixels of the line's cells that show the grey (within 2), and those that are neither it nor a blend of
        // it over the clear colour.
        const auto log_pixels = [&](const test::Image& image, u32& grey, u32& foreign) {
            grey = foreign = 0;
            const int clear[3] = {0x8C, 0x99, 0xE5};
            for (u32 y = u32(box[0][1]); y < u32(box[0][3]); ++y)
                for (u32 x = u32(box[0][0]); x < u32(box[0][2]); ++x) {
                    const u8* px = image.at(x, y);
                    bool is_grey = true, on_blend = true;
                    // The share of grey the red channel says, checked on the others.
                    const double t = double(clear[0] - px[0]) / double(clear[0] - int(box[0][4]));
                    for (u32 c = 0; c < 3; ++c) {
                        is_grey = is_grey && std::abs(int(px[c]) - int(box[0][4 + c])) <= 2;
                        const double blend = clear[c] + t * (box[0][4 + c] - clear[c]);
                        on_blend = on_blend && std::abs(double(px[c]) - blend) <= 3.0 && t >= -0.02 && t <= 1.02;
                    }
                    grey += is_grey;
                    foreign += !on_blend;
                }
        };
        const auto probe = [&](const test::Image& image, const char* section, const char* name) {
            bool ok = true;
            for (const std::vector<double>& row : draw_rows(section)) {
                const u8* px = image.at(u32(row[0]), u32(row[1]));
                for (u32 c = 0; c < 3; ++c)
                    if (std::abs(int(px[c]) - int(row[2 + c])) > 2) {
                        ok = false;
                        ADD_FAILURE() << name << " (" << row[0] << ", " << row[1] << ") channel " << c << ": "
                                      << int(px[c]) << " not " << row[2 + c];
                    }
            }
            if (!ok)
                test::write_png(std::string("mission-overlays-actual-") + name + ".png", image);
        };

        app._overlay.set_visible(true);
        mission.draw();
        const test::Image shown = d3d9_test::read_back_colour(rig.render->d3d_device());
        probe(shown, "overlays", "shown");
        u32 grey = 0, foreign = 0;
        log_pixels(shown, grey, foreign);
        EXPECT_GE(grey, 20u) << "the line's glyphs";
        EXPECT_EQ(foreign, 0u) << "nothing but the line in its cells";
        const auto calls = [](const u32(&stats)[Mission::RenderStatCount]) {
            return stats[AppStatsOverlay::counterDIP] + stats[AppStatsOverlay::counterDP] +
                   stats[AppStatsOverlay::counterDPUP];
        };
        EXPECT_EQ(calls(mission.render_stats_after()), calls(mission.render_stats()) + 1) << "the statistics line";
        EXPECT_GT(mission.render_stats_after()[AppStatsOverlay::counterPPF],
                  mission.render_stats()[AppStatsOverlay::counterPPF]);
        if (::testing::Test::HasFailure())
            test::write_png("mission-overlays-actual-shown.png", shown);

        // H hides the log with the HUD; Shift+F11's switch off hides the box and draws no statistics line.
        mission.on__keyboard_key_released('H');
        EXPECT_FALSE(mission.screen_log_visible());
        app._overlay.set_visible(false);
        mission.draw();
        const test::Image hidden = d3d9_test::read_back_colour(rig.render->d3d_device());
        log_pixels(hidden, grey, foreign);
        EXPECT_EQ(grey, 0u) << "no line while the log is hidden";
        const std::vector<std::vector<double>> overlays = draw_rows("overlays");
        const std::vector<double>& outside = overlays.back();
        for (const std::vector<double>& row : overlays) {
            const u8* px = hidden.at(u32(row[0]), u32(row[1]));
            for (u32 c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(int(px[c]) - int(outside[2 + c])), 2) << "(" << row[0] << ", " << row[1] << ")";
        }
        EXPECT_EQ(calls(mission.render_stats_after()), calls(mission.render_stats()));
        if (::testing::Test::HasFailure())
            test::write_png("mission-overlays-actual-hidden.png", hidden);
        board->clear();
    }
    win32::shutdown();
}

// A prompt's frames at 640 x 360 on llvmpipe over the built KT-UI: its black background, shown and half faded out, in
// the model's rectangle and blended colour, clear around it.
TEST(MissionDrawGL, APromptsBackgroundIsTheModelsRectangleAndBlend) {
    constexpr u32 Width = 640, Height = 360;
    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    {
        r2d_test::Rig rig(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        ASSERT_TRUE(app_test::read_ui(rig.cache)) << rig.log.raw_text();
        TextureImage background;
        background.construct("ui.bg_black");
        ASSERT_EQ(background.frame_count(), 1u);
        const Font2D font = FontList::get_font("font'menu-item.outlined");
        for (const std::vector<double>& row : draw_rows("prompt-frame")) {
            ASSERT_EQ(row.size(), 26u);
            Mission::InteractionPrompt p;
            p.state = u32(row[0]);
            p.time = f32(row[1]);
            p.text.assign("$CTRL--INTERACT Interact");
            p.x = 320.0f;
            p.y = 180.0f;
            p.height = 0.06f * f32(Height);
            p.width = Mission::prompt_width(p.height, "Interact");
            if (rig.render->begin()) {
                rig.render->clear(0xFF8C99E5u, 1.0f);
                Render2D* r = Render2D::Instance();
                r->begin();
                Mission::draw_prompt(*r, p, background, font);
                r->end();
                rig.render->end();
            }
            const test::Image image = d3d9_test::read_back_colour(rig.render->d3d_device());
            bool ok = true;
            for (u32 probe = 0; probe < 4; ++probe) {
                const double* q = &row[6 + probe * 5];
                const u8* px = image.at(u32(q[0]), u32(q[1]));
                for (u32 c = 0; c < 3; ++c)
                    if (std::abs(int(px[c]) - int(q[2 + c])) > 2) {
                        ok = false;
                        ADD_FAILURE() << "state " << p.state << " (" << q[0] << ", " << q[1] << ") channel " << c
                                      << ": " << int(px[c]) << " not " << q[2 + c];
                    }
            }
            if (!ok)
                test::write_png("mission-prompt-actual-" + std::to_string(p.state) + ".png", image);
        }
    }
    win32::shutdown();
}

} // namespace
