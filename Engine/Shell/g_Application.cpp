#include "Engine/Shell/g_Application.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/diag/LogUpload.h"
#include "Driver/input/input_System.h"
#include "Engine/Shell/g_EngineRecordClasses.h"
#include "Engine/Visual/v_MaterialEnums.h"

namespace {

constexpr const char* Channel = "Application";
constexpr u32 FrameTimeGrowth = 1024;

u32 key_of(u32 id) {
    return id == 0 ? 1 : id;
}

} // namespace

Application::Application()
    : _frame_times(MemoryManager::tmp_allocator()), _profiler_report(MemoryManager::tmp_allocator()) {}

Application::~Application() = default;

u32 Application::slot_of(u32 key) const {
    const u32 home = key & (StageSlots - 1);
    for (u32 i = 0; i < StageSlots; ++i) {
        const u32 slot = (home + i) & (StageSlots - 1);
        if (_stages[slot].key == key)
            return slot;
    }
    return StageSlots;
}

Stage* Application::find_stage(u32 id) const {
    const u32 slot = slot_of(key_of(id));
    return slot < StageSlots ? _stages[slot].stage : nullptr;
}

void Application::pre_initialize() {
    register_engine_record_classes();
    MaterialEnums::register_enums();
    on_pre_initialize();
}

void Application::add_stage(Stage* stage, u32 id) {
    const u32 key = key_of(id);
    if (!stage) {
        Log::warning(Channel, "null stage (%u), ignoring add\n", id);
        return;
    }
    if (slot_of(key) < StageSlots) {
        Log::warning(Channel, "duplicate stage id (%u), ignoring add\n", id);
        return;
    }
    const u32 home = key & (StageSlots - 1);
    for (u32 i = 0; i < StageSlots; ++i) {
        Slot& slot = _stages[(home + i) & (StageSlots - 1)];
        if (slot.key != 0)
            continue;
        slot.key = key;
        slot.stage = stage;
        stage->_owner = this;
        return;
    }
    Log::warning(Channel, "stage table full (%u stages), ignoring add of stage id %u\n", StageSlots, id);
}

void Application::switch_to(u32 id) {
    Stage* stage = find_stage(id);
    if (!stage) {
        Log::warning(Channel, "invalid stage id (%i), ignore switch_to\n", i32(id));
        return;
    }
    if (_current) {
        _current->leave();
        _current = nullptr;
    }
    if (_state & stateRunning) {
        _pending = stage;
        _state |= stateSwitchPending;
        return;
    }
    _current = stage;
    _current->enter();
}

void Application::update(u32 dt_ms) {
    _elapsed += dt_ms;
    if (_state & stateSwitchPending) {
        _current = _pending;
        _pending = nullptr;
        _state = u8(_state & ~stateSwitchPending);
        if (_current)
            _current->enter();
    }
    on_update();
    if (_current)
        _current->update(dt_ms);
    if (_record_frame_times) {
        const f32 frame_time = Core::Instance()->frame_time();
        _frame_times.insert_raw(_frame_times.count(), 1, &frame_time, FrameTimeGrowth);
    }
}

void Application::visualize() {
    if (_current)
        _current->draw();
}

void Application::initialize() {
    _state |= stateRunning;
    on_initialize();
    bool any = false;
    for (const Slot& slot : _stages)
        any = any || slot.key != 0;
    if (!any)
        Log::warning(Channel, "no stages added\n");
    for (const Slot& slot : _stages)
        if (slot.key != 0)
            slot.stage->initialize();
    listen_to_input(true);
}

void Application::shutdown() {
    listen_to_input(false);
    for (const Slot& slot : _stages)
        if (slot.key != 0)
            slot.stage->uninitialize();
    on_uninitialize();
}

