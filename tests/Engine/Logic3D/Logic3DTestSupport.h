// What the level-logic tests share: the reference payloads of l3d_sets_ref.py (written once per test program
// into the build folder), records behind a 20-byte header, loading a set from bytes, the .tc fixtures and the
// log lines.
#pragma once

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace l3d_test {

inline std::vector<u8> reference_payload(const std::string& name) {
    static const std::string dir = [] {
        const std::string folder = std::string(TARVOS_LOGIC3D_TEMP) + "/ref-" + std::to_string(getpid());
        const std::string command =
            "/usr/bin/python3 '" + std::string(TARVOS_LOGIC3D_TEST_DIR) + "/l3d_sets_ref.py' '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return folder;
    }();
    std::ifstream in(dir + "/" + name + ".payload", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<u8> fixture_source(const std::string& file) {
    std::ifstream in(std::string(TARVOS_LOGIC3D_TEST_DIR) + "/sets/" + file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<u8> record(u8 version, const std::vector<u8>& payload) {
    std::vector<u8> bytes(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
    header.version = version;
    header.payload_size = u32(payload.size());
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

template <class T> bool load(T& set, const std::vector<u8>& bytes, u32 order = byteOrderLittleEndian) {
    InMemStream stream(bytes.data(), u32(bytes.size()));
    stream._byte_order = order;
    return static_cast<Resource&>(set).load(stream);
}

inline bool has_line(test::LogSession& log, const std::string& line) {
    for (const std::string& l : log.lines())
        if (l == line)
            return true;
    return false;
}

inline std::string first_error(test::LogSession& log) {
    for (const std::string& l : log.lines())
        if (l.rfind("error|", 0) == 0)
            return l;
    return "";
}

// A u32 written into a payload at a byte offset, little-endian.
inline void poke32(std::vector<u8>& bytes, size_t at, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        bytes[at + i] = u8(v >> (8 * i));
}

} // namespace l3d_test
