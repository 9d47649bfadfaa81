// The missile prototype without a world: its three tables, the reset with its one physics part and both events,
// the factory's constructed record, paths and the listing, the text's last blocks, a re-read after the reset, the
// cut of target_tag, and the random descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"
#include "Engine/Game3D/Actor/g_MissilePrototype.h"

#include "DerivedPrototypeSupport.h"

#include <cctype>

namespace {

using game3d::BasePrototype;
using game3d::MissilePrototype;
using MissilePrototypeTest = prototype_test::PrototypeRecordTest;

TEST_F(MissilePrototypeTest, TheTablesAreTheReferenceSchemaAndTheResetHoldsOnePartAndBothEvents) {
    using M = MissilePrototype;
    expect_schema(M::attribute_table(), "missile", "Prototype");
    expect_schema(M::LockOn::attribute_table(), "missile", "lock_on");
    expect_schema(M::Contact::attribute_table(), "missile", "contact");
    for (const auto& [table, name] :
         {std::pair{&M::attribute_table(), "game3d.Missile.Prototype"},
          std::pair{&M::LockOn::attribute_table(), "lock_on"}, std::pair{&M::Contact::attribute_table(), "contact"}})
        EXPECT_STREQ(table->registry_name(), name);

    MissilePrototype p;
    MissilePrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count_at(*s, "physics.part"), 1u);
    EXPECT_EQ(s->get_float("physics.part[0].rigid_body.mass"), 1.0f);
    EXPECT_FALSE(s->get_bool("lock_on.enabled"));
    EXPECT_EQ(s->get_tag_set("lock_on.target_cd_mask").mask(), 0xFFFFFFFFu);
    EXPECT_EQ(s->get_tag_set("lock_on.target_cd_mask").type()->hash, StringUtil::hash("CollisionGroup"));
    EXPECT_STREQ(s->get_string("lock_on.target_tag"), "");
    EXPECT_TRUE(s->get_bool("contact.die_on_contact"));
    EXPECT_TRUE(s->get_bool("contact.response_enabled"));
    struct Event {
        const char* path;
        const char* name;
    };
    for (const Event& e :
         {Event{"contact.object_event", "MissileHitObject"}, Event{"contact.world_event", "MissileHitWorld"}}) {
        EXPECT_STREQ(s->get_name(e.path).text(), e.name);
        EXPECT_EQ(s->get_name(e.path).hash(), StringUtil::hash(e.name));
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();

    // The factory's record is constructed, not reset.
    Serializable* made = M::attribute_table().factory()();
    ASSERT_NE(made, nullptr);
    auto* q = static_cast<MissilePrototype*>(static_cast<BasePrototype*>(made->object()));
    EXPECT_EQ(Serializable::find(&q->physics), made);
    EXPECT_EQ(q->physics.part.count(), 0u);
    EXPECT_FALSE(q->lock_on.enabled || q->contact.die_on_contact || q->contact.response_enabled);
    EXPECT_EQ(q->lock_on.target_cd_mask.type()->hash, StringUtil::hash("Default"));
    EXPECT_STREQ(q->contact.object_event.text(), "");
    q->~MissilePrototype();
    MemoryManager::free(q);
}

TEST_F(MissilePrototypeTest, PathsListingAndTextEndWithPhysicsLockOnAndContact) {
    MissilePrototype p;
    MissilePrototype::reset(p);
    Serializable* s = p.view();
    EXPECT_TRUE(s->set_bool("lock_on.enabled", true));
    EXPECT_TRUE(p.lock_on.enabled);
    EXPECT_TRUE(s->set_name("contact.object_event", "Boom"));
    EXPECT_EQ(p.contact.object_event.hash(), StringUtil::hash("Boom"));
    EXPECT_TRUE(s->set_float("physics.part[0].rigid_body.mass", 0.25f));
    EXPECT_EQ(p.physics.part[0].rigid_body.mass, 0.25f);
    EXPECT_TRUE(s->set_string("default_behaviour", "seek"));
    EXPECT_STREQ(p.default_behaviour.text(), "seek");

    Array<AttributeInfo> info;
    const u32 n = s->list_attributes(info);
    ASSERT_EQ(n, 13u);
    std::vector<std::string> last;
    for (u32 i = n - 3; i < n; ++i)
        last.push_back(info[i].name);
    EXPECT_EQ(last, (std::vector<std::string>{"physics", "lock_on", "contact"}));

    MissilePrototype::reset(p);
    const std::string text = written(*s);
    EXPECT_EQ(text, prototype_test::ref_text("missile-reset"));
    std::vector<std::string> blocks; // the blocks directly inside "Prototype"
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 4 && line.rfind("    ", 0) == 0 && std::isalpha(u8(line[4])) &&
            line.find(':') == std::string::npos)
            blocks.push_back(line.substr(4));
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(blocks.end() - 3, blocks.end()),
              (std::vector<std::string>{"physics", "lock_on", "contact"}));
}

TEST_F(MissilePrototypeTest, AReReadRestoresTheEventsTargetTagKeeps59AndPartsAreStoredAsRead) {
    const std::string seventy(70, 't');
    MissilePrototype p;
    MissilePrototype::reset(p);
    load_description(*p.view(), "actor { lock_on { enabled = true target_tag = \"" + seventy +
                                    "\" } contact { object_event = \"A\" world_event = \"B\" } physics { } }");
    EXPECT_TRUE(p.lock_on.enabled);
    EXPECT_EQ(std::string(p.lock_on.target_tag.text()), seventy.substr(0, 59));
    EXPECT_STREQ(p.contact.world_event.text(), "B");
    EXPECT_EQ(p.physics.part.count(), 0u) << "no part, stored as read";

    MissilePrototype::reset(p);
    load_description(*p.view(), "actor { lock_on { target_tag = \"enemy\" } }");
    EXPECT_STREQ(p.contact.object_event.text(), "MissileHitObject");
    EXPECT_EQ(p.contact.world_event.hash(), StringUtil::hash("MissileHitWorld"));
    EXPECT_FALSE(p.lock_on.enabled);
    EXPECT_EQ(p.physics.part.count(), 1u);

    p.view()->set_defaults();
    EXPECT_EQ(p.physics.part.count(), 0u) << "set_defaults leaves no part";
    EXPECT_STREQ(p.contact.object_event.text(), "MissileHitObject");
}

TEST_F(MissilePrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<MissilePrototype>("missile");
}

} // namespace
