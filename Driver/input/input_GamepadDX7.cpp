#include "Driver/input/input_GamepadDX7.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_DevicePool.h"

#include <cctype>
#include <cmath>

namespace {

constexpr const char* Channel = "GamepadDX7";

const char* const VirtualButtonNames[Gamepad::VirtualButtonCount] = {
    "vb_PS_Cross", "vb_PS_Square", "vb_PS_Triangle", "vb_PS_Circle", "vb_PS_L1",     "vb_PS_R1",
    "vb_PS_Left",  "vb_PS_Right",  "vb_PS_Up",       "vb_PS_Down",   "vb_PS_Select", "vb_PS_Start"};

u32 s_configured[Gamepad::VirtualButtonCount] = {};
// The virtual buttons a configured map named, one bit each; the others keep the five-axis layout's button, as
// every button does on other pads until a map names one.
u32 s_configured_named = 0;

bool same_text_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Up, right, down, left of a hat value in hundredths of a degree clockwise from north.
void decode_hat(u32 value, u8 out[Gamepad::DirectionCount]) {
    if ((value & 0xFFFF) == 0xFFFF) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = value < 9000 || value > 27000;
    out[1] = value >= 1 && value <= 17999;
    out[2] = value >= 9001 && value <= 26999;
    out[3] = value > 18000;
}

} // namespace

// ---- Gamepad ----

GamepadForceFeedback::~GamepadForceFeedback() = default;
Gamepad::~Gamepad() = default;

const char* Gamepad::virtual_button_name(int vb) {
    return vb >= 0 && vb < VirtualButtonCount ? VirtualButtonNames[vb] : nullptr;
}

bool Gamepad::is_argument(int vb) {
    const bool valid = (vb >= 0 && vb < VirtualButtonCount) || (vb >= HatButton && vb < HatButton + DirectionCount);
    ASSERT_MSG(valid, "virtual button out of range");
    return valid;
}

bool Gamepad::is_id_down(i64 id) const {
    if (id >= 0 && id < i64(ButtonCount))
        return _buttons[id] != 0;
    if (id >= HatButton && id < HatButton + DirectionCount)
        return _directions[id - HatButton] != 0;
    return false;
}

int Gamepad::button_of(int vb) {
    if (!is_argument(vb))
        return 0;
    return vb >= HatButton ? vb : 0;
}

bool Gamepad::is_button_down(int vb) {
    return is_argument(vb) && is_id_down(button_of(vb));
}

Vector2 Gamepad::stick(u32 index, f32 dead_zone) const {
    if (index > 1)
        return Vector2(0.0f, 0.0f);
    // A dead zone of 1 would divide by zero, one of 0 or less reads nothing as the dead zone.
    const bool above = ASSERT(dead_zone > 0.0f);
    const bool below = ASSERT(dead_zone < 1.0f);
    const f32 z = !above || !(dead_zone >= 0.01f) ? 0.01f : !below || dead_zone > 0.99f ? 0.99f : dead_zone;
    Vector2 v(_sticks[2 * index], _sticks[2 * index + 1]);
    f32 length = v.length();
    if (length <= 1e-6f)
        return v;
    if (length > 1.0f) {
        v = v * (1.0f / length);
        length = 1.0f;
    }
    const f32 t = (std::fmax(length, z) - z) / (1.0f - z);
    return v * (t / length);
}

// ---- the button maps ----

const i32 GamepadDX7::DualShock4Map[VirtualButtonCount] = {1, 0, 3, 2, 4, 5, 103, 101, 100, 102, 9, 13};
const i32 GamepadDX7::FiveAxisMap[VirtualButtonCount] = {0, 2, 3, 1, 4, 5, 103, 101, 100, 102, 6, 7};

u32 GamepadDX7::class_key() {
    static const u32 key = StringUtil::hash("GamepadDX7");
    return key;
}

const u32* GamepadDX7::configured_map() {
    return s_configured;
}

void GamepadDX7::clear_button_map() {
    for (u32& id : s_configured)
        id = 0;
    s_configured_named = 0;
}