void Application::listen_to_input(bool on) {
    InputSystem* input = InputSystem::Instance();
    Keyboard* keyboard = input->keyboard();
    Gamepad* pad = input->gamepad(0);
    Mouse* mouse = input->mouse(0);
    if (on) {
        if (keyboard)
            keyboard->listeners().add(this);
        if (pad)
            pad->listeners().add(this);
        if (mouse)
            mouse->listeners().add(this);
        return;
    }
    if (keyboard)
        keyboard->listeners().remove(this);
    if (pad)
        pad->listeners().remove(this);
    if (mouse)
        mouse->listeners().remove(this);
}

u32 Application::last_input_device_class() const {
    u32 latest = inputKeyboard;
    for (u32 c = inputKeyboard + 1; c < InputDeviceClassCount; ++c)
        if (_last_input[c] > _last_input[latest])
            latest = c;
    return latest;
}

void Application::set_stage_flag(bool on) {
    _state = u8(on ? (_state | stateStickNavigation) : (_state & ~stateStickNavigation));
}

Stage* Application::stamp(InputDeviceClass device) {
    _last_input[device] = _elapsed;
    return _current;
}

void Application::on__keyboard_key_pressed(int vk) {
    if (Stage* stage = stamp(inputKeyboard))
        stage->on__keyboard_key_pressed(vk);
}

void Application::on__keyboard_key_released(int vk) {
    if (Stage* stage = stamp(inputKeyboard))
        stage->on__keyboard_key_released(vk);
}

void Application::on__gamepad_button_pressed(int button, int pad) {
    if (Stage* stage = stamp(inputGamepad))
        stage->on__gamepad_button_pressed(pad, button);
}

void Application::on__gamepad_button_released(int button, int pad) {
    if (Stage* stage = stamp(inputGamepad))
        stage->on__gamepad_button_released(pad, button);
}

void Application::on__gamepad_stick_moved(int, float, float, int, int pad) {
    if (stamp(inputGamepad) && (_state & stateStickNavigation))
        navigate(pad);
}

void Application::navigate(int pad) {
    Gamepad* gamepad = pad >= 0 ? InputSystem::Instance()->gamepad(u32(pad)) : nullptr;
    if (!gamepad)
        return;
    const f32* now = gamepad->sticks();
    const f32* before = _previous_sticks;
    const f32 t = StickThreshold;
    // From above -t to below it, or from below t to above it; the left stick at 0 and 1, the right at 2 and 3.
    const auto crossed = [&](u32 axis, bool negative) {
        for (u32 i = axis; i < 4; i += 2)
            if (negative ? before[i] > -t && now[i] < -t : before[i] < t && now[i] > t)
                return true;
        return false;
    };
    const struct {
        u32 axis;
        bool negative;
        Gamepad::VirtualButton button;
    } tests[] = {{1, true, Gamepad::vb_PS_Up},
                 {1, false, Gamepad::vb_PS_Down},
                 {0, true, Gamepad::vb_PS_Left},
                 {0, false, Gamepad::vb_PS_Right}};
    for (const auto& test : tests)
        if (crossed(test.axis, test.negative) && _current)
            _current->on__gamepad_button_pressed(0, gamepad->button_of(test.button));
    for (u32 i = 0; i < 4; ++i)
        _previous_sticks[i] = now[i];
}

void Application::on__mouse_button_pressed(int button) {
    if (Stage* stage = stamp(inputMouse))
        stage->on__mouse_button_pressed(button);
}

void Application::on__mouse_button_released(int button) {
    if (Stage* stage = stamp(inputMouse))
        stage->on__mouse_button_released(button);
}

void Application::on__mouse_moved(float dx, float dy, int ms) {
    if (Stage* stage = stamp(inputMouse))
        stage->on__mouse_moved(dx, dy, ms);
}

void Application::on__mouse_wheel(float steps, int ms) {
    if (Stage* stage = stamp(inputMouse))
        stage->on__mouse_wheel(steps, ms);
}

void Application::end_frame() {
    ProfilerEx::build_report(_profiler_report);
}

bool Application::send_logs(const char* host, const char* project, int build, const char* description) {
    return LogUpload::send_logs(host, project, build, description);
}
