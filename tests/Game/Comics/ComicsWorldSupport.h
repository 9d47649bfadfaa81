// What the remark and dialog tests share: the HUD's world harness (main window 1920 x 1080) with a comics of its own
// over a test package: a picture texture per image name of the configuration below ("tex-<name>", 8 x 8 of one
// colour; the balloon 256 x 128, the click icon 32 x 48), the font list "comics" whose glyphs are 20 x 20 pixels of
// the page "comics/page" for every printable ASCII character, and stereo tones of sox as the emotion sounds. The
// reference values come from remark_ref.py.
#pragma once

#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Source.h"
#include "Driver/audio/audio_Volume.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Game/Comics/kt_Comics.h"
#include "Game/Hud/HudWorldSupport.h"
#include "ReferenceScript.h"
#include "tools/audio_buffer_writer.h"
#include "tools/font_list_writer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace comics_test {

using ktw1::Comics;
using ktw1::ComicsDialogPlayer;

// The configuration's images and what the pictures are named after.
inline const char* const PictureNames[] = {"balloon",        "bg",           "click",         "corner",     "h", "v",
                                           "cinder-default", "cinder-happy", "panda-default", "panda-angry"};

// The comics configuration of the tests, with the blend duration given.
inline std::string config_text(const std::string& blend = "0.5", const std::string& balloon_size = "216 y = 84") {
    return "kt_ComicsConfig {\n"
           "  font = \"comics\"\n"
           "  text_color = #102030FF\n"
           "  emotion_blend_duration = " +
           blend +
           "\n"
           "  text_area { bg_image = \"tex-bg\" click_icon = \"tex-click\"\n"
           "    frame { corner = \"tex-corner\" htile = \"tex-h\" vtile = \"tex-v\" } }\n"
           "  character { uid = \"cinder\" text_color = #FF8000FF\n"
           "    icon { emotion = \"default\" image = \"tex-cinder-default\" sound = \"emo-1, emo-2\" }\n"
           "    icon { emotion = \"happy\" image = \"tex-cinder-happy\" sound = \"emo-1\" } }\n"
           "  character { uid = \"panda\" text_color = #00FF00FF\n"
           "    icon { emotion = \"default\" image = \"tex-panda-default\" sound = \"emo-2\" }\n"
           "    icon { emotion = \"angry\" image = \"tex-panda-angry\" sound = \"emo-2\" } }\n"
           "  balloon { image = \"tex-balloon\" origin { x = 40 y = 124 }\n"
           "    text_area { origin { x = 20 y = 14 } size { x = " +
           balloon_size +
           " } } }\n"
           "}\n";
}

inline const char* const DialogsText =
    "dialog { uid = \"one-row\" line { character = \"cinder\" emotion = \"happy\" text = "
    "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" } }\n"
    "dialog { uid = \"two\"\n"
    "  line { character = \"cinder\" emotion = \"happy\" text = \"a|b|c\" }\n"
    "  line { character = \"panda\" emotion = \"angry\" position = \"right\" text = \"a_b\" } }\n"
    "dialog { uid = \"centre\" line { character = \"panda\" position = \"center\" text = \"ok\" } }\n"
    "dialog { uid = \"empty\" }\n"
    "dialog { uid = \"stranger\"\n"
    "  line { character = \"cinder\" emotion = \"happy\" text = \"hi\" }\n"
    "  line { character = \"nobody\" emotion = \"sad\" text = \"hm\" } }\n"
    "dialog { uid = \"gap\" line { character = \"cinder\" emotion = \"happy\" text = \"ab||c\" } }\n";