void GamepadDX7::load_button_map(const DataTree::Node* node) {
    if (!node)
        return;
    Array<DataTree::Node*> children;
    node->find_children("button", children);
    for (const DataTree::Node* child : children) {
        const DataTree::Attribute* vb = child->find_attribute("vb");
        const DataTree::Attribute* id = child->find_attribute("id");
        if (!vb || !id)
            continue;
        if (vb->type() != DataTree::typeString) {
            Log::warning(Channel, "button map entry skipped: \"vb\" is not text\n");
            continue;
        }
        if (id->type() != DataTree::typeNumber && id->type() != DataTree::typeBinaryFloat) {
            Log::warning(Channel, "button map entry \"%s\" skipped: \"id\" is not a number\n", vb->get_string());
            continue;
        }
        const char* name = vb->get_string();
        int index = -1;
        for (int i = 0; i < VirtualButtonCount && index < 0; ++i)
            if (name && same_text_any_case(name, VirtualButtonNames[i]))
                index = i;
        if (index < 0)
            continue;
        const f32 value = id->get_number();
        if (!std::isfinite(value) || value <= -1.0f || value >= f32(HatButton + DirectionCount) ||
            !is_physical_id(i64(value))) {
            Log::warning(Channel, "button map entry \"%s\" skipped: id %g names no button\n", name, double(value));
            continue;
        }
        s_configured[index] = u32(value);
        s_configured_named |= 1u << index;
    }
}

// ---- GamepadDX7 ----

GamepadDX7::GamepadDX7() = default;

GamepadDX7::~GamepadDX7() {
    _device.uninitialize();
}

int GamepadDX7::pad_kind() {
    if (_device.is_dualshock4())
        return padDualShock4;
    return _five_axis ? padFiveAxis : padOther;
}

void GamepadDX7::read_ranges() {
    i32 mins[DeviceDI7::AxisCount];
    i32 maxs[DeviceDI7::AxisCount];
    for (u32 k = 0; k < DeviceDI7::AxisCount; ++k) {
        mins[k] = -AxisRange;
        maxs[k] = AxisRange;
    }
    _device.set_axis_ranges(AxisRange, mins, maxs);
    for (u32 i = 0; i < 4; ++i) {
        const i32 axis = _stick_axes[i];
        i32 lo = mins[axis], hi = maxs[axis];
        if (hi <= lo) {
            Log::warning(Channel, "axis %d reports the range %d..%d, using %d..%d\n", axis, lo, hi, -AxisRange,
                         AxisRange);
            lo = -AxisRange;
            hi = AxisRange;
        }
        _stick_ranges[i][0] = lo;
        _stick_ranges[i][1] = hi;
    }
}

void GamepadDX7::choose_map() {
    if (_five_axis || (!_device.is_dualshock4() && s_configured_named == 0)) {
        // A pad of another kind with no map configured takes the common layout rather than button 0 for all.
        for (int i = 0; i < VirtualButtonCount; ++i)
            _map[i] = FiveAxisMap[i];
    } else if (_device.is_dualshock4()) {
        for (int i = 0; i < VirtualButtonCount; ++i)
            _map[i] = DualShock4Map[i];
    } else {
        // The buttons the map names; the others keep the common layout's.
        for (int i = 0; i < VirtualButtonCount; ++i)
            _map[i] = s_configured_named & (1u << i) ? i32(s_configured[i]) : FiveAxisMap[i];
    }
}

bool GamepadDX7::initialize(unsigned index) {
    const u32 count = DevicePool::gamepad_count();
    if (index >= count) {
        Log::error(Channel, "%u gamepads exists, but no.%u is queried\n", count, index);
        return false;
    }
    if (!_device.initialize(DevicePool::gamepad(index)))
        return false;
    static constexpr i32 DefaultAxes[4] = {0, 1, 2, 5};
    static constexpr i32 FiveAxes[4] = {0, 1, 3, 4};
    _five_axis = _device.axis_count() == 5 ? 1 : 0;
    for (u32 i = 0; i < 4; ++i)
        _stick_axes[i] = _five_axis ? FiveAxes[i] : DefaultAxes[i];
    read_ranges();
    _device.set_buffer_size(BufferRecords);
    if (!_device.set_absolute_axes(true)) {
        Log::error(Channel, "FATAL: cannot set absolute axis-mode\n");
        return false;
    }
    if (!_device.set_calibrated(true)) {
        Log::error(Channel, "FATAL: cannot set data-calibration\n");
        return false;
    }
    Log::note(Channel, "switched to absolute mode, calibrated data\n");
    _device.set_dead_zone(DeadZone);
    _device.set_auto_center(false);
    _index = i32(index);
    _last_axis_stamp = 0;
    const bool begun = begin_force_feedback();
    if (begun)
        choose_map();
    return begun;
}

