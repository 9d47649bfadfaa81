// The mission stage's interaction prompts over the program's own content, the frame's scenes and 2D parts under
// the settings, and the stage's character controller under the keys.
#include "MissionTestSupport.h"
#include "Game/Comics/kt_ComicsDialogPlayer.h"

TEST_F(MissionPromptTest, APromptsTextAndWidthFollowItsActorsTagAndMessage) {
    play();
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    Actor* plain = spawn("plain", 0.0f);
    Actor* crate = spawn("grab", 2.0f);
    ASSERT_TRUE(plain && crate);
    crate->set_tag(Actor::tag_mask("Grabbable"));
    const f32 h = window_height();
    ASSERT_GT(h, 0.0f);
    for (const std::vector<std::string>& row : [] {
             std::vector<std::vector<std::string>> rows;
             std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("prompt-words"));
             for (std::string line; std::getline(in, line);) {
                 std::istringstream f(line);
                 std::string c, w;
                 f >> c >> w;
                 std::string text;
                 std::getline(f >> std::ws, text);
                 rows.push_back({c, w, text});
             }
             return rows;
         }()) {
        const std::string& which = row[0];
        Actor* actor = which.rfind("grab", 0) == 0 ? crate : plain;
        if (which.find("message") != std::string::npos)
            SharedData::actors().set_string_var(actor->uid(), "message", "Read me");
        slot[0].target = which.rfind("grab", 0) == 0 ? 0 : actor->uid();
        slot[0].grab = which.rfind("grab", 0) == 0 ? actor->uid() : 0;
        mission->update_prompts(0.0625f);
        const Mission::InteractionPrompt* p = prompt_of(which.rfind("grab", 0) == 0 ? "grab" : "plain");
        ASSERT_NE(p, nullptr) << which;
        EXPECT_STREQ(p->text.text(), row[2].c_str()) << which;
        EXPECT_NEAR(p->height, 0.06f * h, 1e-4f) << which;
        EXPECT_NEAR(p->width, std::stod(row[1]) * h, 1e-3f) << which;
    }
    // The anchor is the actor's screen point, raised by its "offset".
    const Mission::InteractionPrompt* p = prompt_of("grab");
    ASSERT_NE(p, nullptr);
    Vector2 at;
    mission->camera().world_to_screen(2.0f, 1.0f, 0.0f, at);
    EXPECT_NEAR(p->x, at.x, 1e-3f);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
    SharedData::actors().set_number_var(crate->uid(), "offset", 1.5f);
    mission->update_prompts(0.0625f);
    p = prompt_of("grab");
    ASSERT_NE(p, nullptr);
    mission->camera().world_to_screen(2.0f, 2.5f, 0.0f, at);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
}

// The script of frames from mission_draw_ref.py: appearing, showing and fading, a target that returns while its
// prompt fades, dropped targets, the two-player flicker and an actor that goes.
TEST_F(MissionPromptTest, PromptsRunTheModelsScriptOfFrames) {
    play();
    mission->join(1);
    ASSERT_NE(mission->player_actor(1), nullptr);
    mission->set_character_controller(0, &slot[0]);
    mission->set_character_controller(1, &slot[1]);
    Actor* busy = spawn("D", 4.0f);
    Actor* pickup = spawn("E", 5.0f);
    ASSERT_TRUE(spawn("A", 0.0f) && spawn("B", 1.0f) && spawn("C", 2.0f) && busy && pickup);
    SharedData::actors().set_boolean_var(busy->uid(), "in_progress", true);
    pickup->set_tag(Actor::tag_mask("Pickup"));
    Actor::find_by_uid(actors["C"])->set_tag(Actor::tag_mask("Grabbable"));

    std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("prompt-run"));
    u32 frame = 0;
    for (std::string line; std::getline(in, line); ++frame) {
        std::istringstream f(line);
        std::string q[2], t[2], g[2], kill, bar;
        f >> q[0] >> t[0] >> g[0] >> q[1] >> t[1] >> g[1] >> kill >> bar;
        std::string want;
        std::getline(f >> std::ws, want);
        if (kill != "-") {
            Actor::kill(Actor::find_by_uid(actors[kill]));
            game3d::ActorList::update_list();
        }
        for (u32 s = 0; s < 2; ++s) {
            slot[s].holding = g[s] == "!";
            slot[s].target = t[s] == "-" ? 0 : t[s] == "!" ? actors[frame % 2 ? "E" : "D"] : actors[t[s]];
            slot[s].grab = g[s] == "-" ? 0 : g[s] == "!" ? actors["C"] : actors[g[s]];
            slot[s].set_active(q[s] == "1");
        }
        mission->update_prompts(0.0625f);
        std::string got;
        for (const Mission::InteractionPrompt& p : mission->prompts()) {
            char item[48];
            snprintf(item, sizeof(item), "%s%s:%u:%.4f", got.empty() ? "" : " ", name_of(p.actor).c_str(), p.state,
                     p.time);
            got += item;
        }
        EXPECT_EQ(got, want) << "frame " << frame << ": " << line;
    }
    EXPECT_EQ(frame, 41u);
}

