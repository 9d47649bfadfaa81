// Resources: named objects that build themselves from a compiled record of a package.
//
// Every record of a package starts with a 20-byte header (little-endian):
//   0  u32 record size: 16 + the stored payload bytes that follow the header
//   4  u32 class key: StringUtil::hash of the resource class name
//   8  u32 index of the resource name in the package's name table
//   12 u8  format version of the payload
//   13 u8  compression method of the stored payload (0 stored, 1 LZF, 4 LZ4)
//   14 u8  flags: bit 0 streamable, bit 1 force stream-in
//   15 u8  reserved, 0
//   16 u32 payload size after decompression
// The stream a pool hands to Resource::load starts at that header. It holds either the whole record
// with its payload decompressed (method 0, record size = payload size + 16) or, for a streamable record
// that is not forced to stream in, the header alone; the class decides from the flags what to do.
#pragma once

#include "Core/base/Types.h"
#include "Core/io/io_Stream.h"
#include "Core/str/FixedString.h"
#include "Core/str/HString.h"

struct ResourceHeader {
    static constexpr u32 Size = 20;
    // The part of the header that the record size counts.
    static constexpr u32 CountedSize = 16;

    enum Flags : u8 { flagStreamable = 1, flagForceStreamIn = 2 };

    u32 record_size = 0;
    u32 class_key = 0;
    u32 name_index = 0;
    u8 version = 0;
    u8 method = 0;
    u8 flags = 0;
    u8 reserved = 0;
    u32 payload_size = 0;

    bool is_streamable() const { return (flags & flagStreamable) != 0; }
    bool force_stream_in() const { return (flags & flagForceStreamIn) != 0; }

    // From and to 20 bytes in the stored byte order.
    void decode(const u8* bytes) {
        record_size = streambytes::load_le32(bytes);
        class_key = streambytes::load_le32(bytes + 4);
        name_index = streambytes::load_le32(bytes + 8);
        version = bytes[12];
        method = bytes[13];
        flags = bytes[14];
        reserved = bytes[15];
        payload_size = streambytes::load_le32(bytes + 16);
    }
    void encode(u8* bytes) const {
        streambytes::store_le32(bytes, record_size);
        streambytes::store_le32(bytes + 4, class_key);
        streambytes::store_le32(bytes + 8, name_index);
        bytes[12] = version;
        bytes[13] = method;
        bytes[14] = flags;
        bytes[15] = reserved;
        streambytes::store_le32(bytes + 16, payload_size);
    }
    // Reads the next 20 bytes of the stream; false (header unchanged) when fewer remain. They are decoded
    // where the stream holds them, when it does.
    bool read(InStream& stream) {
        if (const u8* held = stream.peek(Size - 1)) {
            decode(held);
            stream.skip(Size);
            return true;
        }
        return read_copy(stream);
    }

private:
    // read for a stream that does not hold the bytes in memory: through a copy.
    bool read_copy(InStream& stream);
};

// The format check every resource class makes on its header: true when the version is the one the
// class accepts, otherwise the error "version mismatch in \"%s\": need %u, got %u; package must be
// rebuilt\n" (resource name, expected, found) on the class's channel, and false.
bool resource_version_matches(const char* channel, const char* name, u32 need, u32 got);

// The base of every resource class. A resource lives in the pool of its class from its creation until
// the pool destroys it, which unloads it right before deleting it. The numbers start at zero.
class Resource {
public:
    // Stream-in states; they only rise.
    enum StreamState : u32 { streamNone = 0, streamRequested = 1, streamDone = 2 };

    // The name is copied, unless it is the text the pool making the resource placed beside it.
    explicit Resource(const char* name);
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Describes the resource in the log; the base writes nothing.
    virtual void dump(u32 detail);

    // Builds the resource from its compiled record; the stream starts at the record header.
    bool load(InStream& stream) { return do_load(stream); }
    // Releases what load built and keeps the object.
    bool unload() { return do_unload(); }
    // Around a device reset.
    bool release_device_objects() { return do_release_device_objects(); }
    bool restore_device_objects() { return do_restore_device_objects(); }
    // Marks the deferred data as wanted; always true.
    bool request_stream_in();
    // Loads the deferred data; the state is "streamed in" afterwards whatever the class answered.
    bool stream_in();

    const HString& name() const { return _name; }
    u32 device_memory() const { return _device_memory; }
    u32 system_memory() const { return _system_memory; }
    u32 stream_state() const { return _stream_state; }

protected:
    virtual bool do_load(InStream& stream) = 0;
    virtual bool do_unload() = 0;
    virtual bool do_release_device_objects() = 0;
    virtual bool do_restore_device_objects() = 0;
    virtual bool do_stream_in() { return true; }

    void set_device_memory(u32 bytes) { _device_memory = bytes; }
    void set_system_memory(u32 bytes) { _system_memory = bytes; }

private:
    friend class ResourcePool;
    // The text the next resource made takes as its name without a copy, with its hash (see
    // ResourcePoolT::create).
    static inline thread_local const char* s_name_in_place = nullptr;
    static inline thread_local u32 s_hash_in_place = 0;

    HString _name;
    u32 _device_memory = 0;
    u32 _system_memory = 0;
    u32 _reserved = 0;
    u32 _stream_state = streamNone;
};

inline Resource::Resource(const char* name) {
    if (name && name == s_name_in_place)
        _name.borrow(name, s_hash_in_place);
    else
        _name.assign(name);
    s_name_in_place = nullptr;
}

// The descriptor of one resource as the content tools write it: its class, name, source file and the
// two streaming flags that reach bits 0 and 1 of the record header. The engine reads no resource
// through it.
struct rc_Resource {
    ShortName class_id;
    FixedString<256> name;
    FixedString<256> src_file;
    bool is_streamable = false;
    bool force_stream_in = false;

    u8 header_flags() const {
        return u8((is_streamable ? ResourceHeader::flagStreamable : 0) |
                  (force_stream_in ? ResourceHeader::flagForceStreamIn : 0));
    }
};
