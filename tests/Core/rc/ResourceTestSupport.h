// A resource class for the pool and cache tests: it keeps its payload as text, counts the live
// objects and the loads, and refuses a payload that reads "fail" or a version other than its own.
#pragma once

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourcePool.h"

#include <string>
#include <vector>

namespace test {

class Blob : public Resource {
public:
    static constexpr u8 Version = 3;

    explicit Blob(const char* name) : Resource(name) { ++live(); }
    ~Blob() override { --live(); }

    static int& live() {
        static int count = 0;
        return count;
    }

    void dump(u32 detail) override { Log::print("  blob \"%s\" (%u) %s\n", name().text(), detail, text.c_str()); }

    std::string text;
    u32 loads = 0, unloads = 0;
    u32 stream_size = 0;
    ResourceHeader header;

    void set_memory(u32 system, u32 device) {
        set_system_memory(system);
        set_device_memory(device);
    }

protected:
    bool do_load(InStream& stream) override {
        ++loads;
        stream_size = stream.size();
        if (!header.read(stream) || !resource_version_matches("Blob", name().text(), Version, header.version))
            return false;
        text.assign(stream.remaining(), '\0');
        stream.read(u32(text.size()), text.data());
        set_system_memory(u32(text.size()));
        set_device_memory(u32(1000 * text.size()));
        return text != "fail";
    }
    bool do_unload() override {
        ++unloads;
        text.clear();
        return true;
    }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
    bool do_stream_in() override {
        text += "+streamed";
        return false;
    }
};

using BlobPool = ResourcePoolT<Blob>;

// The bytes of a record as the cache hands it to a pool: the header and the payload behind it.
inline std::vector<u8> record(const std::string& payload, u8 version = Blob::Version, u8 flags = 0) {
    ResourceHeader h;
    h.record_size = u32(16 + payload.size());
    h.class_key = StringUtil::hash("Blob");
    h.version = version;
    h.flags = flags;
    h.payload_size = u32(payload.size());
    std::vector<u8> bytes(ResourceHeader::Size);
    h.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

} // namespace test
