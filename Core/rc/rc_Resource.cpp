#include "Core/rc/rc_Resource.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

void ResourceHeader::decode(const u8* bytes) {
    record_size = streambytes::load_le32(bytes);
    class_key = streambytes::load_le32(bytes + 4);
    name_index = streambytes::load_le32(bytes + 8);
    version = bytes[12];
    method = bytes[13];
    flags = bytes[14];
    reserved = bytes[15];
    payload_size = streambytes::load_le32(bytes + 16);
}

void ResourceHeader::encode(u8* bytes) const {
    streambytes::store_le32(bytes, record_size);
    streambytes::store_le32(bytes + 4, class_key);
    streambytes::store_le32(bytes + 8, name_index);
    bytes[12] = version;
    bytes[13] = method;
    bytes[14] = flags;
    bytes[15] = reserved;
    streambytes::store_le32(bytes + 16, payload_size);
}

bool ResourceHeader::read(InStream& stream) {
    if (stream.remaining() < Size)
        return false;
    u8 bytes[Size];
    if (stream.read(Size, bytes) != Size)
        return false;
    decode(bytes);
    return true;
}

bool resource_version_matches(const char* channel, const char* name, u32 need, u32 got) {
    if (need == got)
        return true;
    Log::error(channel, "version mismatch in \"%s\": need %u, got %u; package must be rebuilt\n", name, need, got);
    return false;
}

thread_local const char* Resource::s_name_in_place = nullptr;
thread_local u32 Resource::s_hash_in_place = 0;

Resource::Resource(const char* name) {
    if (name && name == s_name_in_place)
        _name.borrow(name, s_hash_in_place);
    else
        _name.assign(name);
    s_name_in_place = nullptr;
}

Resource::~Resource() = default;

void Resource::dump(u32) {}

bool Resource::request_stream_in() {
    if (_stream_state < streamRequested)
        _stream_state = streamRequested;
    return true;
}

bool Resource::stream_in() {
    const bool result = do_stream_in();
    _stream_state = streamDone;
    return result;
}
