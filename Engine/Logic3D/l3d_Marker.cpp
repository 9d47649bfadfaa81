#include "Engine/Logic3D/l3d_Marker.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"

namespace l3d {

namespace {

constexpr f32 RadToDeg = 57.29579f;

Vector3 read_vector(InStream& stream) {
    const f32 x = stream.read_float();
    const f32 y = stream.read_float();
    const f32 z = stream.read_float();
    return Vector3(x, y, z);
}

} // namespace

void Marker::dump(u32 indent) const {
    if (!ASSERT(indent <= 16))
        indent = 16;
    char pad[17];
    for (u32 i = 0; i < indent; ++i)
        pad[i] = ' ';
    pad[indent] = 0;
    Log::write("%sMarker \"%s\" [%08X]\n", pad, name ? name : "<unnamed>", id);
    Log::write("%s  group    = %s\n", pad, group && *group ? group : "<none>");
    Log::write("%s  pos      = {%.2f, %.2f, %.2f}\n", pad, f64(position.x), f64(position.y), f64(position.z));
    Log::write("%s  extent   = {%.2f, %.2f, %.2f}\n", pad, f64(extent.x), f64(extent.y), f64(extent.z));
    f32 attitude = 0.0f, heading = 0.0f, bank = 0.0f;
    Quaternion::to_euler(orientation.x, orientation.y, orientation.z, orientation.w, &attitude, &heading, &bank);
    Log::write("%s  rot-HBP  = {%.2f, %.2f, %.2f}\n", pad, f64(heading * RadToDeg), f64(bank * RadToDeg),
               f64(attitude * RadToDeg));
    Log::write("%s  vars (%u)\n", pad, vars.count());
    for (const SetVar& var : vars) {
        Log::write("%s    \"%s\" = ", pad, var.name ? var.name : "");
        Set::dump_value(pad, var);
    }
}

Handle MarkerSet::find(const char* name) {
    Resource* found = ResourceCache::Instance()->find(class_key(), HString(name));
    return found ? static_cast<MarkerSet*>(found)->handle() : Handle();
}

const ShortName& MarkerSet::class_key() {
    static const ShortName key(ClassName);
    return key;
}

u32 MarkerSet::collect(const char* pattern, Array<Marker*>* out) {
    u32 matches = 0;
    for (Marker& m : _markers) {
        if (!pattern || !m.name || !StringUtil::wildcard_match(pattern, m.name))
            continue;
        ++matches;
        if (out)
            out->push_back(&m);
    }
    return matches;
}

bool MarkerSet::load_payload(InStream& stream, const ResourceHeader&) {
    NameTable names(MemoryManager::string_allocator());
    if (!read_names(stream, names, "the set"))
        return false;
    u32 count = 0;
    if (!read_count(stream, "markers", MarkerBytes, count))
        return false;
    FixedArray<Marker> markers;
    if (count && !markers.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u markers of \"%s\"\n", count, name().text());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        if (stream.remaining() < MarkerBytes) {
            Log::error(LogChannel, "\"%s\" is truncated in marker %u of %u\n", name().text(), i, count);
            return false;
        }
        Marker& m = markers[i];
        m.name = string_at(names, stream.read_uint32());
        m.id = stream.read_uint32();
        m.group = string_at(names, stream.read_uint32());
        m.position = read_vector(stream);
        m.orientation.x = stream.read_float();
        m.orientation.y = stream.read_float();
        m.orientation.z = stream.read_float();
        m.orientation.w = stream.read_float();
        m.extent = read_vector(stream);
        const u32 vars = stream.read_uint32_ordered();
        const u64 bytes = u64(vars) * SetVar::StoredBytes;
        if (bytes > stream.remaining()) {
            Log::error(LogChannel, "\"%s\": marker %u states %u variables (%llu bytes), but only %u bytes are left\n",
                       name().text(), i, vars, static_cast<unsigned long long>(bytes), stream.remaining());
            return false;
        }
        if (vars && !m.vars.allocate(vars)) {
            Log::error(LogChannel, "no memory for the %u variables of marker %u of \"%s\"\n", vars, i, name().text());
            return false;
        }
        for (SetVar& var : m.vars)
            read_var(stream, names, var);
    }
    // The markers point into names, whose texts keep their addresses through the swap.
    _names.swap(names);
    _markers = static_cast<FixedArray<Marker>&&>(markers);
    return true;
}

void MarkerSet::dump(u32) {
    Log::write("%s  \n%u marker(s) :\n", name().text(), count());
    for (const Marker& m : _markers)
        m.dump(2);
}

} // namespace l3d
