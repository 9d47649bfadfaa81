#include "Driver/input/input_System.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Driver/input/input_DevicePool.h"
#include "Driver/input/input_GamepadDX7.h"
#include "Driver/input/input_InputDX7.h"
#include "Driver/input/input_KeyboardWin32.h"
#include "Driver/input/input_MouseDX7.h"
#include "Driver/input/input_MouseRaw.h"
#include "Driver/input/input_MouseWin32.h"
#include "Driver/input/input_TouchPanelWin32.h"
#include "Platform/win32/win32_Input.h"

#include <cstring>

namespace {

constexpr const char* Channel = "InputSystem";
constexpr const char* RawMouseClass = "MouseRaw";
constexpr const char* RemoteDesktopMouse = "#RDP_MOU";
constexpr UINT RawNameSize = 1024;

bool s_cursor_shown = true;

template <class Base, class D> Base* make() {
    return new D();
}

// A new device of the named class with its class id set; null for a null or unknown name or when the
// class's creator returns none.
template <class D> D* create_device(const ClassRegistry<D>& classes, const char* name) {
    D* device = classes.create(name);
    if (device)
        device->set_class_id(ClassRegistry<D>::key_of(name));
    return device;
}

// A configured entry of the wrong type fires the getter's type assertion and is then refused with the
// "keeping its default" error; a number that is NaN is refused the same way.
bool read_text(const DataTree::Node* node, const char* key, const char*& value) {
    const char* probe = nullptr;
    ConfigValues::asserting().read_string(node, key, probe);
    return ConfigValues::logging(Channel).read_string(node, key, value);
}

bool read_number(const DataTree::Node* node, const char* key, f32& value) {
    f32 probe = 0.0f;
    ConfigValues::asserting().read_number(node, key, probe);
    return ConfigValues::logging(Channel).read_number(node, key, value);
}

} // namespace

struct InputSystem::Settings {
    const char* mouse_class = nullptr;
    bool has_sensitivity = false;
    f32 sensitivity = 1.0f;
    const DataTree::Node* button_map = nullptr;
};

InputSystem* InputSystem::Instance() {
    static InputSystem* instance = new InputSystem();
    return instance;
}

ClassRegistry<Keyboard>& InputSystem::keyboard_classes() {
    static ClassRegistry<Keyboard> registry(MemoryManager::std_allocator());
    return registry;
}

ClassRegistry<Mouse>& InputSystem::mouse_classes() {
    static ClassRegistry<Mouse> registry(MemoryManager::std_allocator());
    return registry;
}

ClassRegistry<Gamepad>& InputSystem::gamepad_classes() {
    static ClassRegistry<Gamepad> registry(MemoryManager::std_allocator());
    return registry;
}

InputSystem::InputSystem() {
    set_run_when_frozen(true);
}

InputSystem::~InputSystem() {
    if (is_initialized())
        do_uninitialize();
    destroy_gamepads();
}

void InputSystem::register_classes() {
    keyboard_classes().set("KeyboardWin32", &make<Keyboard, KeyboardWin32>);
    mouse_classes().set("MouseDX7", &make<Mouse, MouseDX7>);
    mouse_classes().set("MouseWin32", &make<Mouse, MouseWin32>);
    mouse_classes().set(RawMouseClass, &make<Mouse, MouseRaw>);
    gamepad_classes().set("GamepadDX7", &make<Gamepad, GamepadDX7>);
}

bool InputSystem::do_initialize(DataTree::Node* config) {
    register_classes();
    // Gamepads that a previous uninitialize left in their slots, and their count, belong to the devices of
    // then.
    destroy_gamepads();
    _gamepad_count = _simple_gamepad_count = _joystick_count = 0;
    const bool direct_input = InputDX7::create();
    bool result = direct_input;
    Settings settings;
    read_settings(config, settings);
    GamepadDX7::load_button_map(settings.button_map);
    _keyboard = create_device(keyboard_classes(), _keyboard_class);
    if (direct_input) {
        if (_keyboard)
            result = initialize_keyboard();
        create_mice(settings);
        count_gamepads();
        create_touch_panel();
    } else {
        _mice[0] = create_device(mouse_classes(), "MouseWin32");
        result = _keyboard ? initialize_keyboard() : true;
    }
    initialize_mice(settings);
    return result;
}

void InputSystem::read_settings(const DataTree::Node* config, Settings& settings) const {
    if (!config)
        return;
    read_text(config, "mouse_class", settings.mouse_class);
    settings.has_sensitivity = read_number(config, "mouse_sensitivity", settings.sensitivity);
    settings.button_map = config->find_child("gamepad_button_map");
}

bool InputSystem::initialize_keyboard() {
    Log::note(Channel, "created \"%s\" keyboard\n", _keyboard_class);
    return _keyboard->initialize(0);
}

void InputSystem::create_mice(const Settings& settings) {
    if (settings.mouse_class && std::strcmp(settings.mouse_class, RawMouseClass) != 0)
        _mice[0] = create_device(mouse_classes(), settings.mouse_class);
    else if (settings.mouse_class)
        create_raw_mice();
    if (!_mice[0])
        _mice[0] = create_device(mouse_classes(), _mouse_class);
}

