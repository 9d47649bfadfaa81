// The shop's item packs: the texts against config_ref.py byte for byte (the documented example, the program's pack),
// a table of load cases through .tc and the tools' TCB3 form, the arrays, paths, accessors, bindings and macros, the
// missing block and the dump.
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_RecordClasses.h"

#include "GameConfigSupport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using ktw1::kt_ItemPackConfig;
using IP = kt_ItemPackConfig;

struct ItemPackTest : config_test::ConfigTest {
    // A pack at its defaults on the heap (some 23 KB).
    std::unique_ptr<IP> pack() {
        auto p = std::make_unique<IP>();
        IP::attribute_table().set_defaults(p.get());
        return p;
    }
    static std::string repeat(u32 n, const std::function<std::string(u32)>& block) {
        std::string out;
        for (u32 i = 0; i < n; ++i)
            out += block(i);
        return out;
    }
    // Items at their defaults with the guids given.
    static void set_items(IP& p, std::initializer_list<i32> guids) {
        p.item.set_count(u32(guids.size()));
        u32 i = 0;
        for (i32 g : guids) {
            IP::Item::attribute_table().set_defaults(&p.item[i]);
            p.item[i++].guid = g;
        }
    }
};

TEST_F(ItemPackTest, TheTablesAreTheDocumentedSchemaAndListTheirComments) {
    config_test::expect_schema(
        "itempack", {&IP::attribute_table(), &IP::TargetCharacter::attribute_table(), &IP::Item::attribute_table()});
    auto p = pack();
    p->item.set_count(1);
    Serializable s(p.get(), &IP::attribute_table());
    Array<AttributeInfo> info;
    std::unique_ptr<AttributeAccessor> item(s.create_accessor("item", 0));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->list_attributes(info), 7u);
    std::vector<std::string> comments;
    for (const AttributeInfo& a : info)
        if (a.comment[0])
            comments.push_back(std::string(a.name) + ": " + a.comment);
    EXPECT_EQ(comments, (std::vector<std::string>{"guid: muas be unique across ALL the char.items",
                                                  "display_name: string displayed in shop", "cost: cost, gold pieces",
                                                  "unlock_cost: unlocking cost, stars"}));
    p->target_character.set_count(1);
    std::unique_ptr<AttributeAccessor> target(s.create_accessor("target_character", 0));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->list_attributes(info), 1u);
    EXPECT_STREQ(info[0].name, "subclass_name");
    EXPECT_EQ(s.element_capacity("item"), 128u);
    EXPECT_EQ(s.element_capacity("target_character"), 4u);
    Serializable is(&p->item[0], &IP::Item::attribute_table());
    EXPECT_EQ(is.element_capacity("item"), 0u);
}

TEST_F(ItemPackTest, TheTextsAreThePythonOnesAndTheProgramsPackLoadsWithoutAWarning) {
    // The documented example: one target character and one item at its defaults.
    auto p = pack();
    p->target_character.set_count(1);
    p->target_character[0].subclass_name.assign("CinderBoy");
    p->item.set_count(1);
    IP::Item::attribute_table().set_defaults(&p->item[0]);
    Serializable s(p.get(), &IP::attribute_table());
    EXPECT_EQ(written(s), config_test::ref_text("itempack-example"));

    // The program's pack, read as the item database reads it, and its text read back.
    auto demo = pack();
    Serializable d(demo.get(), &IP::attribute_table());
    log.clear();
    ASSERT_TRUE(d.load_file(TARVOS_PROGRAM_DATA_DIR "/config/items/cinderboy-basic.tc"));
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    const std::string text = written(d);
    EXPECT_EQ(text, config_test::ref_text("itempack-demo"));
    auto back = pack();
    Serializable b(back.get(), &IP::attribute_table());
    ASSERT_TRUE(b.load_file(file("demo.tc", text).c_str()));
    EXPECT_EQ(written(b), text);
}

