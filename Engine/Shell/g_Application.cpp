#include "Engine/Shell/g_Application.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/diag/LogUpload.h"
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
}

void Application::shutdown() {
    for (const Slot& slot : _stages)
        if (slot.key != 0)
            slot.stage->uninitialize();
    on_uninitialize();
}

void Application::end_frame() {
    ProfilerEx::build_report(_profiler_report);
}

bool Application::send_logs(const char* host, const char* project, int build, const char* description) {
    return LogUpload::send_logs(host, project, build, description);
}
