// The main menu's comics player.
#include "Game/Comics/kt_ComicsPlayer.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"

namespace ktw1 {

ComicsPlayer::~ComicsPlayer() {
    if (_playing)
        detach_listeners();
}

void ComicsPlayer::detach_listeners() {
    InputSystem* input = InputSystem::Instance();
    if (Mouse* mouse = input->mouse(0))
        mouse->listeners().remove(static_cast<MouseListener*>(this));
    if (Keyboard* keyboard = input->keyboard())
        keyboard->listeners().remove(static_cast<KeyboardListener*>(this));
}

void ComicsPlayer::init(const char* package, const char* atlas_list) {
    _package.assign(package);
    _atlas_list.assign(atlas_list);
    Log::note(Channel, "inited (package = \"%s\", atlas = \"%s\" )\n", package ? package : "(null)",
              atlas_list ? atlas_list : "(null)");
}

void ComicsPlayer::load(const char* file_name) {
    if (_package.empty()) {
        Log::error(Channel, "package not specified, aborting comics loading\n");
        return;
    }
    if (_atlas_list.empty()) {
        Log::error(Channel, "atlas-list is empty, aborting comics loading\n");
        return;
    }
    ResourceCache::Instance()->load_package(_package.text());
    if (_composition.load(file_name, _atlas_list.text()))
        Log::note(Channel, "loaded \"%s\"\n", file_name);
}

void ComicsPlayer::unload() {
    ResourceCache::Instance()->unload_package(_package.text());
    Log::note(Channel, "un-loaded comics\n");
}

void ComicsPlayer::play(bool on, bool rewind) {
    if (on) {
        InputSystem* input = InputSystem::Instance();
        Keyboard* keyboard = input->keyboard();
        Mouse* mouse = input->mouse(0);
        _playing = true;
        if (rewind) {
            _composition.reset();
            _composition.play();
            Log::note(Channel, "play\n");
        }
        if (mouse)
            mouse->listeners().add(static_cast<MouseListener*>(this));
        if (keyboard)
            keyboard->listeners().add(static_cast<KeyboardListener*>(this));
        Log::note(Channel, "activated\n");
        return;
    }
    detach_listeners();
    _composition.stop();
    _composition.reset();
    _playing = false;
    Log::note(Channel, "de-activated\n");
}

ComicsRect ComicsPlayer::draw_rect(u32 width, u32 height) {
    return ComicsRect{Inset, Inset, i32(width) - Inset, i32(height) - BottomInset};
}

void ComicsPlayer::draw(RenderDX9* render) {
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    _composition.draw(draw_rect(width, height), true, render);
}

} // namespace ktw1
