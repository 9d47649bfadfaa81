// The user name: the login name Python reads from the password database, in UTF-16 and as bytes, with the buffer
// rules.
#include "Platform/win32/win32_User.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string python_login_name() {
    std::string name;
    FILE* pipe =
        popen("/usr/bin/python3 -c 'import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_name, end=\"\")'", "r");
    if (!pipe)
        return name;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        name.append(buffer, n);
    pclose(pipe);
    return name;
}

TEST(Win32User, TheLoginNameArrivesInUtf16WithItsTerminatorCounted) {
    const std::string expected = python_login_name();
    ASSERT_FALSE(expected.empty());
    WCHAR name[64];
    DWORD size = 64;
    ASSERT_TRUE(GetUserNameW(name, &size));
    EXPECT_EQ(size, expected.size() + 1); // an ASCII login name: one unit per byte
    std::string narrow;
    for (DWORD i = 0; i + 1 < size; ++i)
        narrow += char(name[i]);
    EXPECT_EQ(narrow, expected);
    EXPECT_EQ(name[size - 1], 0);

    // Too small a buffer tells the size needed.
    DWORD small = DWORD(expected.size());
    errno = 0;
    EXPECT_FALSE(GetUserNameW(name, &small));
    EXPECT_EQ(small, expected.size() + 1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_FALSE(GetUserNameW(name, nullptr));
}

TEST(Win32User, TheNarrowFormGivesTheSameLoginNameAsBytes) {
    const std::string expected = python_login_name();
    ASSERT_FALSE(expected.empty());
    char name[256];
    DWORD size = sizeof(name);
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(size, expected.size() + 1);

    DWORD small = DWORD(expected.size());
    errno = 0;
    EXPECT_FALSE(GetUserNameA(name, &small));
    EXPECT_EQ(small, expected.size() + 1);
    EXPECT_EQ(errno, ENOSPC);
    DWORD zero = 0;
    EXPECT_FALSE(GetUserNameA(name, &zero));
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_FALSE(GetUserNameA(name, nullptr));
}

} // namespace
