// InputSystem: the engine module ("InputSystem") that owns every input device of the process: one keyboard,
// up to four mice, up to eight DirectInput gamepads (each created on its first request) and, on a machine
// with a touch screen, the touch panel. The application, the stages, the controllers, the cameras and the
// GUI find the devices here and register their listeners on them.
//
// initialize (the module's configuration node, may be null) registers the device classes, creates the
// DirectInput object and the devices; it reads three entries of the node:
//   mouse_class        text: the class of mouse 0 ("MouseDX7", "MouseWin32", or "MouseRaw" for one mouse per
//                      raw-input mouse, at most four); MouseDX7 when absent, unknown or when no mouse came of it
//   mouse_sensitivity  number: given to every mouse once its initialisation succeeded
//   gamepad_button_map node: the configurable gamepad map (GamepadDX7::load_button_map)
// An entry of the wrong type is reported through the assertion handler and then ignored with the error
// "\"%s\" of \"%s\" must be a %s, keeping its default\n". Without DirectInput there are only the Win32
// keyboard and a MouseWin32, no gamepads and no touch panel.
//
// The keyboard and the touch panel work from window messages; update polls the initialised mice, then the
// gamepads created so far (with dt / 1000, in seconds). Messages go to the channel "InputSystem".
// Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/ClassRegistry.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_TouchPanel.h"
#include "Platform/win32/win32_Types.h"

class TouchPanelWin32;

class InputSystem : public Module {
public:
    static constexpr u32 MaxMice = 4;
    static constexpr u32 MaxGamepads = 8;
    // The raw-input devices listed at most.
    static constexpr u32 MaxRawDevices = 32;

    // The process's input system, created on the first call.
    static InputSystem* Instance();

    // The three process-wide registries of device classes; initialize registers the built-in classes. A device
    // the system creates from them has its class id set to the class key.
    static ClassRegistry<Keyboard>& keyboard_classes();
    static ClassRegistry<Mouse>& mouse_classes();
    static ClassRegistry<Gamepad>& gamepad_classes();

    // Tests make systems of their own; the engine uses Instance(). Runs while the time line is frozen.
    InputSystem();
    // Destroys what uninitialize leaves (the gamepads) and what is still held.
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    const char* name() const override { return "InputSystem"; }

    Keyboard* keyboard() const { return _keyboard; }
    // Null for an empty slot or an index above 3.
    Mouse* mouse(u32 index) const { return index < MaxMice ? _mice[index] : nullptr; }
    // The mice whose initialisation succeeded.
    u32 mouse_count() const { return _mouse_count; }
    // The gamepad of the index, created and initialised on the first request ("created \"%s\" gamepad\n");
    // null for an index not below gamepad_count(), and when the creation or initialisation fails (a later
    // request tries again).
    Gamepad* gamepad(u32 index);
    // The gamepads, simple gamepads and joysticks the DevicePool found (gamepads at most 8).
    u32 gamepad_count() const { return _gamepad_count; }
    u32 simple_gamepad_count() const { return _simple_gamepad_count; }
    u32 joystick_count() const { return _joystick_count; }
    // The touch panel for index 0, null for any other index or when there is none.
    TouchPanel* touch_panel(int index) const;
    bool touch_enabled() const { return _touch_enabled != 0; }

    // SetCapture on the window, and ReleaseCapture.
    void set_mouse_capture(HWND window);
    void release_mouse_capture();
    // One ShowCursor call when show differs from the last shown state (shown at start), so repeated calls
    // leave the cursor's display counter alone. Process-wide.
    void show_cursor(bool show);

protected:
    bool do_initialize(DataTree::Node* config) override;
    bool do_uninitialize() override;
    void do_update(f32 dt) override;

private:
    struct Settings;

    static void register_classes();
    void read_settings(const DataTree::Node* config, Settings& settings) const;
    bool initialize_keyboard();
    void create_mice(const Settings& settings);
    void create_raw_mice();
    void count_gamepads();
    void create_touch_panel();
    void initialize_mice(const Settings& settings);
    void destroy_gamepads();

    Keyboard* _keyboard = nullptr;
    Mouse* _mice[MaxMice] = {};
    u32 _mouse_count = 0;
    Gamepad* _gamepads[MaxGamepads] = {};
    u32 _gamepad_count = 0;
    u32 _simple_gamepad_count = 0;
    u32 _joystick_count = 0;
    TouchPanelWin32* _touch_panel = nullptr;
    u32 _touch_enabled = 0;
    const char* _keyboard_class = "KeyboardWin32";
    const char* _mouse_class = "MouseDX7";
    const char* _gamepad_class = "GamepadDX7";
};
