// What the fuzz targets of resource loaders share: an input laid behind a 20-byte record header of the
// given payload version, as a package hands a record to its class.
#pragma once

#include "Core/rc/rc_Resource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

inline std::vector<u8> record_of(u8 version, const uint8_t* data, size_t size) {
    std::vector<u8> record(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + size);
    header.version = version;
    header.payload_size = u32(size);
    header.encode(record.data());
    record.insert(record.end(), data, data + size);
    return record;
}

} // namespace fuzz
