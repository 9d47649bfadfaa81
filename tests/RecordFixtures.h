// The text fixtures that record_ref.py writes from the documented record schemas (expected texts and input files),
// once per build into the folder TARVOS_RECORD_REF_DIR, and a temporary folder for saved texts; for the test programs
// that define TARVOS_RECORD_REF_SCRIPT and TARVOS_RECORD_REF_DIR.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace record_test {

// The fixture folder, written once per build by record_ref.py.
inline const std::string& fixtures() {
    static const std::string folder = [] {
        const std::string command = "/usr/bin/python3 '" TARVOS_RECORD_REF_SCRIPT "' '" TARVOS_RECORD_REF_DIR "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_RECORD_REF_DIR);
    }();
    return folder;
}
inline std::string fixture(const std::string& name) {
    return fixtures() + "/" + name;
}

// A fresh folder under /tmp, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/record-texts-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        _path = pattern;
    }
    ~TempFolder() { EXPECT_EQ(std::system(("rm -rf '" + _path + "'").c_str()), 0); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return _path + "/" + name; }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

} // namespace record_test