void GamepadDX7::uninitialize() {
    end_force_feedback();
    _device.uninitialize();
}

void GamepadDX7::update(float) {
    for (u32 i = 0; i < 4; ++i) {
        const f32 lo = f32(_stick_ranges[i][0]), hi = f32(_stick_ranges[i][1]);
        _previous_raw[i] = lo + (_sticks[i] + 1.0f) * (hi - lo) / 2.0f;
    }
    for (u32 d = 0; d < DirectionCount; ++d)
        _previous_directions[d] = _directions[d];
    _device.update();
}

int GamepadDX7::button_of(int vb) {
    if (!is_argument(vb))
        return 0;
    return vb >= HatButton ? vb : _map[vb];
}

bool GamepadDX7::is_button_down(int vb) {
    if (!is_argument(vb))
        return false;
    switch (vb) {
    case vb_PS_Left:
    case HatButton + directionLeft:
        return _directions[directionLeft] != 0;
    case vb_PS_Right:
    case HatButton + directionRight:
        return _directions[directionRight] != 0;
    case vb_PS_Up:
    case HatButton + directionUp:
        return _directions[directionUp] != 0;
    case vb_PS_Down:
    case HatButton + directionDown:
        return _directions[directionDown] != 0;
    default:
        return is_id_down(_map[vb]);
    }
}

f32 GamepadDX7::normalised(u32 stick_axis, i32 value) const {
    const f64 lo = _stick_ranges[stick_axis][0], hi = _stick_ranges[stick_axis][1];
    return f32((f64(value) - lo) * 2.0 / (hi - lo) - 1.0);
}

void GamepadDX7::on_state(const DIJOYSTATE& state) {
    for (u32 i = 0; i < ButtonCount; ++i)
        _buttons[i] = (state.rgbButtons[i] >> 7) & 1;
    decode_hat(state.rgdwPOV[0], _directions);
    const i32 axes[DeviceDI7::AxisCount] = {state.lX, state.lY, state.lZ, state.lRx, state.lRy, state.lRz};
    for (u32 i = 0; i < 4; ++i)
        _sticks[i] = normalised(i, axes[_stick_axes[i]]);
}

void GamepadDX7::on_pov(int hat, u32 value) {
    if (hat != 0)
        return;
    u8 now[DirectionCount];
    decode_hat(value, now);
    for (int d = 0; d < DirectionCount; ++d) {
        if (now[d] == _previous_directions[d])
            continue;
        if (now[d]) {
            _listeners.dispatch(&GamepadListener::on__gamepad_button_pressed, HatButton + d, int(_index));
            _listeners.dispatch(&GamepadListener::on__gamepad_direction_pressed, d, int(_index));
        } else {
            _listeners.dispatch(&GamepadListener::on__gamepad_button_released, HatButton + d, int(_index));
            _listeners.dispatch(&GamepadListener::on__gamepad_direction_released, d, int(_index));
        }
        _previous_directions[d] = now[d];
    }
}

void GamepadDX7::on_button(int button, u32 value, u32) {
    if (value & 0x80)
        _listeners.dispatch(&GamepadListener::on__gamepad_button_pressed, button, int(_index));
    else
        _listeners.dispatch(&GamepadListener::on__gamepad_button_released, button, int(_index));
}

void GamepadDX7::on_axes(const u8 changed[DeviceDI7::AxisCount], const i32 values[DeviceDI7::AxisCount], i32 time) {
    for (u32 stick = 0; stick < 2; ++stick) {
        const u32 x = stick * 2, y = stick * 2 + 1;
        const i32 ax = _stick_axes[x], ay = _stick_axes[y];
        if (!changed[ax] && !changed[ay])
            continue;
        const auto delta = [&](u32 k, i32 axis) {
            if (!changed[axis])
                return 0.0f;
            const f64 lo = _stick_ranges[k][0], hi = _stick_ranges[k][1];
            return f32((f64(values[axis]) - f64(_previous_raw[k])) / (hi - lo) * 2.0);
        };
        const u32 t = u32(time);
        _listeners.dispatch(&GamepadListener::on__gamepad_stick_moved, int(stick), delta(x, ax), delta(y, ay),
                            int(t - _last_axis_stamp), int(_index));
        _last_axis_stamp = t;
    }
}
