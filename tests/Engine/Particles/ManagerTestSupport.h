// What the particle manager's and the VisualFX module's tests share: a package file system over a temporary
// folder whose file times the test sets, the log lines of one kind and channel, and configuration files
// written into the folder.
#pragma once

#include "Core/app/Core.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Particles/ps_Container.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

namespace manager_test {

// The package file system unbound over a source folder, with file times from a table (0 for a file not in
// it); it counts the times asked for.
class TimedFiles : public ArchiveFS {
public:
    explicit TimedFiles(const std::string& folder) { bind("", folder.c_str(), DefaultBufferSize); }
    Date file_time(const char* url, u32) override {
        ++time_requests;
        const auto it = times.find(url);
        return it != times.end() ? it->second : Date(0, 0);
    }
    std::map<std::string, Date> times;
    u32 time_requests = 0;
};

// A date some seconds into the epoch.
inline Date at_second(u32 s) {
    const i64 us = i64(s) * 1000000;
    return Date(u32(u64(us) & 0xFFFFFFFFu), u32(u64(us) >> 32));
}

// A temporary folder as the package file system (slot 3), particle memory of the default size, auto-reload
// off and the log at debug level; all of it undone afterwards.
class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::set_level(5);
        char pattern[] = "/tmp/ps-manager-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        files = new TimedFiles(root);
        previous = FileSystem::set_slot(3, files);
        Core::Instance()->set_auto_reload(false);
        ASSERT_TRUE(ps_Container::set_memory_size(ps_Container::DefaultMemorySize));
        log.clear();
    }
    void TearDown() override {
        Core::Instance()->set_auto_reload(false);
        ps_Container::shutdown_memory();
        delete FileSystem::set_slot(3, previous);
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // Writes the file (relative to the folder) and gives it the time.
    void write(const std::string& name, const std::string& text, u32 second = 1) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            std::system(("mkdir -p '" + root + "/" + name.substr(0, slash) + "'").c_str());
        std::ofstream(root + "/" + name, std::ios::binary) << text;
        files->times[name] = at_second(second);
    }
    // The texts logged with the kind ("note" for debug and note, "warning", "error") on the channel.
    std::vector<std::string> lines(const char* kind, const char* channel) {
        std::vector<std::string> out;
        const std::string prefix = std::string(kind) + "|" + channel + "|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Every line logged on the two particle channels.
    std::vector<std::string> particle_lines() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.find("|vfx.ParticleSystem|") != std::string::npos ||
                line.find("|ParticleSystem|") != std::string::npos)
                out.push_back(line);
        return out;
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    std::string root;
    TimedFiles* files = nullptr;
    FileSystem* previous = nullptr;
};

} // namespace manager_test
