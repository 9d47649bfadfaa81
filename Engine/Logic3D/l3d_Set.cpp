#include "Engine/Logic3D/l3d_Set.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

namespace l3d {

Set::Set(const char* name, const char* channel, u8 version)
    : VersionedResource(name, channel, version), _channel(channel) {
    Handle::create(_handle, this, HandleType);
}

Set::~Set() {
    Handle::release(_handle);
}

bool Set::do_load(InStream& stream) {
    if (stream.remaining() < ResourceHeader::Size) {
        Log::error(_channel, "\"%s\" is truncated before its record header\n", name().text());
        return false;
    }
    return VersionedResource::do_load(stream);
}

bool Set::read_names(InStream& stream, NameTable& table, const char* whose) const {
    if (table.read(stream))
        return true;
    Log::error(_channel, "\"%s\": the name table of %s is damaged\n", name().text(), whose);
    return false;
}

bool Set::read_count(InStream& stream, const char* what, u64 record_bytes, u32& count) const {
    if (stream.remaining() < 4) {
        Log::error(_channel, "\"%s\" is truncated before its %s count\n", name().text(), what);
        return false;
    }
    count = stream.read_uint32();
    const u64 bytes = u64(count) * record_bytes;
    if (bytes > stream.remaining()) {
        Log::error(_channel, "\"%s\" states %u %s (%llu bytes), but only %u bytes are left\n", name().text(), count,
                   what, static_cast<unsigned long long>(bytes), stream.remaining());
        return false;
    }
    return true;
}

void Set::read_var(InStream& stream, const NameTable& table, SetVar& var) {
    var.name = string_at(table, stream.read_uint32());
    var.type = stream.read_uint32();
    var.bits = stream.read_uint32();
    var.text = var.type == SetVar::typeString ? string_at(table, var.bits) : nullptr;
}

void Set::dump_value(const char* prefix, const SetVar& var) {
    switch (var.type) {
    case SetVar::typeInt:
        Log::write("%s%i (int)\n", prefix, var.as_int());
        break;
    case SetVar::typeFloat:
        Log::write("%s%f (float)\n", prefix, f64(var.as_float()));
        break;
    case SetVar::typeBool:
        Log::write("%s%s (bool)\n", prefix, var.as_bool() ? "true" : "false");
        break;
    case SetVar::typeString:
        Log::write("%s\"%s\" (string)\n", prefix, var.text ? var.text : "");
        break;
    default:
        break;
    }
}

} // namespace l3d
