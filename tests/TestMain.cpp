// Test entry point: every test runs with HOME and XDG_DATA_HOME inside its own temporary folder,
// which is also the working directory. The folder goes when the tests pass; after a failure it stays,
// with the files the failures name (actual and difference images, for instance). A death test's child,
// which runs this program again and ends without returning here, works in its parent's folder
// (TARVOS_TEST_FOLDER), so that what it makes goes with the parent's. OpenAL Soft reads its
// driver list once, at its first use in the process: the null driver is named before any case runs, so a
// case that opens the default device finds the same device whichever case touched OpenAL first.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

bool is_death_test_child(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::string parent = test::program_folder();
    const bool child = !parent.empty() && is_death_test_child(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    std::string folder;
    if (child) {
        folder = parent;
    } else {
        char made[] = "/tmp/tarvos-test-XXXXXX";
        if (!mkdtemp(made))
            return 1;
        folder = made;
        setenv(test::ProgramFolderVariable, made, 1);
    }
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (chdir(folder.c_str()) != 0)
        return 1;
    const int result = RUN_ALL_TESTS();
    if (child)
        return result;
    if (result != 0) {
        std::fprintf(stderr, "the tests' files are kept in %s\n", folder.c_str());
        return result;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
