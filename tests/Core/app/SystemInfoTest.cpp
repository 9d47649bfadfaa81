// The system information, checked against what the system's own files and tools say.
#include "Core/app/SystemInfo.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string run(const char* command) {
    std::string out;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The value of the first "key: value" line of /proc/cpuinfo.
std::string cpuinfo(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" \t", key.size()) != colon)
            continue;
        std::string value = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos
                                            ? line.size()
                                            : line.find_first_not_of(" \t", colon + 1));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        return value;
    }
    return "";
}

std::string os_release(const std::string& key) {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

std::string hex(u32 value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

TEST(SystemInfo, DescriptionMatchesOsReleaseUnameAndCpuinfo) {
    SystemDescription d;
    EXPECT_STREQ(d.os_name, "");
    EXPECT_STREQ(d.cpu_features, "");
    SystemInfo::collect(d);

    const std::string pretty = os_release("PRETTY_NAME");
    if (!pretty.empty()) {
        EXPECT_EQ(d.os_name, pretty);
    }
    EXPECT_EQ(d.details, run("uname -s") + " " + run("uname -r"));
    EXPECT_EQ(d.cpu_name, cpuinfo("model name").substr(0, sizeof(d.cpu_name) - 1));

    // The four SIMD fields, each empty when the processor lacks it ("pni" is the kernel's SSE3).
    const std::string all = " " + cpuinfo("flags") + " ";
    const auto has = [&](const char* f) { return all.find(std::string(" ") + f + " ") != std::string::npos; };
    const std::string expected = std::string(has("mmx") ? "MMX" : "") + " " + (has("sse") ? "SSE" : "") + " " +
                                 (has("sse2") ? "SSE2" : "") + " " + (has("pni") ? "SSE3" : "");
    EXPECT_EQ(d.cpu_features, expected);
}

TEST(SystemInfo, TableHoldsOsNameAndHashedNames) {
    SystemDescription d;
    SystemInfo::collect(d);
    EXPECT_EQ(SystemInfo::os_name(), std::string(d.os_name[0] ? d.os_name : "Unknown OS").substr(0, 123));

    const std::string host = run("hostname").substr(0, 15);
    EXPECT_EQ(SystemInfo::computer_id(), "pc-" + hex(StringUtil::hash(host.c_str())));
    const std::string user = run("id -un");
    EXPECT_EQ(SystemInfo::user_id(), "usr-" + hex(StringUtil::hash(user.c_str())));
    // The names themselves are nowhere in the identifiers.
    EXPECT_EQ(std::string(SystemInfo::computer_id()).find(host), std::string::npos);

    EXPECT_EQ(SystemInfo::exe_path(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_NE(std::string(SystemInfo::command_line()).find("core_app_tests"), std::string::npos);
}

TEST(SystemInfo, CodeVersionIsTagAndNumber) {
    test::AssertRecorder asserts;
    if (!SystemInfo::code_version_set()) {
        EXPECT_STREQ(SystemInfo::code_version(), "TITLEID.0");
    }
    const struct {
        const char* tag;
        int number;
        const char* version;
        bool set;
    } cases[] = {
        {"KTW1R-STEAM", 512, "KTW1R-STEAM.512", true},
        {"TITLEID", 0, "TITLEID.0", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true}, // cut to 26 characters
        {"", -3, ".-3", true},
    };
    for (const auto& c : cases) {
        SystemInfo::set_code_version(c.tag, c.number);
        EXPECT_STREQ(SystemInfo::code_version(), c.version);
        EXPECT_EQ(SystemInfo::code_version_set(), c.set) << c.version;
    }
    SystemInfo::set_code_version(nullptr, 1);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_STREQ(SystemInfo::code_version(), ".-3");
}

} // namespace
