#include "Core/app/Registry.h"

#include "TestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A key of its own under HKEY_CURRENT_USER with a string, a DWORD and two sub-keys.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string path =
            std::string("Software\\TarvosTest\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key,
                                  &disposition),
                  ERROR_SUCCESS);
        const char text[] = "Brightfold";
        ASSERT_EQ(RegSetValueExA(_key, "Name", 0, REG_SZ, reinterpret_cast<const u8*>(text), sizeof(text)),
                  ERROR_SUCCESS);
        const DWORD number = 42;
        ASSERT_EQ(RegSetValueExA(_key, "Count", 0, REG_DWORD, reinterpret_cast<const u8*>(&number), 4), ERROR_SUCCESS);
        for (const char* sub : {"beta", "Alpha"}) {
            HKEY k = nullptr;
            ASSERT_EQ(RegCreateKeyExA(_key, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
            RegCloseKey(k);
        }
        _path = path;
    }
    void TearDown() override { RegCloseKey(_key); }

    HKEY _key = nullptr;
    std::string _path;
};

TEST_F(RegistryTest, ReadStringCodes) {
    struct Case {
        const char* name;
        u32 size;
        LONG code;
        const char* text;
    };
    const Case cases[] = {
        {"Name", 64, 0, "Brightfold"},          {"name", 64, 0, "Brightfold"}, // value names ignore case
        {"Count", 64, ERROR_BAD_ARGUMENTS, ""}, {"Missing", 64, ERROR_FILE_NOT_FOUND, ""},
        {"Name", 5, ERROR_MORE_DATA, ""},       {"Name", 11, 0, "Brightfold"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(Registry::read_string(_key, c.name, buffer, c.size), c.code) << c.name << " " << c.size;
        EXPECT_STREQ(buffer, c.text) << c.name;
    }

    test::AssertRecorder asserts;
    EXPECT_EQ(Registry::read_string(_key, "Name", nullptr, 10), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(asserts.fired("buffer && buffer_sz"));
}

TEST_F(RegistryTest, OpenKeyAndAccess) {
    HKEY k = Registry::open_key(_path.c_str(), KEY_READ, HKEY_CURRENT_USER);
    ASSERT_NE(k, nullptr);
    char buffer[32];
    EXPECT_EQ(Registry::read_string(k, "Name", buffer, sizeof(buffer)), 0);
    RegCloseKey(k);

    // Paths compare without case; a missing key gives null.
    k = Registry::open_key((_path + "\\ALPHA").c_str(), KEY_READ, HKEY_CURRENT_USER);
    EXPECT_NE(k, nullptr);
    RegCloseKey(k);
    EXPECT_EQ(Registry::open_key("Software\\TarvosTest\\nope", KEY_READ, HKEY_CURRENT_USER), nullptr);

    // A key opened for enumeration only may not be queried.
    k = Registry::open_key(_path.c_str(), KEY_ENUMERATE_SUB_KEYS, HKEY_CURRENT_USER);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Registry::read_string(k, "Name", buffer, sizeof(buffer)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);

    test::AssertRecorder asserts;
    EXPECT_EQ(Registry::open_key(nullptr, KEY_READ, HKEY_CURRENT_USER), nullptr);
    EXPECT_TRUE(asserts.fired("sKey"));
}

TEST_F(RegistryTest, KeyIteratorEnumeratesInOrder) {
    char name[64];
    std::vector<std::string> names;
    for (Registry::KeyIterator it(_key, name, sizeof(name)); it.name(); it.next())
        names.push_back(it.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));

    // A key without sub-keys: the first name is already null.
    HKEY leaf = Registry::open_key("Alpha", KEY_READ, _key);
    ASSERT_NE(leaf, nullptr);
    Registry::KeyIterator empty(leaf, name, sizeof(name));
    EXPECT_EQ(empty.name(), nullptr);
    EXPECT_EQ(empty.result(), ERROR_NO_MORE_ITEMS);
    RegCloseKey(leaf);

    // A buffer too small for the name ends the enumeration with ERROR_MORE_DATA.
    Registry::KeyIterator small(_key, name, 3);
    EXPECT_EQ(small.name(), nullptr);
    EXPECT_EQ(small.result(), ERROR_MORE_DATA);
}

// The system information reads each processor's name; the store is seeded from /proc/cpuinfo.
TEST(Registry, ProcessorNamesFromCpuInfo) {
    std::vector<std::string> models;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0)
            models.push_back(line.substr(line.find(':') + 2));

    HKEY cpus = Registry::open_key("HARDWARE\\DESCRIPTION\\System\\CentralProcessor", KEY_READ, HKEY_LOCAL_MACHINE);
    ASSERT_NE(cpus, nullptr);
    char sub[64];
    u32 count = 0;
    for (Registry::KeyIterator it(cpus, sub, sizeof(sub)); it.name(); it.next(), ++count) {
        HKEY cpu = Registry::open_key(it.name(), KEY_READ, cpus);
        ASSERT_NE(cpu, nullptr);
        char text[256];
        EXPECT_EQ(Registry::read_string(cpu, "ProcessorNameString", text, sizeof(text)), 0);
        if (!models.empty()) {
            EXPECT_EQ(std::string(text), models.front());
        }
        // The clock is a DWORD: not a string.
        EXPECT_EQ(Registry::read_string(cpu, "~MHz", text, sizeof(text)), ERROR_BAD_ARGUMENTS);
        RegCloseKey(cpu);
    }
    EXPECT_EQ(count, models.size());
    RegCloseKey(cpus);
}

} // namespace
