// l3d::TriggerSet: a level's named trigger volumes with their enter and leave actions (class "TriggerSet2",
// payload version 5), kept in the pool that the Logic3D module registers with the ResourceCache; the game
// builds its triggers from the entries.
//
// Payload after the record header and the name table (l3d_Set.h): u32 trigger count N, then N entries of
// 184 bytes each: u32 name, 3 x f32 position, 3 x f32 scale (the full size of the volume along its local
// axes), 4 x f32 orientation x, y, z, w, i32 enter value, u32 enter string, i32 leave value, u32 leave
// string, u32 shape, u32 enter action, u32 leave action, u32 flags (bit 0 auto-reactivate, bit 1
// activate-on-spawn), u32 actor-tag mask, u32 target label, u32 variable count (0 to 8) and 8 variable slots
// of 12 bytes, of which the first variable-count hold variables.
//
// A version other than 5 logs "version mismatch ..." on "l3d::TriggerSet" and fails. A count the bytes left
// cannot hold, or an entry with more than 8 variables, fails the load with an error naming the set (and the
// entry); the set keeps what it held.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Engine/Logic3D/l3d_Set.h"

namespace l3d {

enum TriggerShape : u32 { shapeSphere = 0, shapeBox = 1 };

enum TriggerAction : u32 {
    actionNone = 0,
    actionGameEvent = 1,
    actionGameVarInc = 2,
    actionGameVarDec = 3,
    actionGameVarSet = 4,
    actionGameVarClear = 5,
    actionActorEvent0 = 6,
    actionActorSetTag = 7,
    actionActorClearTag = 8,
    actionScript = 9,
};

class TriggerSet : public Set {
public:
    static constexpr const char* ClassName = "TriggerSet2";
    static constexpr const char* LogChannel = "l3d::TriggerSet";
    static constexpr u8 Version = 5;
    static constexpr u32 EntryBytes = 184;
    static constexpr u32 MaxVars = 8;

    enum Flags : u32 { flagAutoReactivate = 1, flagActivateOnSpawn = 2 };

    // One trigger, its strings resolved into the set's name table.
    struct Entry {
        const char* name = nullptr;
        Vector3 position;
        Vector3 scale;
        Quaternion orientation;
        i32 enter_value = 0;
        const char* enter_string = nullptr;
        i32 leave_value = 0;
        const char* leave_string = nullptr;
        u32 shape = shapeSphere;
        u32 enter_action = actionNone;
        u32 leave_action = actionNone;
        u32 flags = 0;
        u32 actor_tags = 0;
        const char* target = nullptr;
        u32 var_count = 0;
        SetVar vars[MaxVars];
    };

    explicit TriggerSet(const char* name) : Set(name, LogChannel, Version) {}

    // The handle of the loaded set of that name, or the null handle when there is none (the cache logs it).
    static Handle find(const char* name);
    static const ShortName& class_key();

    // "name  \n<count> trigger(s) :\n", then every entry with its position, scale, orientation, shape, actions
    // with their parameters, flags, actor tags and variables.
    void dump(u32 detail) override;

    u32 count() const { return _entries.count(); }
    const Entry& entry(u32 i) const { return _entries[i]; }

    // The name of a shape or action code: "<unknown>" for a shape above 1, "" for an action above 9.
    static const char* shape_name(u32 shape);
    static const char* action_name(u32 action);

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Clears the name table and frees the entries.
    bool do_unload() override;

private:
    FixedArray<Entry> _entries;
};

} // namespace l3d
