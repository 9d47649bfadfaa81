// Cursor: the mission HUD's own mouse pointer. One of six pointer images, chosen by what the player controller's
// pointer is over (the attack pointer over an actor, the grab pointer over something grabbable, the interaction
// pointer over something interactive, else the default pointer; the grabbed-move pointer whenever an object is
// dragged), centred on the controller's pointer position, scaled by the distance of the aimed-at point (max_scale
// at min_target_distance and nearer, min_scale at max_target_distance and beyond, linear between, relative to a
// screen 1080 pixels high) and drawn in front of every other 2D drawable.
//
// The default, attack and grabbed-move pointers play their frames at their animation_fps; with n frames the
// position wraps by n - 1, so frames 0 to n - 2 cycle (an image of one frame stays on it). The grab, interaction
// and grabbed pointers always show their first frame. The grabbed pointer is loaded but nothing selects it, and the
// hotspots are loaded but the image is centred. A position stays where it stood while another pointer shows.
//
// The waypoint icon is loaded and follows the controller's point-and-click destination (active from a new
// destination until fadeout_time has passed, the walk ends or the guide takes over); it is not drawn.
//
// The mission drives it: load once at its initialisation, update with its current controller every mission frame
// (seconds), draw inside the HUD's 2D pass. Update and draw allocate nothing. Main thread only.
#pragma once

#include "Core/math/Vector3.h"
#include "Driver/video/video_TextureImage.h"
#include "Game/Config/kt_Cursor.h"

class Render2D;

namespace ktw1 {

class ControllerQueries;

class Cursor {
public:
    // The pointer slots in their order.
    enum PointerSlot : u32 {
        pointerDefault,
        pointerAttack,
        pointerInteraction,
        pointerGrab,
        pointerGrabbed,
        pointerGrabbedMove,
        PointerSlotCount
    };
    struct Pointer {
        TextureImage image;
        f32 hotspot_x = 0;
        f32 hotspot_y = 0;
        f32 frame_position = 0; // frames
    };
    // The waypoint icon's state.
    struct Waypoint {
        bool active = false;
        TextureImage image;
        f32 frame_position = 0;
        Vector3 position{0, 0, 0};
        Vector3 normal{0, 0, 0};
        f32 timer = 0; // seconds
    };

    // Empty image names and images, hotspots and the waypoint's vectors zero; load before update and draw.
    Cursor() = default;

    // The configuration's defaults, then the file's "kt_Cursor" block (kt_Cursor::load with its warnings); then,
    // whatever the file gave, the seven images from their names (TextureImage::construct with its warnings),
    // every frame position 0 and the waypoint inactive. The file is not watched. False when the file did not
    // give the configuration.
    bool load(const char* file_name = kt_Cursor::FileName);

    // Advances the animated pointers and the waypoint icon by dt seconds and follows the controller's
    // destination. A negative or non-finite dt advances nothing.
    void update(const ControllerQueries& controller, f32 dt);

    // Queues the chosen pointer's current frame in render's 2D pass (Core's window 1 gives the screen height).
    // A frame position past the image's frames logs TextureImage's "invalid frame requested" warning; such a
    // frame, or one whose texture does not resolve, draws nothing.
    void draw(const ControllerQueries& controller, Render2D* render) const;

    // The slot draw shows for the controller's state.
    static PointerSlot chosen_slot(const ControllerQueries& controller);
    // The scale factor for a target distance and a screen height in pixels: the configured scale, relative to
    // 1080 pixels. Equal near and far distances give max_scale.
    f32 scale_for(f32 distance, f32 screen_height) const;

    const kt_Cursor& config() const { return _config; }
    const Pointer& pointer(PointerSlot slot) const { return _pointers[slot < PointerSlotCount ? u32(slot) : 0u]; }
    const Waypoint& waypoint() const { return _waypoint; }

private:
    void update_waypoint(const ControllerQueries& controller, f32 dt);

    kt_Cursor _config;
    Pointer _pointers[PointerSlotCount];
    Waypoint _waypoint;
};

} // namespace ktw1
