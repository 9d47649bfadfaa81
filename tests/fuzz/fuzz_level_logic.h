// What the level-logic fuzz targets share: an input loaded as a payload behind a record header of the class's
// version and as a whole record of its own, each into a fresh set; what loads is handed to the target's check.
#pragma once

#include "Core/io/io_MemStream.h"
#include "fuzz_Record.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz {

template <class Set, class Check> void load_both_ways(const uint8_t* data, size_t size, Check check) {
    const std::vector<u8> record = record_of(Set::Version, data, size);
    const struct {
        const u8* bytes;
        size_t size;
    } inputs[] = {{record.data(), record.size()}, {data, size}};
    for (const auto& in : inputs) {
        Set set("fuzz");
        InMemStream stream(in.bytes, u32(in.size));
        if (static_cast<Resource&>(set).load(stream))
            check(set, in.size);
    }
}

} // namespace fuzz
