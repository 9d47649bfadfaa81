// Test entry point: every test runs with HOME and XDG_DATA_HOME inside its own temporary folder,
// which is also the working directory. The folder goes when the tests pass; after a failure it stays,
// with the files the failures name (actual and difference images, for instance). OpenAL Soft reads its
// driver list once, at its first use in the process: the null driver is named before any case runs, so a
// case that opens the default device finds the same device whichever case touched OpenAL first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    char folder[] = "/tmp/tarvos-test-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("HOME", folder, 1);
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (chdir(folder) != 0)
        return 1;
    const int result = RUN_ALL_TESTS();
    if (result != 0) {
        std::fprintf(stderr, "the tests' files are kept in %s\n", folder);
        return result;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
