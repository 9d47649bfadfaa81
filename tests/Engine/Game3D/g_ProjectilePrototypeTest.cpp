// The projectile prototype without a world: its two tables, the reset's values, the listing, the reset's text with
// the mask as the registered groups, the event names' cut and hash, a re-read after the reset, and the random
// descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_ProjectilePrototype.h"

#include "DerivedPrototypeSupport.h"

namespace {

using game3d::ProjectilePrototype;
using ProjectilePrototypeTest = prototype_test::PrototypeRecordTest;

TEST_F(ProjectilePrototypeTest, TheTablesAreTheReferenceSchemaAndTheResetHoldsTheirValues) {
    expect_schema(ProjectilePrototype::attribute_table(), "projectile", "Prototype");
    expect_schema(ProjectilePrototype::Collision::attribute_table(), "projectile", "collision");
    EXPECT_STREQ(ProjectilePrototype::attribute_table().registry_name(), "game3d.Projectile.Prototype");
    EXPECT_STREQ(ProjectilePrototype::Collision::attribute_table().registry_name(), "collision");

    ProjectilePrototype p;
    ProjectilePrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    struct Float {
        const char* path;
        f32 value;
    };
    for (const Float& f :
         {Float{"effective_range", 1000.0f}, Float{"fadein_duration", 0.01f}, Float{"collision.length", 1.0f}})
        EXPECT_EQ(s->get_float(f.path), f.value) << f.path;
    EXPECT_FALSE(s->get_bool("fade_by_range"));
    EXPECT_TRUE(s->has_bool("fade_by_range"));
    const TagSet mask = s->get_tag_set("collision.mask");
    EXPECT_EQ(mask.mask(), 0xFFFFFFFFu);
    EXPECT_EQ(mask.type()->hash, StringUtil::hash("CollisionGroup"));
    for (const char* path : {"collision.object_event", "collision.world_event"}) {
        EXPECT_STREQ(s->get_name(path).text(), "") << path;
        EXPECT_EQ(s->get_name(path).hash(), StringUtil::hash("")) << path;
    }

    Array<AttributeInfo> info;
    const u32 n = s->list_attributes(info);
    ASSERT_EQ(n, 14u);
    std::vector<std::string> last;
    for (u32 i = n - 4; i < n; ++i)
        last.push_back(info[i].name);
    EXPECT_EQ(last, (std::vector<std::string>{"effective_range", "fade_by_range", "fadein_duration", "collision"}));
    EXPECT_STREQ(info[0].name, "subclass");

    // The reset's mask is written as the registered groups' names, not "*".
    const std::string text = written(*s);
    EXPECT_EQ(text, prototype_test::ref_text("projectile-reset"));
    EXPECT_EQ(text.find("\"*\""), std::string::npos);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(ProjectilePrototypeTest, EventNamesKeep27CharactersAndTheWholeTextsHashAndAReReadStartsFromTheReset) {
    const std::string event = "ProjectileHitObjectWithAVeryLongNameXYZ";
    ASSERT_EQ(event.size(), 39u);
    const std::string forty = event + "!";
    ProjectilePrototype p;
    ProjectilePrototype::reset(p);
    load_description(*p.view(), "actor { effective_range = 25 fade_by_range = true collision { object_event = \"" +
                                    forty + "\" mask = \"ground,water\" } }");
    EXPECT_STREQ(p.collision.object_event.text(), forty.substr(0, 27).c_str());
    EXPECT_EQ(p.collision.object_event.hash(), StringUtil::hash(forty.c_str()));
    EXPECT_NE(p.collision.object_event.hash(), StringUtil::hash(forty.substr(0, 27).c_str()));
    EXPECT_EQ(p.effective_range, 25.0f);
    EXPECT_EQ(p.collision.mask.mask(), TagSet::mask_from_names("CollisionGroup", "ground,water"));

    ProjectilePrototype::reset(p);
    load_description(*p.view(), "actor { fade_by_range = true }");
    EXPECT_EQ(p.effective_range, 1000.0f);
    EXPECT_TRUE(p.fade_by_range);
    EXPECT_EQ(p.collision.mask.mask(), 0xFFFFFFFFu);
    EXPECT_STREQ(p.collision.object_event.text(), "");
}

TEST_F(ProjectilePrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<ProjectilePrototype>("projectile");
}

} // namespace
