#include "Core/rc/rc_VersionedResource.h"

bool VersionedResource::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream))
        return false;
    if (!resource_version_matches(_channel, name().text(), _version, header.version))
        return false;
    return load_payload(stream, header);
}

bool VersionedResource::load_payload(InStream&, const ResourceHeader&) {
    return true;
}
