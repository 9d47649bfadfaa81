// What the texture tests share: compiled "Texture" records, the DDS fixtures written by ImageMagick,
// nvcompress and the Python DDS tool (with the level layout that tool reads from each), and the output
// of commands run for a test.
#pragma once

#include "Driver/video/video_TextureDX9.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"

#include "VideoTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace texture_test {

// A record: the 20-byte header (class "Texture", the version and flags given), the DDS bytes and the
// sampler bytes.
inline std::vector<u8> record(const std::vector<u8>& dds, u8 version = TextureDX9::FormatVersion, u8 flags = 0,
                              std::vector<u8> sampler = {1, 1, 2, 2}) {
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + dds.size() + sampler.size());
    header.class_key = StringUtil::hash("Texture");
    header.version = version;
    header.flags = flags;
    header.payload_size = u32(dds.size() + sampler.size());
    std::vector<u8> out(ResourceHeader::Size);
    header.encode(out.data());
    out.insert(out.end(), dds.begin(), dds.end());
    out.insert(out.end(), sampler.begin(), sampler.end());
    return out;
}

inline std::vector<u8> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), {});
}

// The standard output of a shell command; the exit status in status.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int code = pclose(pipe);
    if (status)
        *status = code;
    return out;
}

inline std::string dds_tool(const std::string& arguments) {
    return run(std::string("/usr/bin/python3 '") + TARVOS_DDS_TOOL + "' " + arguments);
}

// The fixture folder, written on first use.
inline const std::string& fixture_dir() {
    static const std::string dir = [] {
        const std::string command =
            std::string("sh '") + TARVOS_TEXTURE_FIXTURE_SCRIPT + "' '" + TARVOS_TEXTURE_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_TEXTURE_FIXTURE_DIR);
    }();
    return dir;
}

inline std::vector<u8> fixture(const std::string& name) {
    return read_bytes(fixture_dir() + "/" + name + ".dds");
}

// The layout the Python reader found: the "dds" line's fields and one entry per level.
struct Level {
    u32 face, level, width, height, offset, size;
};
struct Layout {
    u32 width = 0, height = 0, mips = 0, faces = 0;
    std::vector<Level> levels;
    bool short_file = false;
};

inline Layout layout_of(const std::string& name) {
    Layout out;
    std::ifstream in(fixture_dir() + "/" + name + ".levels");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "dds") {
            std::string fourcc;
            u32 bits, caps, caps2;
            words >> out.width >> out.height >> out.mips >> fourcc >> bits >> caps >> caps2 >> out.faces;
        } else if (kind == "level") {
            Level l;
            words >> l.face >> l.level >> l.width >> l.height >> l.offset >> l.size;
            out.levels.push_back(l);
        } else if (kind == "short") {
            out.short_file = true;
        }
    }
    return out;
}

// A folder of its own for files a test writes; removed with the object.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/texture_test_XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~TempDir() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

} // namespace texture_test
