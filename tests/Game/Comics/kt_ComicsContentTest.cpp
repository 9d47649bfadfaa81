// The program's own comics over the interface package the build writes: the font config/comics.tc names is one
// the package brings, every picture it names is an image of the atlas "comics" of its documented size, every emotion
// sound a stereo buffer of the package, and the English string table holds the texts of the forest's dialogs and the
// lever's remark; a dialog's text shows inside its box.
#include "ComicsWorldSupport.h"

#include "Core/app/Localization.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/audio/audio_Buffer.h"

namespace {

using ContentTest = comics_test::ComicsWorld;

TEST_F(ContentTest, TheProgramsComicsFindTheirPicturesSoundsAndEnglishTexts) {
    // The interface package and the font packages it names, as the game loads them.
    load_program_package("KT-UI.tp25");
    comics->load_config(TARVOS_PROGRAM_DATA_DIR "/config/comics.tc");
    comics->load_dialogs(TARVOS_PROGRAM_DATA_DIR "/config/dialog-*.tc");
    ASSERT_TRUE(hud_test::complaints(log).empty()) << hud_test::complaints(log).front();

    const ktw1::kt_ComicsConfig& config = comics->config();
    EXPECT_FALSE(FontList::get_font(config.font.text()).is_null()) << config.font.text();
    ASSERT_TRUE(hud_test::complaints(log).empty()) << hud_test::complaints(log).front();
    ASSERT_EQ(config.character.count(), 2u);
    for (const ktw1::kt_ComicsConfig::Character& character : config.character)
        for (const ktw1::kt_ComicsConfig::Icon& icon : character.icon) {
            SCOPED_TRACE(icon.image.text());
            TextureImage image;
            ASSERT_TRUE(comics->find_emotion_image(character.uid, icon.emotion, image));
            ASSERT_EQ(image.frame_count(), 1u);
            EXPECT_EQ(image.frame(0).pixel_size(), Vector2(256, 256));
            char buffer[256];
            char* names[8] = {};
            u32 count = 0;
            StringUtil::tokenize(icon.sound.text(), ",; ", sizeof(buffer), buffer, 8, names, &count);
            EXPECT_EQ(count, 2u);
            for (u32 i = 0; i < count; ++i) {
                auto* buffer_resource = static_cast<AudioBuffer*>(AudioSystem::buffer_pool()->find(HString(names[i])));
                ASSERT_NE(buffer_resource, nullptr) << names[i];
                EXPECT_EQ(buffer_resource->channel_count(), 2u) << names[i];
            }
        }
    TextureImage balloon;
    ASSERT_EQ(config.balloon.count(), 1u);
    ASSERT_EQ(balloon.construct(config.balloon[0].image.text()), 1u);
    EXPECT_EQ(balloon.frame(0).pixel_size(), Vector2(256, 128));
    for (const char* sound : {"emotion--default"})
        EXPECT_NE(AudioSystem::buffer_pool()->find(HString(sound)), nullptr) << sound;

    Localization* strings = Localization::Instance();
    ASSERT_TRUE(strings->load_strings("EN", TARVOS_PROGRAM_DATA_DIR "/text/EN-dialogs.inf"));
    strings->select_locale("EN", nullptr);
    for (const char* uid : {"forest-intro", "forest-end"}) {
        const ktw1::kt_ComicsDialogConfig* dialog = comics->find_dialog(uid);
        ASSERT_NE(dialog, nullptr) << uid;
        for (const ktw1::kt_ComicsDialogConfig::Line& line : dialog->line) {
            ASSERT_EQ(line.text.text()[0], '$') << line.text.text();
            const char16_t* text = strings->find(line.text.text() + 1);
            ASSERT_NE(text, nullptr) << line.text.text();
            // The whole key is one token of the text, so the line shows the table's text.
            char16_t expanded[256];
            strings->expand_utf8(line.text.text(), expanded, 256);
            EXPECT_EQ(std::u16string(expanded), std::u16string(text)) << line.text.text();
        }
    }
    ASSERT_TRUE(comics->show_dialog("forest-intro"));
    // Its first line's glyphs, in the program's font, lie inside the dialog box's picture once the row is revealed.
    step(90);
    TextureImage box_picture;
    ASSERT_EQ(box_picture.construct(config.text_area.bg_image.text()), 1u);
    std::vector<hud_test::Quad> boxes, glyphs;
    for (u32 layer = 0; layer < 255; ++layer) {
        // The box's background, tiled: the quads of the comics page over the picture's own rectangle of it.
        const TextureImage::Frame& f = box_picture.frame(0);
        for (const hud_test::Quad& q : drawn(layer, f.texture))
            if (std::abs(q.ua - f.ua) < 1e-4f && std::abs(q.va - f.va) < 1e-4f && std::abs(q.ub - f.ub) < 1e-4f &&
                std::abs(q.vb - f.vb) < 1e-4f)
                boxes.push_back(q);
        // The font's one page of glyphs.
        for (const hud_test::Quad& q : drawn(layer, VideoSystem::Instance()->get_texture("font'hud/page0")))
            glyphs.push_back(q);
    }
    ASSERT_FALSE(boxes.empty());
    hud_test::Quad box = boxes[0];
    for (const hud_test::Quad& q : boxes) {
        box.left = std::min(box.left, q.left), box.top = std::min(box.top, q.top);
        box.right = std::max(box.right, q.right), box.bottom = std::max(box.bottom, q.bottom);
    }
    EXPECT_GT(glyphs.size(), 10u);
    for (const hud_test::Quad& g : glyphs) {
        EXPECT_GE(g.left, box.left);
        EXPECT_LE(g.right, box.right);
        EXPECT_GE(g.top, box.top);
        EXPECT_LE(g.bottom, box.bottom);
    }
    camera.set_fov(60.0f);
    comics->set_camera(camera.handle());
    comics->show_remark(0, 0, 5, "cinder", "default", "rmk-forest-lever", 3);
    ASSERT_EQ(comics->remark().rows.count(), 2u);
    EXPECT_EQ(std::u16string(comics->remark().rows.row(1)), u"might still open the gate.");
    EXPECT_TRUE(hud_test::complaints(log).empty()) << hud_test::complaints(log).front();
}

} // namespace
