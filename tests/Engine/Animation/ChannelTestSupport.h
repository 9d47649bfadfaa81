// What the channel tests share: the fixtures channel_ref.py writes (the "A2CH" records and the expected
// values of cases.txt), reading a record into a channel, and channels from text configurations.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Channel.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ani_test {

using ani2::Channel;

// The folder the fixture script fills, written once for all test processes.
inline const std::string& fixture_dir() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_ANIMATION_TEST_DIR +
                                    "/channel_ref.py' '" + TARVOS_CHANNEL_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_CHANNEL_FIXTURE_DIR);
    }();
    return dir;
}

inline std::vector<u8> record(const std::string& name) {
    const std::string bytes = test::read_file(fixture_dir() + "/" + name + ".a2ch");
    EXPECT_FALSE(bytes.empty()) << name;
    return std::vector<u8>(bytes.begin(), bytes.end());
}

// Reads the named record into the channel from a stream of that byte order.
inline bool read(Channel& channel, const std::string& name, u32 byte_order = byteOrderLittleEndian) {
    const std::vector<u8> bytes = record(name);
    InMemStream in(bytes.data(), u32(bytes.size()));
    in._byte_order = byte_order;
    return channel.read(in);
}

// The tree of a text configuration; the test fails when it does not parse.
using test::parse;

// The lines of the recorded log that are errors on the channel's log channel, without the "error|" lead.
inline std::vector<std::string> channel_errors(const std::vector<std::string>& lines) {
    const std::string lead = std::string("error|") + Channel::LogChannel + "|";
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(lead, 0) == 0)
            out.push_back(l.substr(lead.size()));
    return out;
}

} // namespace ani_test