void InputSystem::create_raw_mice() {
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) {
        Log::error(Channel, "failed to get raw-input device count\n");
        return;
    }
    Log::note(Channel, "%u raw-input device found\n", unsigned(count));
    RAWINPUTDEVICELIST list[MaxRawDevices] = {};
    UINT listed = count < MaxRawDevices ? count : MaxRawDevices;
    const UINT got = GetRawInputDeviceList(list, &listed, sizeof(RAWINPUTDEVICELIST));
    if (got == UINT(-1)) {
        Log::error(Channel, "failed to get raw-input device list\n");
        listed = 0;
    } else {
        listed = got < MaxRawDevices ? got : MaxRawDevices;
    }
    u32 created = 0;
    for (UINT i = 0; i < listed && created < MaxMice; ++i) {
        if (list[i].dwType != RIM_TYPEMOUSE)
            continue;
        char name[RawNameSize] = {};
        UINT size = RawNameSize;
        if (i32(GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &size)) < 1) {
            Log::error(Channel, "failed to get device#%u info\n", unsigned(i));
            continue;
        }
        name[RawNameSize - 1] = '\0';
        if (std::strstr(name, RemoteDesktopMouse)) {
            Log::note(Channel, "ignoring RDP-mouse (\"%s\")\n", name);
            continue;
        }
        Mouse* mouse = create_device(mouse_classes(), RawMouseClass);
        if (!mouse)
            continue;
        raw_mouse_handles()[created] = list[i].hDevice;
        _mice[created] = mouse;
        Log::note(Channel, "created raw-input mouse #%u  \"%s\"\n", unsigned(created), name);
        ++created;
    }
    if (created == 0)
        return;
    const RAWINPUTDEVICE device{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_NOLEGACY | RIDEV_CAPTUREMOUSE,
                                static_cast<HWND>(Core::Instance()->window(1))};
    if (RegisterRawInputDevices(&device, 1, sizeof(RAWINPUTDEVICE)))
        Log::note(Channel, "registered for mouse-messages from WM_INPUT\n");
    else
        Log::error(Channel, "failed to register for mouse-messages from WM_INPUT\n");
}

void InputSystem::count_gamepads() {
    DevicePool::enumerate(nullptr);
    u32 count = DevicePool::gamepad_count();
    ASSERT_TEXT(count < MaxGamepads, "_gamepad_count < (sizeof(_gamepad)/sizeof(_gamepad[0]))");
    _gamepad_count = count < MaxGamepads ? count : MaxGamepads;
    _simple_gamepad_count = DevicePool::simple_gamepad_count();
    _joystick_count = DevicePool::joystick_count();
    Log::note(Channel, "DirectInput devices detected:\n");
    Log::print("gamepad         : %u\n", _gamepad_count);
    Log::print("simple-gamepad  : %u\n", _simple_gamepad_count);
    Log::print("joystick        : %u\n", _joystick_count);
}

void InputSystem::create_touch_panel() {
    _touch_panel = new TouchPanelWin32();
    if (_touch_panel->initialize()) {
        _touch_enabled = 1;
        return;
    }
    delete _touch_panel;
    _touch_panel = nullptr;
    _touch_enabled = 0;
}

void InputSystem::initialize_mice(const Settings& settings) {
    _mouse_count = 0;
    for (u32 i = 0; i < MaxMice && _mice[i]; ++i) {
        if (!_mice[i]->initialize(int(i)))
            continue;
        // After the initialisation, which may reset the sensitivity (MouseDX7 does).
        if (settings.has_sensitivity)
            _mice[i]->set_sensitivity(settings.sensitivity);
        ++_mouse_count;
    }
}

Gamepad* InputSystem::gamepad(u32 index) {
    if (index >= _gamepad_count)
        return nullptr;
    if (_gamepads[index])
        return _gamepads[index];
    Gamepad* pad = create_device(gamepad_classes(), _gamepad_class);
    if (!pad)
        return nullptr;
    _gamepads[index] = pad;
    if (!pad->initialize(index)) {
        _gamepads[index] = nullptr;
        delete pad;
        return nullptr;
    }
    Log::note(Channel, "created \"%s\" gamepad\n", _gamepad_class);
    return pad;
}

TouchPanel* InputSystem::touch_panel(int index) const {
    return index == 0 ? _touch_panel : nullptr;
}

void InputSystem::set_mouse_capture(HWND window) {
    SetCapture(window);
}

void InputSystem::release_mouse_capture() {
    ReleaseCapture();
}

void InputSystem::show_cursor(bool show) {
    if (show == s_cursor_shown)
        return;
    ShowCursor(show ? TRUE : FALSE);
    s_cursor_shown = show;
}

void InputSystem::do_update(f32 dt) {
    for (u32 i = 0; i < _mouse_count && i < MaxMice; ++i)
        if (_mice[i])
            _mice[i]->update();
    for (u32 i = 0; i < _gamepad_count; ++i)
        if (_gamepads[i])
            _gamepads[i]->update(dt / 1000.0f);
}

bool InputSystem::do_uninitialize() {
    if (_touch_enabled && _touch_panel) {
        _touch_panel->uninitialize();
        delete _touch_panel;
    }
    _touch_panel = nullptr;
    _touch_enabled = 0;
    if (_keyboard) {
        _keyboard->uninitialize();
        delete _keyboard;
        _keyboard = nullptr;
    }
    // Every mouse goes, the counted ones and those whose initialisation failed.
    for (u32 m = 0; m < MaxMice; ++m) {
        if (m < _mouse_count)
            ASSERT_TEXT(_mice[m], "_mouse[m]");
        if (!_mice[m])
            continue;
        _mice[m]->uninitialize();
        delete _mice[m];
        _mice[m] = nullptr;
        if (m < RawMouseSlots)
            raw_mouse_handles()[m] = nullptr;
    }
    _mouse_count = 0;
    for (u32 i = 0; i < _gamepad_count; ++i)
        if (_gamepads[i])
            _gamepads[i]->uninitialize();
    DevicePool::release_all();
    InputDX7::destroy();
    return true;
}

void InputSystem::destroy_gamepads() {
    for (Gamepad*& pad : _gamepads) {
        delete pad;
        pad = nullptr;
    }
}
