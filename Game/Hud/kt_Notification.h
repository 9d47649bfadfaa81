// Notification: short texts over the mission view, in two independent displays.
//
// Messages: a text at the screen point where a world position projects (through the mission camera, when it was
// added), in a named style of the configuration (kt_NotificationConfig): it stays opaque for the style's
// opaque_time, then fades out over its fadeout_time along the ease (3 - 2a)a², and is removed at the first update
// after both have passed. Meanwhile it rises at the style's speed in pixels per second, starting within
// pos_deviation pixels either side of its point, or, when the style names an animation, sits at its point raised
// by that animation's channel "x" (pixels, y downwards). The game shows damage numbers ("pc_damage",
// "npc_damage") and the respawn text ("retry") this way; scripts call Notification.AddMessage(position, style,
// text).
//
// The banner: a queue of texts shown one at a time in a translucent black box over the right 42 % of the screen,
// from 76 % to 88 % of its height; the head fades in over 0.6 s, holds 1 s and fades out over 3 s, and the next
// text becomes the head at the first update after those 4.6 s. Only the head ages.
//
// The module is process-wide state behind free functions. The mission stage loads the configuration, gives the
// camera and the banner font, updates it with the frame time in seconds and draws it in its HUD pass. Messages
// and banner texts are kept, 123 characters each, in lists with no upper bound; nothing empties them but expiry.
// Messages go to the channel "kt.Notification". Main thread only; nothing locks.
#pragma once

#include "Core/base/Types.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/FixedString.h"
#include "Engine/Render2D/Font.h"
#include "Game/Hud/kt_NotificationConfig.h"

class Render2D;

namespace ani2 {
class GenericAnimation;
}

namespace ktw1::Notification {

constexpr const char* Channel = "kt.Notification";
// The banner's timing, in seconds.
constexpr f32 BannerFadeIn = 0.6f, BannerHold = 1.0f, BannerFadeOut = 3.0f;
constexpr f32 BannerLife = BannerFadeIn + BannerHold + BannerFadeOut;
constexpr u32 MessageLayer = 2, BannerBoxLayer = 2, BannerTextLayer = 1;
// The units of the buffer an 8-bit text is converted into: at most 127 characters reach add_message.
constexpr u32 Utf8Units = 128;

// A kept text: at most 123 characters, terminated.
using Text = FixedWString<256>;

struct Message {
    Text text;
    const kt_NotificationConfig::Style* style; // a slot of the configuration, not a copy: a reload shows at once
    f32 time;                                  // seconds since it was added
    Font2D font;                               // the style's font when it was added; null when it did not resolve
    f32 anchor_x, anchor_y;                    // the projected point, pixels
    f32 x, y;                                  // the centre of the text box, pixels
    ani2::GenericAnimation* animation;         // owned; null without an animation
};

struct BannerText {
    Text text;
    f32 time; // seconds as the head
};

// Loads the styles: the first call also makes the script table "Notification" again (when the script environment
// has a state); then the configuration is reset to its defaults and bound (Serializable::bind_file) to the node
// "/kt_NotificationConfig" of the file, which loads it now and again whenever it changes. A missing file is
// warned about by the binding and leaves no styles. The game passes kt_NotificationConfig::FileName.
void load_config(const char* file_name);
// The camera that projects the messages, by its handle's value (cam::Camera::handle); 0 or a camera that has gone
// makes add_message drop every message silently.
void set_camera(u32 camera_handle);
// The banner's font, FontList::get_font of the name (with its warnings). The game passes
// "font'notification.outlined".
void set_font(const char* name);

// Adds a message for the world point in the style found by its name (the first of the configuration's styles whose
// name equals it without regard to case). Nothing is added, without a log line, when the camera does not resolve
// or the point lies nearer than its near distance; a point that projects off the screen is added. An unknown style
// is the error "style named \"%s\" not found, ignoring message\n". The text is kept cut to 123 characters; each of
// its characters other than the space that the style's font lacks is the warning "font \"%s\" has no glyph for
// character %c (%04X)\n" (characters outside printable ASCII print as '?'), and a font that does not resolve is
// not searched.
void add_message(f32 x, f32 y, f32 z, const char* style, const char16_t* text);
// The UTF-8 text converted into Utf8Units units first (StringUtil::utf8_to_utf16).
void add_message_utf8(f32 x, f32 y, f32 z, const char* style, const char* text);
// Appends a banner text, cut to 123 characters, to the queue.
void add_text(const char16_t* text);

// dt in seconds: ages and moves the messages, removes those past their time (destroying their animations), and
// ages the banner's head, which gives way to the next text once it is older than BannerLife.
void update(f32 dt);
// Queues the messages and the banner's head on render's 2D pass (inside a frame), with the main window's client
// size. A message or banner text whose font does not resolve is not drawn (the banner's box is); a window without
// area draws no banner.
void draw(Render2D* render);

// Back to the state of process start: both lists freed with the remaining messages' animations, no styles (the
// configuration's interface released), no camera, no banner font, the placement sequence back at its seed and
// the script table to be made again. The program's exit does it; tests do it between cases.
void shutdown();

// ---- what the module holds ----
const kt_NotificationConfig& config();
u32 camera();
Font2D banner_font();
u32 message_count();
// Message i, or null past the count.
const Message* message(u32 i);
u32 banner_count();
const BannerText* banner(u32 i);

// The script table "Notification": the function AddMessage with 3 arguments. Registered with the script
// environment when the program starts.
const ScriptableBase::TypeInfo& type_info();

} // namespace ktw1::Notification
