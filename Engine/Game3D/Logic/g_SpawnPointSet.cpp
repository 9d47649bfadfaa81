#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Math.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"

#include <bit>

namespace game3d {

namespace {

const char* string_at(const NameTable& table, u32 index) {
    return index < table.count() ? table.name(index) : nullptr;
}

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

void free_vars(SpawnPoint::VarArray& vars) {
    MemoryManager::free(vars.data);
    vars.data = nullptr;
    vars.count = 0;
}

void resolve(const NameTable& names, SpawnPoint::VarArray& vars, bool strings) {
    for (u32 i = 0; i < vars.count; ++i) {
        SpawnPoint::Var& v = vars.data[i];
        v.name = string_at(names, v.name_index);
        v.text = strings ? string_at(names, v.value) : nullptr;
    }
}

} // namespace

f32 SpawnPoint::Var::number() const {
    return std::bit_cast<f32>(value);
}

SpawnPoint::Set::~Set() {
    free_records(_records);
}

void SpawnPoint::Set::free_records(FixedArray<Desc>& records) {
    for (u32 i = 0; i < records.count(); ++i) {
        free_vars(records[i].numbers);
        free_vars(records[i].booleans);
        free_vars(records[i].strings);
    }
    records.release();
}

bool SpawnPoint::Set::read_vars(InStream& stream, const char* what, u32 record, VarArray& out) {
    if (stream.remaining() < 4) {
        Log::error(LogChannel, "\"%s\": record %u is truncated before its %s-variable count\n", name().text(), record,
                   what);
        return false;
    }
    const u32 count = stream.read_uint32();
    const u64 bytes = u64(count) * VarBytes;
    if (bytes > stream.remaining()) {
        Log::error(LogChannel, "\"%s\": record %u states %u %s variables (%llu bytes), but only %u bytes are left\n",
                   name().text(), record, count, what, static_cast<unsigned long long>(bytes), stream.remaining());
        return false;
    }
    if (!count)
        return true;
    Var* vars = static_cast<Var*>(MemoryManager::alloc(count * u32(sizeof(Var))));
    if (!vars) {
        Log::error(LogChannel, "no memory for the %u %s variables of \"%s\"\n", count, what, name().text());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Var& v = *new (vars + i) Var();
        v.name_hash = stream.read_uint32();
        v.name_index = stream.read_uint32();
        v.value = stream.read_uint32();
    }
    out.data = vars;
    out.count = count;
    return true;
}

bool SpawnPoint::Set::load_payload(InStream& stream, const ResourceHeader&) {
    NameTable names(MemoryManager::string_allocator());
    if (!names.read(stream)) {
        Log::error(LogChannel, "\"%s\": the name table is damaged\n", name().text());
        return false;
    }
    if (stream.remaining() < 4) {
        Log::error(LogChannel, "\"%s\" is truncated before its record count\n", name().text());
        return false;
    }
    const u32 count = stream.read_uint32();
    if (u64(count) * MinRecordBytes > stream.remaining()) {
        Log::error(LogChannel, "\"%s\" states %u records (at least %llu bytes), but only %u bytes are left\n",
                   name().text(), count, static_cast<unsigned long long>(u64(count) * MinRecordBytes),
                   stream.remaining());
        return false;
    }
    FixedArray<Desc> records;
    if (count && !records.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u records of \"%s\"\n", count, name().text());
        return false;
    }
    // The name indices of each record, resolved once the whole payload has been read.
    struct Indices {
        u32 name, cls, subcls, label, script, behaviour;
    };
    FixedArray<Indices> indices;
    if (count && !indices.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u records of \"%s\"\n", count, name().text());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Desc& d = records[i];
        Indices& x = indices[i];
        if (stream.remaining() < FixedBytes) {
            Log::error(LogChannel, "\"%s\": record %u is truncated (%u bytes left)\n", name().text(), i,
                       stream.remaining());
            free_records(records);
            return false;
        }
        d.id = stream.read_uint32();
        x.name = stream.read_uint32();
        d.type = stream.read_uint32();
        d.period = stream.read_float();
        d.vis_distance_sq = stream.read_float();
        d.position.x = stream.read_float();
        d.position.y = stream.read_float();
        d.position.z = stream.read_float();
        d.orientation.x = stream.read_float();
        d.orientation.y = stream.read_float();
        d.orientation.z = stream.read_float();
        d.orientation.w = stream.read_float();
        d.priority_offset = stream.read_float();
        d.flags = stream.read_uint32();
        x.cls = stream.read_uint32();
        x.subcls = stream.read_uint32();
        x.label = stream.read_uint32();
        x.script = stream.read_uint32();
        x.behaviour = stream.read_uint32();
        if (!read_vars(stream, "number", i, d.numbers) || !read_vars(stream, "boolean", i, d.booleans) ||
            !read_vars(stream, "string", i, d.strings)) {
            free_records(records);
            return false;
        }
    }
    for (u32 i = 0; i < count; ++i) {
        Desc& d = records[i];
        const Indices& x = indices[i];
        d.name = string_at(names, x.name);
        d.class_name = string_at(names, x.cls);
        d.subclass_name = string_at(names, x.subcls);
        d.label = string_at(names, x.label);
        d.script = string_at(names, x.script);
        d.behaviour = string_at(names, x.behaviour);
        resolve(names, d.numbers, false);
        resolve(names, d.booleans, false);
        resolve(names, d.strings, true);
    }
    // The records point into names, whose texts keep their addresses through the swap.
    free_records(_records);
    _names.swap(names);
    _records = static_cast<FixedArray<Desc>&&>(records);
    return true;
}

