// ComicsPlayer: the main menu's player of an animated comics composition, shown full screen. The main menu calls
// init ("KT-Comics", "movie") once, then load ("config/comics/Intro.composition.tc") and play (true, true) to show
// it, play (false, ...) and unload to end it, and draw every frame while it plays. The composition advances by
// itself in the update pass while it runs.
//
// While it plays, the player is registered with the keyboard and the first mouse (priority 1000); its listener
// operations do nothing. Messages go to the channel "kt.ComicsPlayer". Main thread only.
#pragma once

#include "Core/str/FixedString.h"
#include "Driver/input/input_Listeners.h"
#include "Game/Comics/kt_ComicsComposition.h"

class RenderDX9;

namespace ktw1 {

class ComicsPlayer : public KeyboardListener, public MouseListener {
public:
    static constexpr const char* Channel = "kt.ComicsPlayer";
    static constexpr const char* PackageName = "KT-Comics";
    static constexpr const char* AtlasList = "movie";
    static constexpr const char* IntroFile = "config/comics/Intro.composition.tc";
    // The rectangle's insets from the client area's edges.
    static constexpr i32 Inset = 20, BottomInset = 40;

    ComicsPlayer() = default;
    // Destroys the composition; a player that still plays first takes its listeners off the devices, so that no
    // device keeps calling a destroyed player.
    ~ComicsPlayer() override;
    ComicsPlayer(const ComicsPlayer&) = delete;
    ComicsPlayer& operator=(const ComicsPlayer&) = delete;

    // Stores the names, cut to 59 and 123 characters; a null argument keeps that name. Logs the note
    // "inited (package = \"%s\", atlas = \"%s\" )\n" with the arguments as given.
    void init(const char* package, const char* atlas_list);
    // Loads the package through the resource cache (going on whatever its result), then the composition with
    // the atlas list; the note "loaded \"%s\"\n" after a success. Without a package name the error
    // "package not specified, aborting comics loading\n", without an atlas list "atlas-list is empty, aborting
    // comics loading\n", and nothing is loaded.
    void load(const char* file_name);
    // Unloads the package and logs "un-loaded comics\n".
    void unload();
    // on: playing; with rewind the composition restarts from time 0 ("play\n"); the listeners are added
    // ("activated\n"). Off: the listeners removed, the composition stopped and rewound, not playing
    // ("de-activated\n").
    void play(bool on, bool rewind);
    // Draws the composition into the main window's client area less 20 pixels at the left, top and right and 40
    // at the bottom, filled.
    void draw(RenderDX9* render);

    bool is_playing() const { return _playing; }
    const char* package() const { return _package.text(); }
    const char* atlas_list() const { return _atlas_list.text(); }
    const ComicsComposition& composition() const { return _composition; }
    ComicsComposition& composition() { return _composition; }
    // The rectangle draw gives the composition for a client area of that size.
    static ComicsRect draw_rect(u32 width, u32 height);

private:
    void detach_listeners();

    FixedString<64> _package;
    FixedString<128> _atlas_list;
    ComicsComposition _composition;
    bool _playing = false;
};

} // namespace ktw1
