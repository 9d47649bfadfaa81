// Kitewing01App::WorldMap: the world map, on which the player picks the next level of the current level group; the
// start-up registers it under the stage id 5. It shows the map "ui-back.bg-worldmap" fitted over the window with one
// round button per level of the group at the level's map position (laid out for a 16:9 screen and centred
// horizontally on any other). Buttons of unlocked levels are bright and can be selected with the mouse, the arrow
// keys or the gamepad (its sticks too, through the application's stick navigation); locked ones are drawn at 60 %
// opacity and never react. The selected button burns with the animated flame "ui.fire*" and shows the level's name
// and its best rank in five stars. "$IDS_PLAY" (or Enter, or the gamepad's Cross) starts the mission with the
// selected level, "$IDS_BACK" (or Escape, or the gamepad's Circle) returns to the main menu; the later rule wins
// when several arrive in one frame, in the order Play, Back, Escape, Enter.
//
// The selected level is the application's current level (the adventure level in game mode 1, the arena level
// otherwise) from enter on; each change logs "cur.level = \"%s\"\n" on the channel "KTW1". Each visit fades in from
// black over 1.5 s, plays the map's music (the track "bgm" of "config/map-music.tc") and runs the gameplay segment
// 222 "world-map"; leave stops both. Outside retail mode Q quits and R resets the current profile and writes the
// save data. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Font.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"
#include "Game/Common/kt_FadeTransition.h"
#include "Game/Music/kt_MusicPlayer.h"

namespace ktw1 {

class Kitewing01App::WorldMap : public GameStage {
public:
    // A level's button: its rectangle in whole pixels of the window (top-left origin), the level's display name
    // (the level group's text) and whether the level is unlocked.
    struct LevelButton {
        f32 x, y, width, height;
        const char16_t* name;
        u32 flags;
        bool unlocked() const { return (flags & flagUnlocked) != 0; }
    };
    enum : u32 { flagUnlocked = 1 };

    static constexpr u32 SegmentId = 222;
    static constexpr const char* SegmentName = "world-map";
    static constexpr const char* MusicConfig = "config/map-music.tc";
    static constexpr f32 FadeSeconds = 1.5f;
    // The flame's frames per second, and a locked button's opacity.
    static constexpr f32 FlameRate = 16.0f;
    static constexpr f32 LockedAlpha = 0.6f;
    // The most characters of a level's configuration name that become the current level.
    static constexpr u32 MaxLevelName = 251;

    // No buttons, no images, group 0, the stage's own music player over the audio device's streams.
    WorldMap();
    ~WorldMap() override;

    // build_buttons with the group the stage has, and no click pending.
    void initialize() override;
    // Listens to the world's events, takes the current group of the game mode, rebuilds the buttons, logs
    // "world-map\n", starts the fade from black, resets the GUI, turns stick navigation on, starts the map's music
    // and begins the segment.
    void enter() override;
    // Stops the music, stops listening, ends the segment and turns stick navigation off.
    void leave() override;
    // The store front's callbacks, the fade, the flame and the GUI of the two buttons, then the switch rules.
    void update(u32 dt_ms) override;
    // The map, the buttons (a click on a hovered unlocked button selects it), the selected one's flame, name and
    // stars, the GUI and the fade; nothing without the render device.
    void draw() override;
    // The arrows move the selection (select_towards); outside retail mode Q quits and R resets the profile.
    void on__keyboard_key_pressed(int key) override;
    // The pad's logical buttons 6 to 9 (left, right, up, down) move the selection like the arrows.
    void on__gamepad_button_pressed(int pad, int button) override;
    // The left button marks a click for the next draw.
    void on__mouse_button_pressed(int button) override;

    // One button per level of the group, in the group's order, at the window's current size; the last unlocked
    // one selected (0 when none is) and made the current level when the group has levels; the images and the font
    // looked up again and the flame restarted.
    void build_buttons();
    // Moves the selection to the unlocked neighbour in level order (previous or next) that lies furthest along the
    // direction, when one lies along it at all; "ui--select" plays and the level becomes current.
    void select_towards(f32 dx, f32 dy);
    // Makes button i's level the application's current level and logs it.
    void set_current_level(u32 i);

    // The flame time after `seconds` more of an animation of frame_count frames: 16 frames a second, wrapped into
    // [0, frame_count). Without frames it stays 0, so that no flame is drawn and the wrap always ends.
    static f32 advance_flame(f32 time, f32 seconds, u32 frame_count);

    // Where the map's music plays: the stage's own player unless another is given (null: the stage's own).
    void set_music_player(MusicPlayer* player) { _music = player ? player : &_own_music; }

    const Array<LevelButton>& buttons() const { return _buttons; }
    u32 selected() const { return _selected; }
    u32 level_group() const { return _level_group; }
    f32 fire_time() const { return _fire_time; }
    bool fading() const { return _fading != 0; }
    const FadeTransition& fade() const { return _fade; }
    const TextureImage& fire_image() const { return _fire_image; }

private:
    // The owning application, or null (then the stage does nothing).
    Kitewing01App* app() const;
    // The map's music configuration into the player, its "bgm" started; nothing changes when it does not parse.
    void load_music();
    // The best rank of the current level's record; 0 for a level that is not unlocked (no record is made).
    u32 current_best_rank(const LevelButton& button);
    void draw_buttons();
    void draw_selection(const LevelButton& button, f32 alpha);

    u8 _fading = 0;
    FadeTransition _fade;
    Array<LevelButton> _buttons;
    u32 _selected = 0;
    TextureImage _bg;
    TextureImage _button_image;
    TextureImage _button_over_image;
    TextureImage _fire_image;
    f32 _fire_time = 0.0f;
    Font2D _font;
    TextureImage _star_dark_image;
    TextureImage _star_image;
    u32 _level_group = 0;
    u8 _clicked = 0;
    MusicPlayer _own_music;
    MusicPlayer* _music = &_own_music;
};

} // namespace ktw1
