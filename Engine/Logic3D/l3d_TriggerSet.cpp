#include "Engine/Logic3D/l3d_TriggerSet.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"

namespace l3d {

namespace {

Vector3 read_vector(InStream& stream) {
    const f32 x = stream.read_float();
    const f32 y = stream.read_float();
    const f32 z = stream.read_float();
    return Vector3(x, y, z);
}

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

} // namespace

Handle TriggerSet::find(const char* name) {
    Resource* found = ResourceCache::Instance()->find(class_key(), HString(name));
    return found ? static_cast<TriggerSet*>(found)->handle() : Handle();
}

const ShortName& TriggerSet::class_key() {
    static const ShortName key(ClassName);
    return key;
}

const char* TriggerSet::shape_name(u32 shape) {
    return shape == shapeSphere ? "Sphere" : shape == shapeBox ? "Box" : "<unknown>";
}

const char* TriggerSet::action_name(u32 action) {
    static const char* const names[] = {"None",         "GameEvent",   "GameVarInc",  "GameVarDec",    "GameVarSet",
                                        "GameVarClear", "ActorEvent0", "ActorSetTag", "ActorClearTag", "Script"};
    return action < sizeof(names) / sizeof(names[0]) ? names[action] : "";
}

bool TriggerSet::load_payload(InStream& stream, const ResourceHeader&) {
    NameTable names(MemoryManager::string_allocator());
    if (!read_names(stream, names, "the set"))
        return false;
    u32 count = 0;
    if (!read_count(stream, "triggers", EntryBytes, count))
        return false;
    FixedArray<Entry> entries;
    if (count && !entries.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u triggers of \"%s\"\n", count, name().text());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Entry& e = entries[i];
        e.name = string_at(names, stream.read_uint32());
        e.position = read_vector(stream);
        e.scale = read_vector(stream);
        e.orientation.x = stream.read_float();
        e.orientation.y = stream.read_float();
        e.orientation.z = stream.read_float();
        e.orientation.w = stream.read_float();
        e.enter_value = stream.read_int32();
        e.enter_string = string_at(names, stream.read_uint32());
        e.leave_value = stream.read_int32();
        e.leave_string = string_at(names, stream.read_uint32());
        e.shape = stream.read_uint32();
        e.enter_action = stream.read_uint32();
        e.leave_action = stream.read_uint32();
        e.flags = stream.read_uint32();
        e.actor_tags = stream.read_uint32();
        e.target = string_at(names, stream.read_uint32());
        e.var_count = stream.read_uint32();
        if (e.var_count > MaxVars) {
            Log::error(LogChannel, "\"%s\": trigger %u states %u variables, but an entry holds at most %u\n",
                       name().text(), i, e.var_count, MaxVars);
            return false;
        }
        for (u32 v = 0; v < MaxVars; ++v) {
            if (v < e.var_count)
                read_var(stream, names, e.vars[v]);
            else
                stream.skip(SetVar::StoredBytes);
        }
    }
    // The entries point into names, whose texts keep their addresses through the swap.
    _names.swap(names);
    _entries = static_cast<FixedArray<Entry>&&>(entries);
    return true;
}

bool TriggerSet::do_unload() {
    _names.clear();
    _entries.release();
    return true;
}

void TriggerSet::dump(u32) {
    Log::write("%s  \n%u trigger(s) :\n", name().text(), count());
    for (u32 i = 0; i < count(); ++i) {
        const Entry& e = _entries[i];
        Log::write("  [%u] \"%s\" \n", i, e.name ? e.name : "<unnamed>");
        Log::write("  position     : {%.3f %.3f %.3f}\n", f64(e.position.x), f64(e.position.y), f64(e.position.z));
        Log::write("  scale        : {%.3f %.3f %.3f}\n", f64(e.scale.x), f64(e.scale.y), f64(e.scale.z));
        Log::write("  orientation  : {%.3f %.3f %.3f %.3f}\n", f64(e.orientation.x), f64(e.orientation.y),
                   f64(e.orientation.z), f64(e.orientation.w));
        Log::write("  shape        : %s\n", shape_name(e.shape));
        Log::write("  enter-action : %s\n", action_name(e.enter_action));
        Log::write("    param      : \"%s\" (%i %08X)\n", text_or_empty(e.enter_string), e.enter_value,
                   u32(e.enter_value));
        Log::write("  leave-action : %s\n", action_name(e.leave_action));
        Log::write("    param      : \"%s\" (%i %08X)\n", text_or_empty(e.leave_string), e.leave_value,
                   u32(e.leave_value));
        Log::write("  flags\n");
        Log::write("    auto-reactivate   : %s\n", e.flags & flagAutoReactivate ? "yes" : "no");
        Log::write("    activate-on-spawn : %s\n", e.flags & flagActivateOnSpawn ? "yes" : "no");
        Log::write("  actor-tags (%08X)\n", e.actor_tags);
        Log::write("  vars (%u)\n", e.var_count);
        for (u32 v = 0; v < e.var_count && v < MaxVars; ++v) {
            Log::write("    \"%s\" = ", text_or_empty(e.vars[v].name));
            dump_value("", e.vars[v]);
        }
    }
}

} // namespace l3d
