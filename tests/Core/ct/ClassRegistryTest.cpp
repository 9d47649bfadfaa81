#include "Core/ct/ClassRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace class_registry_test {

struct Product {
    int made_by = 0;
};

u32 cr_calls = 0;
Product* cr_make_first() {
    ++cr_calls;
    return new Product{1};
}
Product* cr_make_second() {
    ++cr_calls;
    return new Product{2};
}
Product* cr_make_nothing() {
    ++cr_calls;
    return nullptr;
}

TEST(ClassRegistry, KeepsClassesSortedByTheHashOfTheirNamesAndReplacesTheCreatorOfADuplicate) {
    ClassRegistry<Product> registry;
    const char* names[] = {"MouseDX7", "MouseWin32", "MouseRaw", "RecordingMouse"};
    for (const char* name : names)
        ASSERT_TRUE(registry.set(name, &cr_make_nothing));
    ASSERT_EQ(registry.count(), 4u);
    std::vector<u32> keys, expected;
    for (u32 i = 0; i < registry.count(); ++i)
        keys.push_back(registry.key(i));
    for (const char* name : names)
        expected.push_back(StringUtil::hash(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(registry.key(4), 0u);

    // A second registration of a name replaces its creator; the count stays.
    cr_calls = 0;
    EXPECT_EQ(registry.create("MouseRaw"), nullptr);
    ASSERT_TRUE(registry.set("MouseRaw", &cr_make_first));
    ASSERT_TRUE(registry.set(StringUtil::hash("MouseRaw"), &cr_make_second));
    EXPECT_EQ(registry.count(), 4u);
    std::unique_ptr<Product> made(registry.create("MouseRaw"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->made_by, 2);
    EXPECT_EQ(cr_calls, 2u);
    EXPECT_EQ(registry.find("MouseRaw"), &cr_make_second);
    EXPECT_EQ(registry.find(StringUtil::hash("MouseRaw")), &cr_make_second);
    EXPECT_EQ(ClassRegistry<Product>::key_of("MouseRaw"), StringUtil::hash("MouseRaw"));
}

TEST(ClassRegistry, RefusesNullNamesAndCreatorsAndAnswersNullForUnknownNames) {
    ClassRegistry<Product> registry;
    ASSERT_TRUE(registry.set("Known", &cr_make_first));
    cr_calls = 0;
    EXPECT_FALSE(registry.set("Null", nullptr));
    EXPECT_FALSE(registry.set("Known", nullptr));
    EXPECT_FALSE(registry.set(nullptr, &cr_make_second));
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(registry.create("Unknown"), nullptr);
    EXPECT_EQ(registry.create(nullptr), nullptr);
    EXPECT_EQ(registry.find("Null"), nullptr);
    EXPECT_EQ(registry.find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(cr_calls, 0u);
    std::unique_ptr<Product> made(registry.create("Known"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->made_by, 1);
}

} // namespace class_registry_test
