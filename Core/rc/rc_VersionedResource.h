// VersionedResource: the base of resource classes whose records carry a payload in one format
// version. Loading reads the record header, makes the version check of resource_version_matches on
// the class's log channel and then hands the payload to the class; a class that keeps nothing yet
// (its contents arrive with its format) needs no code of its own beyond its constructor.
#pragma once

#include "Core/rc/rc_Resource.h"

class VersionedResource : public Resource {
public:
    // channel: the class's log channel (by custom its qualified name), a text that lives as long as
    // the program; version: the payload format version the class accepts.
    VersionedResource(const char* name, const char* channel, u8 version)
        : Resource(name), _channel(channel), _version(version) {}

protected:
    // False when fewer than the header's bytes remain; a version other than the class's logs
    // "version mismatch in ..." on its channel and fails. Otherwise the result of load_payload.
    bool do_load(InStream& stream) override;
    // The payload of a record of the right version; the stream stands right behind the header. The
    // base keeps nothing and answers true.
    virtual bool load_payload(InStream& stream, const ResourceHeader& header);

    // Nothing to release or restore while a class keeps nothing; classes with contents override.
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    const char* _channel;
    u8 _version;
};
