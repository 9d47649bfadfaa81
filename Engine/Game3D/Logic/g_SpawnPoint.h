// game3d::SpawnPoint: the spawners a level places its actors with. A spawn-point set (class "SpawnPointSet2",
// payload version 8, SpawnPoint::Set) holds one record per spawner; add_set turns every record of a loaded set
// into a spawn point of the process-wide list, and update_spawners creates the actor of each armed Once spawner
// the focus point has come strictly closer to than its visibility distance, then disarms it.
//
// Payload after the 20-byte record header: the name table (u32 text size, u32 name count, the names padded to
// multiples of 4), u32 record count, then the records back to back: u32 id, u32 name, u32 type (0 Once, other
// Periodic), f32 period, f32 squared visibility distance, 3 x f32 position, 4 x f32 orientation x, y, z, w, f32
// visual priority offset, u32 flags (bit 0 starts hidden), u32 class, subclass, label, script and behaviour
// names; then three variable arrays (number, boolean, string), each a u32 count and count entries of 12 bytes
// (u32 name hash, u32 name, f32 / u32 / u32 name-index value). Name fields are name-table indices; one at or
// beyond the count resolves to no string.
//
// A version other than 8 logs "version mismatch ..." on "game3d::SpawnPoint::Set" and fails. Every count (the
// name table's, the records', each variable array's) is checked against the bytes that remain: a payload
// shorter than its counts say fails with an error naming the set, and the set keeps what it held (a pool keeps
// no set whose first load failed). A record whose name resolves to no string gives a spawn point with the
// empty name and name hash 0. Periodic spawners are loaded, stored and dumped and never fire.
//
// Spawn points point into their set's records and names: a set must stay loaded, and must not be reloaded,
// while spawn points made from it exist (remove_all first). Game thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/FixedArray.h"
#include "Core/io/NameTable.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_VersionedResource.h"

class ResourcePool;

namespace game3d {

class SpawnPoint {
public:
    static constexpr const char* LogChannel = "game3d.SpawnPoint";
    enum Type : u32 { typeOnce = 0 };
    enum Flags : u8 { flagEnabled = 0x01 };

    // One stored variable: the name hash, the name (resolved) and the value word (an f32, a boolean or a
    // name-table index); a string variable's text is resolved into text.
    struct Var {
        u32 name_hash = 0;
        u32 name_index = 0;
        u32 value = 0;
        const char* name = nullptr;
        const char* text = nullptr;
        f32 number() const;
    };
    struct VarArray {
        Var* data = nullptr;
        u32 count = 0;
    };

    // One record of a set, its fields in the file's order, its names resolved into the set's name table.
    struct Desc {
        u32 id = 0;
        const char* name = nullptr;
        u32 type = typeOnce;
        f32 period = 0.0f;
        f32 vis_distance_sq = 0.0f;
        Vector3 position;
        Quaternion orientation;
        f32 priority_offset = 0.0f;
        u32 flags = 0;
        const char* class_name = nullptr;
        const char* subclass_name = nullptr;
        const char* label = nullptr;
        const char* script = nullptr;
        const char* behaviour = nullptr;
        VarArray numbers;
        VarArray booleans;
        VarArray strings;
    };

    class Set : public VersionedResource {
    public:
        static constexpr const char* ClassName = "SpawnPointSet2";
        static constexpr const char* LogChannel = "game3d::SpawnPoint::Set";
        static constexpr u8 Version = 8;
        // The fixed part of a record and the three variable counts.
        static constexpr u32 FixedBytes = 76;
        static constexpr u32 MinRecordBytes = FixedBytes + 12;
        static constexpr u32 VarBytes = 12;

        explicit Set(const char* name) : VersionedResource(name, LogChannel, Version) {}
        ~Set() override;

        u32 count() const { return _records.count(); }
        const Desc& record(u32 i) const { return _records[i]; }
        const NameTable& names() const { return _names; }

        // The set's name, then every record: name and id, type, period, visibility distance, priority, position,
        // names and variables.
        void dump(u32 detail) override;

    protected:
        bool load_payload(InStream& stream, const ResourceHeader& header) override;
        // Frees the records and their variable arrays; the name table stays.
        bool do_unload() override;

    private:
        void free_records(FixedArray<Desc>& records);
        bool read_vars(InStream& stream, const char* what, u32 record, VarArray& out);

        NameTable _names{MemoryManager::string_allocator()};
        FixedArray<Desc> _records;
    };

    virtual ~SpawnPoint() = default;

    // A stored visual priority offset truncated toward zero; NaN gives 0 and values beyond the i32 range its ends.
    static i32 truncated_priority(f32 value) {
        if (!(value == value))
            return 0;
        if (value >= 2147483520.0f)
            return 2147483520;
        if (value <= -2147483648.0f)
            return -2147483647 - 1;
        return i32(value);
    }

    // World start-up: creates the "SpawnPointSet2" pool and registers it with the ResourceCache.
    static void initialize_module();
    // World shutdown: remove_all, then unregisters and deletes the pool.
    static void uninitialize_module();

    // Appends one spawn point per record of the named set, placed by placement times the record's transform.
    static void add_set(const char* set_name);
    static void add_set(const char* set_name, const Matrix4& placement);
    static u32 count();
    // Null with a warning when index >= count.
    static SpawnPoint* get(u32 index);
    static void set_enabled(SpawnPoint* point, bool enabled);
    static bool has_number_var(const SpawnPoint* point, const char* name);
    // The first number variable of that name in record order; 0 when absent.
    static f32 number_var(const SpawnPoint* point, const char* name);
    static void set_focus_point(const Vector3& position);
    static const Vector3& focus_point();
    // Fires every armed Once spawner the focus point is strictly inside the visibility distance of; dt unused.
    static void update_spawners(f32 dt);
    static void remove_all();

    u32 name_hash() const { return _name_hash; }
    const char* name() const { return _name; }
    u32 index() const { return _index; }
    bool enabled() const { return (_flags & flagEnabled) != 0; }
    u32 type() const { return _type; }
    f32 period() const { return _period; }
    i32 priority_offset() const { return _priority_offset; }
    const char* class_name() const { return _class_name; }
    const char* actor_subclass_name() const { return _subclass_name; }
    const char* label() const { return _label; }
    const char* behaviour_name() const { return _behaviour; }
    const char* script_name() const { return _script; }
    const Desc* record() const { return _record; }
    const Vector3& position() const { return _position; }
    const Quaternion& orientation() const { return _orientation; }
    f32 vis_distance_sq() const { return _vis_distance_sq; }

private:
    void fire();

    u32 _name_hash = 0;
    const char* _name = "";
    u32 _index = 0;
    u8 _flags = 0;
    u32 _type = typeOnce;
    f32 _period = 0.0f;
    i32 _priority_offset = 0;
    const char* _class_name = nullptr;
    const char* _subclass_name = nullptr;
    const char* _label = nullptr;
    const char* _behaviour = nullptr;
    const char* _script = nullptr;
    const Desc* _record = nullptr;
    Vector3 _position;
    Quaternion _orientation;
    f32 _vis_distance_sq = 0.0f;
};

} // namespace game3d