bool SpawnPoint::Set::do_unload() {
    free_records(_records);
    return true;
}

void SpawnPoint::Set::dump(u32) {
    Log::write("%s:\n", name().text());
    for (u32 i = 0; i < count(); ++i) {
        const Desc& d = _records[i];
        Log::write("  [%u]\n", i);
        Log::write("    name/id   : \"%s\" [%08X]\n", text_or_empty(d.name), d.id);
        Log::write("    type      : %s\n", d.type == typeOnce ? "Once" : "Periodic");
        Log::write("    period    : %.2fs\n", f64(d.period));
        Log::write("    vis.dist  : %.2f\n", f64(Mathf::sqrt(d.vis_distance_sq)));
        Log::write("    vis.prio  : %i\n", truncated_priority(d.priority_offset));
        Log::write("    position  : { %.2f %.2f %.2f }\n", f64(d.position.x), f64(d.position.y), f64(d.position.z));
        Log::write("    class     : \"%s\"\n", text_or_empty(d.class_name));
        Log::write("    subclass  : \"%s\"\n", text_or_empty(d.subclass_name));
        Log::write("    label     : \"%s\"\n", text_or_empty(d.label));
        Log::write("    script    : \"%s\"\n", text_or_empty(d.script));
        Log::write("    behaviour : \"%s\"\n", text_or_empty(d.behaviour));
        Log::write("    actor vars (%u)\n", d.numbers.count + d.booleans.count + d.strings.count);
        Log::write("      number (%u)\n", d.numbers.count);
        for (u32 v = 0; v < d.numbers.count; ++v)
            Log::write("        %s = %f\n", text_or_empty(d.numbers.data[v].name), f64(d.numbers.data[v].number()));
        Log::write("      bool (%u)\n", d.booleans.count);
        for (u32 v = 0; v < d.booleans.count; ++v)
            Log::write("        %s = %s\n", text_or_empty(d.booleans.data[v].name),
                       d.booleans.data[v].value ? "true" : "false");
        Log::write("      string (%u)\n", d.strings.count);
        for (u32 v = 0; v < d.strings.count; ++v)
            Log::write("        %s = \"%s\"\n", text_or_empty(d.strings.data[v].name),
                       text_or_empty(d.strings.data[v].text));
    }
}

} // namespace game3d
