// The test programs' own folder (tests/TestMain.cpp): a death test's child, which runs the program again and ends
// without returning to its main, works in its parent's folder, so that what it makes goes when the parent's does,
// and the folders the fixtures make lie inside it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TEST(TestFolder, ADeathTestsChildWorksInItsParentsFolderAndTheFixturesFoldersLieInside) {
    const std::string parent = test::program_folder();
    ASSERT_FALSE(parent.empty());
    EXPECT_EQ(test::cwd(), parent);
    EXPECT_EQ(std::getenv("HOME"), parent);
    // The child ends with 0 only when it runs where its parent does, with the same home.
    EXPECT_EXIT(
        {
            const bool same =
                test::cwd() == parent && test::program_folder() == parent && std::string(std::getenv("HOME")) == parent;
            std::_Exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::string made = test::made_folder("fixture");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(parent));
    EXPECT_TRUE(std::filesystem::is_directory(made));
    std::filesystem::remove(made);
}

} // namespace
