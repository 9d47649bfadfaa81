// Timer: four stopwatches of game time that scripts take by id and read in hours, minutes and seconds, as
// level clocks need; the script class "Timer" ("Create", "Destroy", "Reset", "Resume", "Pause",
// "CurTimeHours", "CurTimeMinutes", "CurTimeSeconds").
//
// The pool exists from the first pool() call (the world's construction makes it) to the end of the process.
// Each timer is a plain Updatable, disabled until resumed: it follows the time scale and stops while the
// TimeLine is frozen. Ids run 1, 2, 3, ... and are never reused; 0 names no timer. A destroyed timer keeps its
// time, so a slot taken again shows the old time until it is reset. Nothing frees timers when a level ends.
// Messages go to the channel "game3d.Timer". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/script/script_ScriptableBase.h"

namespace game3d {

class Timer : public Updatable, public ScriptableBase {
public:
    static constexpr u32 MaxCount = 4;

    // The pool; the first call makes it and registers the script class.
    static Timer* pool();

    // Takes the first free timer (pool order), neither its time nor its running state changed, and gives it
    // the next id; 0 with the error "can't create more than %u timers\n" when all are in use or the ids
    // would wrap to 0.
    static u32 create();
    // The timer stops and becomes free; its time stays.
    static void destroy(u32 id);
    // Time back to 0:0:0.
    static void reset(u32 id);
    // The timer runs.
    static void resume(u32 id);
    // The timer's time; 0 for an id no timer has.
    static u32 hours(u32 id);
    static u32 minutes(u32 id);
    static u32 seconds(u32 id);

    // The timer in use with that id, or null (also for 0).
    static Timer* find(u32 id);

    Timer() = default;
    ~Timer() override = default;

    // Adds dt milliseconds and splits the whole seconds into hours, minutes and seconds.
    void update(f32 dt) override;

    static const ScriptableBase::TypeInfo& type_info();

private:
    u32 _id = 0;
    f64 _elapsed = 0.0; // milliseconds, summed in double precision: hours of frames lose no time
    u32 _hours = 0;
    u32 _minutes = 0;
    u32 _seconds = 0;
    bool _in_use = false;
};

} // namespace game3d
