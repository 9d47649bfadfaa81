#include "Core/rc/rc_Resource.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

bool ResourceHeader::read_copy(InStream& stream) {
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
