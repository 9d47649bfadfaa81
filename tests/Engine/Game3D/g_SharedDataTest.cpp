#include "Engine/Game3D/World/g_SharedData.h"

#include "TestSupport.h"
#include "WorldRefSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace game3d;

namespace {

std::vector<std::string> store_errors(test::LogSession& log, const char* channel) {
    std::vector<std::string> out;
    const std::string prefix = std::string("error|") + channel + "|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

std::string hex(u32 v) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08X", v);
    return buffer;
}

} // namespace

TEST(SharedData, OneHundredOwnersOfOneNameStayReadableAndTheTableDoublesWhereTheRuleSays) {
    test::LogSession log;
    SharedData store("game3d::Actor");
    std::istringstream expected(world_test::ref("capacity"));
    for (u32 uid = 1; uid <= 100; ++uid) {
        store.set_number_var(uid, "hp", f32(uid));
        u32 capacity = 0;
        expected >> capacity;
        EXPECT_EQ(store.number_capacity(), capacity) << "after owner " << uid;
    }
    for (u32 uid = 1; uid <= 100; ++uid)
        EXPECT_EQ(store.number_var(uid, "hp"), f32(uid));
    EXPECT_FALSE(store.has_number_var(101, "hp"));
    EXPECT_FALSE(store.has_number_var(1, "speed"));
    EXPECT_TRUE(store_errors(log, "game3d::Actor").empty());
}

TEST(SharedData, MissesLogTheDocumentedTextsAndGiveTheDefaults) {
    test::LogSession log;
    SharedData store("game3d::Actor");
    store.register_string_var("label");
    const u32 hp = world_test::ref_hash("hp");
    const u32 label = world_test::ref_hash("label");
    const u32 secret = world_test::ref_hash("secret");
    EXPECT_EQ(store.number_var(7, "hp"), 0.0f);
    EXPECT_EQ(store.boolean_var(7, secret), false);
    EXPECT_STREQ(store.string_var(3, label), "");
    EXPECT_FALSE(store.has_string_var(3, label));
    EXPECT_EQ(store_errors(log, "game3d::Actor"),
              (std::vector<std::string>{
                  "unknown variable [" + hex(hp) + "] \"hp\", returning zero (uid= 7)\n",
                  "unknown variable [" + hex(secret) + "] \"<non-registered var>\", returning false (uid= 7)\n",
                  "unknown variable [" + hex(label) + "] \"label\", returning empty string (uid= 3)\n"}));
}

TEST(SharedData, TheFirstRegistrationOfANameWinsAndAloneIsLogged) {
    test::LogSession log;
    Log::set_level(5);
    SharedData store("game3d::World");
    EXPECT_EQ(store.register_number_var("speed"), world_test::ref_hash("speed"));
    EXPECT_EQ(store.register_boolean_var("speed"), world_test::ref_hash("speed"));
    std::vector<std::string> notes;
    for (const std::string& line : log.lines())
        if (line.find("|game3d::World|") != std::string::npos)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{"note|game3d::World|\"speed\" number-var registered\n"}));
}

TEST(SharedData, StringsKeep27CharactersAndNullStoresTheEmptyText) {
    SharedData store("game3d::Actor");
    store.set_string_var(4, "label", "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    EXPECT_STREQ(store.string_var(4, "label"), "abcdefghijklmnopqrstuvwxyz0");
    store.set_string_var(4, "label", nullptr);
    EXPECT_TRUE(store.has_string_var(4, "label"));
    EXPECT_STREQ(store.string_var(4, "label"), "");
}

TEST(SharedData, TheKeyOfNoNameAndNoOwnerIsRefused) {
    test::AssertRecorder asserts;
    SharedData store("game3d::Actor");
    store.set_number_var(0, u32(0), 1.0f);
    EXPECT_TRUE(asserts.fired("key != 0"));
    EXPECT_FALSE(store.has_number_var(0, u32(0)));
    store.set_number_var(5, u32(0), 2.0f); // hash 0 of a real owner is a valid key
    EXPECT_EQ(store.number_var(5, u32(0)), 2.0f);
}

// The golden texts are laid out by world_ref.py from the documented dump format; a name never registered shows its
// hash in the brackets.
TEST(SharedData, DumpsMatchTheDocumentedFormat) {
    test::LogSession log;
    SharedData store("game3d::Actor");
    store.register_number_var("speed");
    store.register_boolean_var("alive");
    store.register_string_var("label");
    store.set_number_var(7, "speed", 2.5f);
    store.set_number_var(7, "secret", -1.25f);
    store.set_number_var(9, "speed", 4.0f);
    store.set_boolean_var(7, "alive", true);
    store.set_boolean_var(7, "flag", false);
    store.set_string_var(7, "label", "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    store.set_string_var(7, "note", "n");
    const struct {
        const char* section;
        std::function<void()> dump;
    } cases[] = {
        {"dump_number", [&] { store.dump_number_vars(7, 2); }},
        {"dump_boolean", [&] { store.dump_boolean_vars(7, 2); }},
        {"dump_string", [&] { store.dump_string_vars(7, 2); }},
        {"dump_empty", [&] { store.dump_number_vars(8, 2); }},
    };
    for (const auto& c : cases) {
        log.clear();
        c.dump();
        EXPECT_EQ(log.raw_text(), world_test::ref(c.section)) << c.section;
    }
}

// Eight hundred owners of two names (one shared run of table slots, overwrites, growth to 4096 slots): every
// (name, owner) pair reads what a reference map holds, unset pairs are absent, and the dumps list an owner's
// variables in the table order world_ref.py lays out by the documented insertion rule.
TEST(SharedData, ManyOwnersOfOneNameReadAndDumpAsTheReferenceSays) {
    test::LogSession log;
    SharedData store("game3d::Actor");
    store.register_number_var("speed");
    std::map<std::pair<u32, std::string>, f32> model;
    const auto set = [&](u32 uid, const char* name, f32 value) {
        store.set_number_var(uid, name, value);
        model[{uid, name}] = value;
    };
    for (u32 uid = 2; uid <= 801; ++uid) {
        set(uid, "speed", f32(uid) / 2.0f);
        set(uid, "energy", 1.0f);
    }
    for (u32 uid = 3; uid <= 801; uid += 2)
        set(uid, "energy", f32(uid) / 1000.0f);
    set(300, "secret", -300.0f);
    set(801, "secret", -801.0f);
    for (u32 uid = 1; uid <= 802; ++uid)
        for (const char* name : {"speed", "energy", "secret"}) {
            const auto it = model.find({uid, name});
            ASSERT_EQ(store.has_number_var(uid, name), it != model.end()) << uid << " " << name;
            if (it != model.end()) {
                ASSERT_EQ(store.number_var(uid, name), it->second) << uid << " " << name;
            }
        }
    std::istringstream expected(world_test::ref("many_owners"));
    u32 capacity = 0;
    expected >> capacity;
    EXPECT_EQ(store.number_capacity(), capacity);
    log.clear();
    store.dump_number_vars(300, 0);
    store.dump_number_vars(801, 0);
    const std::string text = world_test::ref("many_owners");
    EXPECT_EQ(log.raw_text(), text.substr(text.find('\n') + 1));
    EXPECT_TRUE(store_errors(log, "game3d::Actor").empty());
}

TEST(SharedData, TheTwoStoresAreIndependent) {
    SharedData::world().set_number_var(1, "hp", 3.0f);
    EXPECT_FALSE(SharedData::actors().has_number_var(1, "hp"));
    EXPECT_EQ(SharedData::world().number_var(1, "hp"), 3.0f);
}
