// The compiled buffer records of make_buffer_records.py, written once per test program.
#pragma once

#include "Core/base/Types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audio_test {

// The bytes of a file that a script has written; none is a failure.
inline std::vector<u8> written_file(const std::string& dir, const std::string& file) {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << file;
    return bytes;
}

// A file of the script's folder.
inline std::vector<u8> record_file(const std::string& file) {
    static const std::string dir = [] {
        const std::string folder = std::string(TARVOS_AUDIO_TEMP) + "/buffer-records";
        const std::string command =
            std::string("/usr/bin/python3 '") + TARVOS_AUDIO_RECORD_SCRIPT + "' '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return folder;
    }();
    return written_file(dir, file);
}

inline std::vector<u8> buffer_record(const std::string& name) {
    return record_file(name + ".rec");
}

// The sample the script writes at index i.
inline i16 record_sample(u32 i) {
    return i16(i32((u64(i) * 37) % 20001) - 10000);
}

} // namespace audio_test