TEST_F(ItemPackTest, LoadsKeepTheCapacitiesAndStartEachElementFromItsDefaults) {
    struct Case {
        const char* name;
        std::string blocks;
        std::function<void(const IP&)> check;
    };
    const std::string long_subclass(30, 's'), long_display(70, 'd');
    const Case cases[] = {
        {"six target characters keep the first four",
         repeat(6, [](u32 i) { return "target_character { subclass_name = \"c" + std::to_string(i) + "\" }\n"; }),
         [](const IP& p) {
             ASSERT_EQ(p.target_character.count(), 4u);
             for (u32 i = 0; i < 4; ++i)
                 EXPECT_EQ(p.target_character[i].subclass_name.text(), "c" + std::to_string(i));
         }},
        {"130 items keep the first 128",
         repeat(130, [](u32 i) { return "item { guid = " + std::to_string(i) + " }\n"; }),
         [](const IP& p) {
             ASSERT_EQ(p.item.count(), 128u);
             EXPECT_EQ(p.item[127].guid, 127);
         }},
        {"an item with only a guid holds the defaults", "item { guid = 12 }\n",
         [](const IP& p) {
             ASSERT_EQ(p.item.count(), 1u);
             const IP::Item& i = p.item[0];
             EXPECT_EQ(i.guid, 12);
             EXPECT_STREQ(i.skin_name.text(), "base");
             EXPECT_STREQ(i.item_type.text(), "");
             EXPECT_STREQ(i.decor_subclass.text(), "");
             EXPECT_STREQ(i.display_name.text(), "");
             EXPECT_EQ(i.cost, 0);
             EXPECT_EQ(i.unlock_cost, 0);
         }},
        {"long texts are cut, a name's hash is its whole text's",
         "target_character { subclass_name = \"" + long_subclass + "\" }\nitem { display_name = \"" + long_display +
             "\" }\n",
         [&](const IP& p) {
             EXPECT_EQ(p.target_character[0].subclass_name.text(), long_subclass.substr(0, 27));
             EXPECT_EQ(p.target_character[0].subclass_name.hash(), StringUtil::hash(long_subclass.c_str()));
             EXPECT_EQ(p.item[0].display_name.text(), long_display.substr(0, 59));
         }},
        {"a guid beyond 2^24 travels as a 32-bit float", "item { guid = 16777217 }\n",
         [](const IP& p) { EXPECT_EQ(p.item[0].guid, 16777216); }},
        {"no blocks empty both arrays", "name = \"empty\"\n",
         [](const IP& p) {
             EXPECT_STREQ(p.name.text(), "empty");
             EXPECT_EQ(p.target_character.count(), 0u);
             EXPECT_EQ(p.item.count(), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "kt_ItemPackConfig {\n" + c.blocks + "}\n";
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            // Over a pack whose slots hold other values: two characters, a "red" first item.
            auto p = pack();
            p->target_character.set_count(2);
            set_items(*p, {5, 7});
            p->item[0].skin_name.assign("red");
            Serializable s(p.get(), &IP::attribute_table());
            log.clear();
            const std::string path = binary ? file("pack.tcb", config_test::compiled(text)) : file("pack.tc", text);
            ASSERT_TRUE(s.load_file(path.c_str()));
            EXPECT_TRUE(complaints().empty()) << complaints().front();
            c.check(*p);
        }
    }

    // A file whose only block is an item's leaves the pack as it was.
    auto p = pack();
    set_items(*p, {5});
    Serializable s(p.get(), &IP::attribute_table());
    const std::string path = file("item.tc", "item { guid = 9 }\n");
    log.clear();
    EXPECT_FALSE(s.load_file(path.c_str()));
    EXPECT_EQ(lines("warning", "kt_ItemPackConfig"),
              std::vector<std::string>{"there's no root-node named \"kt_ItemPackConfig\" in \"" + path + "\"\n"});
    ASSERT_EQ(p->item.count(), 1u);
    EXPECT_EQ(p->item[0].guid, 5);
}

TEST_F(ItemPackTest, ArraysInsertWithoutResettingAndPathsNameOnlyLiveElements) {
    auto p = pack();
    set_items(*p, {5, 7});
    Serializable s(p.get(), &IP::attribute_table());
    EXPECT_TRUE(s.insert_element("item", 0));
    ASSERT_EQ(p->item.count(), 3u);
    EXPECT_EQ(p->item[0].guid, 5);
    EXPECT_EQ(p->item[1].guid, 5);
    EXPECT_EQ(p->item[2].guid, 7);
    EXPECT_TRUE(s.remove_element("item", 0));
    EXPECT_FALSE(s.remove_element("item", 2));
    EXPECT_EQ(s.element_count("item"), 2u);

    // Target characters: an insertion at the count appends; a full array takes none.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(s.insert_element("target_character", i)) << i;
    EXPECT_FALSE(s.insert_element("target_character", 0));
    EXPECT_EQ(p->target_character.count(), 4u);

    // Paths through the elements; an index at or past the count names nothing.
    p->item[1].unlock_cost = 3;
    EXPECT_EQ(s.get_int("item[1].unlock_cost"), 3);
    EXPECT_TRUE(s.set_name("target_character[0].subclass_name", "CinderBoy"));
    EXPECT_EQ(p->target_character[0].subclass_name.hash(), StringUtil::hash("CinderBoy"));
    EXPECT_EQ(&s.get_name("target_character[0].subclass_name"), &p->target_character[0].subclass_name);
    EXPECT_FALSE(s.has_int("item[2].cost"));
    EXPECT_FALSE(s.set_int("item[2].cost", 1));
    EXPECT_EQ(s.get_int("item[2].cost"), 0);
    // One "<dummy>" answers every miss, of every record type.
    const ShortName& dummy = s.get_name("package");
    EXPECT_STREQ(dummy.text(), "<dummy>");

    // Accessors name one member each and see each other's writes.
    std::unique_ptr<AttributeAccessor> a(s.create_accessor("item", 1)), b(s.create_accessor("item", 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->set_int("cost", 70));
    EXPECT_EQ(b->get_int("cost"), 70);
    EXPECT_FALSE(a->set_int("skin_name", 1));
    EXPECT_STREQ(p->item[1].skin_name.text(), "base");
    EXPECT_EQ(&a->get_name("cost"), &dummy);
    EXPECT_EQ(a->element_count("item"), 0u);
    EXPECT_EQ(a->create_accessor("item", 0), nullptr);
    EXPECT_FALSE(a->reset_to_default("cost"));
    EXPECT_EQ(p->item[1].cost, 0);
}

TEST_F(ItemPackTest, BoundPathsTakeTheirValueAndRefuseTheirSettersUntilUnbound) {
    ktw1::register_record_classes();
    Serializable* made = Serializable::create_object("item");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->table(), &IP::Item::attribute_table());
    IP::Item& item = *static_cast<IP::Item*>(made->object());
    EXPECT_STREQ(item.skin_name.text(), "") << "a factory's record holds zeros";
    EXPECT_EQ(Serializable::get_or_create(&item, &IP::Item::attribute_table()), made);
    made->set_defaults();
    EXPECT_STREQ(item.skin_name.text(), "base");

    EXPECT_TRUE(made->bind("cost", "$(eval 100)"));
    EXPECT_EQ(item.cost, 100);
    EXPECT_FALSE(made->set_int("cost", 5));
    EXPECT_EQ(item.cost, 100);
    EXPECT_TRUE(made->unbind("cost"));
    EXPECT_TRUE(made->set_int("cost", 5));
    EXPECT_EQ(item.cost, 5);
    EXPECT_TRUE(made->bind("unlock_cost", "12"));
    EXPECT_EQ(item.unlock_cost, 12) << "a plain number text binds that number";

    EXPECT_TRUE(made->add_macro("shop", "\"Red\""));
    EXPECT_TRUE(made->bind("display_name", "$(shop)"));
    EXPECT_STREQ(item.display_name.text(), "Red");
    ASSERT_NE(made->find_binding("display_name"), nullptr);
    EXPECT_STREQ(made->find_binding("display_name")->text.text(), "$(shop)");

    Serializable::release(&item);
    MemoryManager::free(&item);
}

TEST_F(ItemPackTest, TheDumpListsEachItemUnderItsArray) {
    auto p = pack();
    set_items(*p, {5, 7});
    Serializable s(p.get(), &IP::attribute_table());
    log.clear();
    s.print();
    const std::vector<std::string> dump = lines("raw");
    char empty_name[32];
    std::snprintf(empty_name, sizeof(empty_name), "\"\" [%08X]\n", StringUtil::hash(""));
    const std::vector<std::string> expected = {"name = \"\"\n",
                                               "package = \"\"\n",
                                               "target_character (0) :\n",
                                               "item (2) :\n",
                                               "  item[0] :\n",
                                               "    guid = 5\n",
                                               std::string("    item_type = ") + empty_name,
                                               std::string("    decor_subclass = ") + empty_name,
                                               "    skin_name = \"base\"\n",
                                               "    display_name = \"\"\n",
                                               "    cost = 0\n",
                                               "    unlock_cost = 0\n",
                                               "  item[1] :\n",
                                               "    guid = 7\n"};
    for (u32 i = 0; i < expected.size(); ++i) {
        ASSERT_LT(i, dump.size());
        EXPECT_EQ(dump[i], expected[i]) << i;
    }
    EXPECT_EQ(dump.size(), 4u + 2u * 8u);
}

} // namespace