class ComicsWorld : public hud_test::HudWorld {
protected:
    void SetUp() override {
        HudWorld::SetUp();
        r2d = Render2D::Instance();
        hud_test::PackageBuilder package;
        u32 shade = 0x10;
        for (const char* name : PictureNames) {
            const std::string n = name;
            const u32 w = n == "balloon" ? 256
                          : n == "click" ? 32
                                         : 8,
                      h = n == "balloon" ? 128
                          : n == "click" ? 48
                                         : 8;
            const u32 colour = 0xFF000000u | shade << 16 | shade << 8 | shade;
            package.texture("tex-" + n, w, h, [colour](u32, u32) { return colour; });
            shade += 0x10;
        }
        tp25::FontListRecord list;
        list.names = {"comics.normal", "comics/page"};
        tp25::FontRecord font;
        const i32 metrics[7] = {20, 20, 0, 0, 15, 4, 1};
        std::copy(metrics, metrics + 7, font.metrics);
        for (char16_t code = 32; code < 127; ++code)
            font.glyphs.push_back({u16(code), 1, 0, -15, 20, 0, 0, 0.625f, 0.625f});
        list.fonts.push_back(font);
        package.texture("comics/page", 32, 32, [](u32, u32) { return 0xFFFFFFFFu; });
        package.resource(FontList::ClassName, "comics", FontList::FormatVersion, tp25::font_list_payload(list));
        for (const char* sound : {"emo-1", "emo-2"})
            package.resource("AudioBuffer", sound, tp25::AudioBufferVersion, tone());
        ASSERT_TRUE(package.read(ResourceCache::Instance(), "comics-test")) << log.raw_text();
        packages.push_back("comics-test");
        game3d::EventRegistry::world().register_event(ComicsDialogPlayer::FinishedEvent);

        comics = std::make_unique<Comics>();
        ASSERT_EQ(Comics::current(), comics.get());
        load(config_text());
        std::filesystem::create_directories(root + "/dialogs");
        file("dialogs/dialog-test.tc", DialogsText);
        comics->load_dialogs((root + "/dialogs/dialog-*.tc").c_str());
        camera.set_fov(60.0f);
        comics->set_camera(camera.handle());
        log.clear();
    }
    void TearDown() override {
        comics.reset();
        HudWorld::TearDown();
    }

    void load(const std::string& text) { comics->load_config(file("comics.tc", text).c_str()); }

    // Half a second of a stereo tone, compiled.
    std::vector<u8> tone() {
        const std::string wav = root + "/tone.wav";
        const std::string command = "/usr/bin/sox -n -r 22050 -b 16 -c 2 '" + wav + "' synth 0.5 sine 660 vol 0.3";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(wav, std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<u8> payload;
        std::string error;
        EXPECT_TRUE(tp25::audio_buffer_payload(bytes, payload, error)) << error;
        return payload;
    }

    Texture_ref texture(const std::string& name) {
        return VideoSystem::Instance()->get_texture(("tex-" + name).c_str());
    }
    Texture_ref page() { return VideoSystem::Instance()->get_texture("comics/page"); }

    // The quads the comics queue this frame on the layer with the texture.
    std::vector<hud_test::Quad> drawn(u32 layer, Texture_ref with) {
        render->begin();
        r2d->begin();
        comics->draw(r2d);
        std::vector<hud_test::Quad> out = hud_test::quads(hud_test::queued(r2d, layer, with));
        r2d->end();
        render->end();
        return out;
    }

    // The reference script's section as lines of tab-separated fields.
    static std::vector<std::vector<std::string>> reference(const std::string& name) {
        static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_REMARK_REF);
        std::vector<std::vector<std::string>> out;
        std::istringstream in(sections.count(name) ? sections.at(name) : "");
        std::string line;
        while (std::getline(in, line))
            out.push_back(test::split_tabs(line));
        EXPECT_FALSE(out.empty()) << name;
        return out;
    }

    void press_key() {
        InputSystem::Instance()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 32);
    }
    std::vector<std::string> finished_events() const {
        std::vector<std::string> out;
        for (const std::string& line : listener.lines)
            if (line.find(ComicsDialogPlayer::FinishedEvent) != std::string::npos)
                out.push_back(line);
        return out;
    }

    Render2D* r2d = nullptr;
    cam::Camera camera;
    std::unique_ptr<Comics> comics;
};

} // namespace comics_test
