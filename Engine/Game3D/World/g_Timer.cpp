#include "Engine/Game3D/World/g_Timer.h"

#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/World/g_ScriptNumbers.h"

namespace game3d {

namespace {

constexpr const char* Channel = "game3d.Timer";

u32 s_counter = 0;

} // namespace

Timer* Timer::pool() {
    static Timer* timers = [] {
        Timer* made = new Timer[MaxCount];
        static bool registered = false;
        ScriptableBase::register_once(&type_info(), registered);
        return made;
    }();
    return timers;
}

Timer* Timer::find(u32 id) {
    if (id == 0)
        return nullptr;
    Timer* timers = pool();
    for (u32 i = 0; i < MaxCount; ++i)
        if (timers[i]._in_use && timers[i]._id == id)
            return &timers[i];
    return nullptr;
}

u32 Timer::create() {
    Timer* timers = pool();
    Timer* free = nullptr;
    for (u32 i = 0; i < MaxCount && !free; ++i)
        if (!timers[i]._in_use)
            free = &timers[i];
    if (!free || s_counter + 1 == 0) {
        Log::error(Channel, "can't create more than %u timers\n", MaxCount);
        return 0;
    }
    free->_in_use = true;
    free->_id = ++s_counter;
    return free->_id;
}

void Timer::destroy(u32 id) {
    if (Timer* t = find(id)) {
        t->set_enabled(false);
        t->_id = 0;
        t->_in_use = false;
    }
}

void Timer::reset(u32 id) {
    if (Timer* t = find(id)) {
        t->_elapsed = 0.0;
        t->_hours = t->_minutes = t->_seconds = 0;
    }
}

void Timer::resume(u32 id) {
    if (Timer* t = find(id))
        t->set_enabled(true);
}

u32 Timer::hours(u32 id) {
    const Timer* t = find(id);
    return t ? t->_hours : 0;
}

u32 Timer::minutes(u32 id) {
    const Timer* t = find(id);
    return t ? t->_minutes : 0;
}

u32 Timer::seconds(u32 id) {
    const Timer* t = find(id);
    return t ? t->_seconds : 0;
}

void Timer::update(f32 dt) {
    _elapsed += f64(dt);
    const f64 whole = _elapsed * 0.001;
    // Whole seconds, saturated (a clock of more than 136 years stops there).
    const u32 s = !(whole >= 1.0) ? 0 : whole >= 4294967296.0 ? 0xFFFFFFFFu : u32(whole);
    _hours = s / 3600;
    _minutes = (s % 3600) / 60;
    _seconds = s % 60;
}

// ---- the script class ----

namespace {

u32 pop_id(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return script_u32(args.pop_number());
}

int script_create(lua_State* L) {
    return script::push_number(L, f64(Timer::create()));
}

int script_destroy(lua_State* L) {
    Timer::destroy(pop_id(L));
    return 0;
}

int script_reset(lua_State* L) {
    Timer::reset(pop_id(L));
    return 0;
}

int script_resume(lua_State* L) {
    Timer::resume(pop_id(L));
    return 0;
}

int script_pause(lua_State* L) {
    if (Timer* t = Timer::find(pop_id(L)))
        t->set_enabled(false);
    return 0;
}

int script_hours(lua_State* L) {
    return script::push_number(L, f64(Timer::hours(pop_id(L))));
}

int script_minutes(lua_State* L) {
    return script::push_number(L, f64(Timer::minutes(pop_id(L))));
}

int script_seconds(lua_State* L) {
    return script::push_number(L, f64(Timer::seconds(pop_id(L))));
}

} // namespace

const ScriptableBase::TypeInfo& Timer::type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "Create", 0, &script_create},
        {ScriptableBase::kindFunction, "Destroy", 1, &script_destroy},
        {ScriptableBase::kindFunction, "Reset", 1, &script_reset},
        {ScriptableBase::kindFunction, "Resume", 1, &script_resume},
        {ScriptableBase::kindFunction, "Pause", 1, &script_pause},
        {ScriptableBase::kindFunction, "CurTimeHours", 1, &script_hours},
        {ScriptableBase::kindFunction, "CurTimeMinutes", 1, &script_minutes},
        {ScriptableBase::kindFunction, "CurTimeSeconds", 1, &script_seconds},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"Timer", entries};
    return info;
}

} // namespace game3d