// Forest Path's signpost: spawned by the start with its "message", its prompt reads it, 1.6 units up.
TEST_F(MissionPromptTest, ForestPathsSignpostCarriesItsMessageIntoThePrompt) {
    std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("signpost"));
    f32 x = 0, y = 0, z = 0, offset = 0;
    double width = 0;
    std::string text;
    in >> x >> y >> z >> offset >> width;
    std::getline(in >> std::ws, text);
    play();
    Actor* sign = nullptr;
    for (Actor* a : game3d::ActorList::live())
        if (!sign && a && std::strcmp(a->subclass_name().text(), "Signpost") == 0)
            sign = a;
    ASSERT_NE(sign, nullptr);
    EXPECT_NEAR(sign->world_position().x, x, 1e-3f);
    EXPECT_NEAR(sign->world_position().z, z, 1e-3f);
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    slot[0].target = sign->uid();
    actors["sign"] = sign->uid();
    mission->update_prompts(0.0625f);
    const Mission::InteractionPrompt* p = prompt_of("sign");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text.text(), text);
    EXPECT_NEAR(p->width, width * window_height(), 1e-3f);
    Vector2 at;
    const Vector3 base = sign->world_position();
    mission->camera().world_to_screen(base.x, base.y + offset, base.z, at);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
}

