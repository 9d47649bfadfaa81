// The Ogg Vorbis files of make_ogg_files.sh and their PCM as oggdec decodes it, written once per test
// program.
#pragma once

#include "BufferRecords.h"
#include "Core/base/Types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace audio_test {

inline std::vector<u8> ogg_folder_file(const std::string& file) {
    static const std::string dir = [] {
        const std::string folder = std::string(TARVOS_AUDIO_TEMP) + "/ogg-files";
        const std::string command = std::string("/bin/sh '") + TARVOS_AUDIO_OGG_SCRIPT + "' '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return folder;
    }();
    return written_file(dir, file);
}

inline std::vector<u8> ogg_file(const std::string& name) {
    return ogg_folder_file(name + ".ogg");
}

// oggdec's samples of the file, interleaved.
inline std::vector<i16> reference_pcm(const std::string& name) {
    const std::vector<u8> bytes = ogg_folder_file(name + ".raw");
    std::vector<i16> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i16(u16(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

} // namespace audio_test