// The frame's order over a table of settings, on the null device with Forest Path loaded and a prompt over an actor:
// the world scene (with its draws only under draw_visual), the post effect's scene, the 2D scene, the present; in the
// 2D pass the treasure panel and the minimap only under draw_hud and without a comics dialog, the prompts and the
// cursor unless the pause menu or a dialog shows.
TEST_F(MissionPromptTest, AFramesScenesAndTwoDimensionalPartsFollowTheSettings) {
    play();
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    Actor* a = spawn("A", -10.0f);
    ASSERT_NE(a, nullptr);
    slot[0].target = a->uid();
    mission->update_prompts(0.3f);
    ASSERT_EQ(mission->prompts().count(), 1u);
    TextureImage bg, pointer;
    bg.construct("ui.bg_black");
    pointer.construct("ui.cursor-default");
    ASSERT_TRUE(bg.frame_count() && pointer.frame_count());
    Render2D* r = Render2D::Instance();
    const u8 bg_slot = r->texture_slot(bg.frame(0).texture), pointer_slot = r->texture_slot(pointer.frame(0).texture);
    ASSERT_TRUE(app._settings.posteffect.enabled);

    struct Case {
        const char* name;
        bool visual, hud, comics, pause;
        const char* scenes;
        bool panel, minimap, prompt, cursor;
    };
    const Case cases[] = {
        {"all on", true, true, false, false, "BCdEBEBdEP", true, true, true, true},
        {"draw_visual off", false, true, false, false, "BCEBEBdEP", true, true, true, true},
        {"draw_hud off", true, false, false, false, "BCdEBEBdEP", false, false, true, true},
        {"pause menu", true, true, false, true, "BCdEBEBdEP", true, true, false, false},
        {"comics dialog", true, true, true, false, "BCdEBEBdEP", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app._settings.draw_visual = c.visual;
        app._settings.draw_hud = c.hud;
        if (c.comics) {
            app._comics.load_config();
            app._comics.load_dialogs();
            ASSERT_TRUE(app._comics.show_dialog("forest-intro"));
            ASSERT_TRUE(app._comics.is_active());
        }
        if (c.pause)
            mission->set_pause_menu(true);
        const RecordedFrame f = record_frame(*mission);
        EXPECT_EQ(f.scenes, c.scenes);
        EXPECT_EQ(f.clear_colour, 0xFF8C99E5u);
        EXPECT_EQ(f.has(12, bg_slot), c.panel) << "the treasure panel's background";
        EXPECT_EQ(f.has_layer(5) && f.has_layer(4), c.minimap) << "the minimap's frame and marker";
        EXPECT_EQ(f.has(11, bg_slot), c.prompt) << "the prompt's background";
        EXPECT_EQ(f.has(0, pointer_slot), c.cursor) << "the cursor";
        if (c.pause)
            mission->set_pause_menu(false);
    }
    app._settings.draw_visual = app._settings.draw_hud = 1;
    // The dialog's emotion sounds go before the harness's audio device.
    std::destroy_at(&app._comics);
    std::construct_at(&app._comics);
}

// The treasure panel on Forest Path: a level whose world boolean "BossLevel" is true shows none; a treasure collected
// while the HUD is off gets no flight and lights at once (collected, no flight, no pulse) when the HUD returns.
TEST_F(MissionPromptTest, ABossLevelShowsNoPanelAndATreasureTakenWithoutTheHudLightsAtOnce) {
    play();
    TextureImage bg;
    bg.construct("ui.bg_black");
    ASSERT_EQ(bg.frame_count(), 1u);
    const u8 bg_slot = Render2D::Instance()->texture_slot(bg.frame(0).texture);
    EXPECT_TRUE(record_frame(*mission).has(12, bg_slot));
    Array<Mission::TreasureRecord>& treasures = mission->treasure_list();
    ASSERT_GT(treasures.count(), 0u);
    EXPECT_TRUE(treasures[0].flags & Mission::TreasureRecord::flagUiRectValid) << "the first frame placed the cells";

    app._settings.draw_hud = 0;
    treasures[0].flags |= Mission::TreasureRecord::flagCollected;
    mission->start_treasure_flight(0);
    EXPECT_EQ(treasures[0].flight_slot, -1);
    for (u32 i = 0; i < Mission::TreasureFlightCount; ++i)
        EXPECT_FALSE(mission->treasure_flight(i).flags & Mission::TreasureFlight::flagFlying) << i;
    app._settings.draw_hud = 1;
    mission->update_treasure_flights(0.0625f);
    EXPECT_EQ(treasures[0].flight_slot, -1);
    EXPECT_FALSE(treasures[0].flags & Mission::TreasureRecord::flagPulsing);
    // With the HUD the next one flies.
    treasures[1].flags |= Mission::TreasureRecord::flagCollected;
    mission->start_treasure_flight(1);
    EXPECT_EQ(treasures[1].flight_slot, 0);

    game3d::World::set_boolean_var("BossLevel", true);
    EXPECT_FALSE(record_frame(*mission).has(12, bg_slot));
    game3d::World::set_boolean_var("BossLevel", false);
}

TEST_F(MissionTest, TheStagesCharacterControllerWalksTheHeroUnderTheKeys) {
    // The hero's actions, as the application's start loads them.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ktw1::PlayerController* controller = mission->player_controller(0);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->is_active());
    EXPECT_EQ(controller->actor(), hero);
    EXPECT_NE(dynamic_cast<ktw1::CharPlayerController*>(controller), nullptr);
    EXPECT_NE(mission->player_controller(1), nullptr) << "one for each player";

    // W through SDL and the window messages, as the game's main window receives it.
    const auto key = [this](bool pressed) { sdl_key(SDL_SCANCODE_W, pressed); };
    const Vector3 from = hero->world_position();
    key(true);
    frames(60);
    const game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->primary_action_active("walk"));
    const Vector3 d = hero->world_position() - from;
    EXPECT_GT(std::hypot(d.x, d.z), 0.5f) << "a second of walking";
    key(false);
    frames(30);
    EXPECT_TRUE(character->primary_action_active("idle")) << "standing again";
}
