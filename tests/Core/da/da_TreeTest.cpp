#include "Core/da/da_Attribute.h"
#include "Core/da/da_Tree.h"

#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// /config { video { width=800 } } and /other
struct SmallTree {
    DataTree tree;
    i32 config, video, other;
    SmallTree() {
        tree.create_root();
        config = tree.add_node(0, "config");
        video = tree.add_node(u32(config), "video");
        other = tree.add_node(0, "other");
        tree.add_attribute(u32(video), "width")->set_number(800);
        tree.add_attribute(0, "x")->set_number(1);
    }
};

TEST(DataTree, BuildsNodesWithIdsInCreationOrder) {
    test::LogSession log;
    SmallTree t;
    EXPECT_EQ(t.tree.root(), 0);
    EXPECT_EQ(t.config, 1);
    EXPECT_EQ(t.video, 2);
    EXPECT_EQ(t.other, 3);
    EXPECT_STREQ(t.tree.node(0)->name(), "/");
    EXPECT_EQ(t.tree.node(4), nullptr);
    EXPECT_EQ(t.tree.node_id(t.tree.node(2)), 2);
    EXPECT_EQ(t.tree.node_id(nullptr), -1);
    DataTree foreign;
    foreign.create_root();
    EXPECT_EQ(t.tree.node_id(foreign.node(0)), -1);

    EXPECT_EQ(t.tree.add_node(9, "bad"), -1);
    EXPECT_EQ(t.tree.add_attribute(4, "bad"), nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"error|DataTree|invalid parent ID (9), aborting add_node()\n",
                                        "error|DataTree|invalid node ID (4), aborting add_attribute()\n"}));
}

TEST(DataTree, GetNodeWalksAbsolutePathsAndLogsWhatIsMissing) {
    test::LogSession log;
    SmallTree t;
    EXPECT_EQ(t.tree.get_node("/"), t.tree.node(0));
    EXPECT_EQ(t.tree.get_node("/config/video"), t.tree.node(2));
    EXPECT_EQ(t.tree.get_node_id("/other"), 3);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(t.tree.get_node("config"), nullptr);
    EXPECT_EQ(t.tree.get_node("/config/"), nullptr);
    EXPECT_EQ(t.tree.get_node_id("/config/audio"), -1);
    EXPECT_EQ(t.tree.get_node(("/" + std::string(300, 'a')).c_str()), nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"error|DataTree|invalid path (config), should start with '/'\n",
                                        "error|DataTree|\"config\" has no childs named \"\"\n",
                                        "error|DataTree|\"config\" has no childs named \"audio\"\n",
                                        "error|DataTree|path of 301 characters is longer than 255, aborting\n"}));
}

TEST(DataTree, FindAttributeTakesSlashesAndDotsAndNeedsANode) {
    test::LogSession log;
    SmallTree t;
    EXPECT_EQ(t.tree.find_attribute("/config/video.width")->get_number(), 800.0f);
    EXPECT_EQ(t.tree.find_attribute("config/video/width"), t.tree.find_attribute("/config/video.width"));
    EXPECT_EQ(t.tree.find_attribute("/x"), nullptr); // the root's own attributes are not reachable
    EXPECT_EQ(t.tree.find_attribute("/config/audio.width"), nullptr);
    std::string deep;
    for (int i = 0; i < 33; ++i)
        deep += "a/";
    EXPECT_EQ(t.tree.find_attribute((deep + "x").c_str()), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(DataTree, DuplicateNamesFindTheFirst) {
    DataTree tree;
    tree.create_root();
    tree.add_attribute(0, "x")->set_number(1);
    tree.add_attribute(0, "x")->set_number(2);
    const i32 a = tree.add_node(0, "n");
    tree.add_node(0, "n");
    EXPECT_EQ(tree.node(0)->find_attribute("x")->get_number(), 1.0f);
    EXPECT_EQ(tree.node(0)->find_child("n")->id(), a);
    EXPECT_EQ(tree.node(0)->find_child("N"), nullptr);
    tree.add_node(0, "nm");
    Array<DataTree::Node*> found;
    EXPECT_EQ(tree.node(0)->find_children("n*", found), 3u);
    EXPECT_EQ(tree.node(0)->find_children("nm", found), 1u);
}

TEST(DataTree, GettersReportAMismatchAndReadTheValueField) {
    test::AssertRecorder asserts;
    DataTree tree;
    tree.create_root();
    DataTree::Attribute* a = tree.add_attribute(0, "v");
    a->set_number(1.0f); // bits 0x3F800000: the first byte is 0
    EXPECT_FALSE(a->get_bool());
    EXPECT_TRUE(asserts.fired("_type == typeBool"));
    EXPECT_STREQ(a->get_string(), "");
    EXPECT_TRUE(asserts.fired("_type == typeString"));
    a->set_color(0x80FF0000u);
    a->get_number();
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    a->get_date();
    EXPECT_TRUE(asserts.fired("_type == typeDate || _type == typeTimespan"));
    EXPECT_EQ(asserts.count(), 4u);
    EXPECT_NE(std::string(asserts.failures()[0].file).find("da_Attribute"), std::string::npos);
}

TEST(DataTree, SettersHonourTheValidator) {
    DataTree tree;
    tree.create_root();
    DataTree::Attribute* a = tree.add_attribute(0, "v", "$(W)");
    EXPECT_STREQ(a->source_text(), "$(W)");
    AttributeValidator range;
    range.set_range(0, 1);
    a->set_validator(&range);
    EXPECT_TRUE(a->set_number(0.5f));
    EXPECT_EQ(a->source_text(), nullptr);
    EXPECT_FALSE(a->set_number(2.0f));
    EXPECT_EQ(a->get_number(), 0.5f);
    const char* words[] = {"low", "high"};
    AttributeValidator list;
    list.set_texts(words, 2);
    a->set_validator(&list);
    EXPECT_FALSE(a->set_string(&tree, "Low"));
    EXPECT_EQ(a->type(), DataTree::typeNumber);
    EXPECT_TRUE(a->set_string(&tree, "high"));
    EXPECT_STREQ(a->get_string(), "high");
    EXPECT_TRUE(a->set_wstring(&tree, u"w\u00e9"));
    EXPECT_EQ(std::u16string(a->get_wstring()), u"w\u00e9");
}

TEST(DataTree, CopyNodeOntoItsOwnDescendantCopiesTheSubtreeAsItWas) {
    SmallTree t;
    t.tree.add_attribute(u32(t.config), "name")->set_string(&t.tree, "cfg");
    ASSERT_TRUE(t.tree.copy_node(t.tree.node(u32(t.config)), u32(t.video), true));
    EXPECT_EQ(test::dump(t.tree), "x:n=1\n"
                                  "config {\n"
                                  "  name:s=\"cfg\"\n"
                                  "  video {\n"
                                  "    width:n=800\n"
                                  "    config {\n"
                                  "      name:s=\"cfg\"\n"
                                  "      video {\n"
                                  "        width:n=800\n"
                                  "      }\n"
                                  "    }\n"
                                  "  }\n"
                                  "}\n"
                                  "other {\n"
                                  "}\n");
    // The copied text lives in this tree, not in the source.
    EXPECT_NE(t.tree.find_attribute("/config/video/config.name")->get_string(),
              t.tree.find_attribute("/config.name")->get_string());

    DataTree other;
    other.create_root();
    EXPECT_TRUE(other.copy_node(t.tree.node(u32(t.video)), 0, false));
    EXPECT_EQ(test::dump(other), "video {\n  width:n=800\n}\n");
    EXPECT_FALSE(other.copy_node(nullptr, 0, true));
}

TEST(DataTree, MacrosKeepOneSlotPerNameAndDropWhenFull) {
    DataTree tree;
    tree.add_macro("W", "4");
    tree.add_macro("W", "5");
    EXPECT_STREQ(tree.find_macro("W")->value, "5");
    for (int i = 0; i < 70; ++i)
        tree.add_macro(("m" + std::to_string(i)).c_str(), "v");
    EXPECT_NE(tree.find_macro("m62"), nullptr);
    EXPECT_EQ(tree.find_macro("m63"), nullptr); // 64 slots: W and m0..m62
    tree.add_macro("W", "6");                   // a known name still gets its new value
    EXPECT_STREQ(tree.find_macro("W")->value, "6");
    tree.clear_macros();
    EXPECT_EQ(tree.find_macro("W"), nullptr);
}

TEST(DataTree, ClearEmptiesEverythingAndTheTreeCanBeFilledAgain) {
    test::LogSession log;
    SmallTree t;
    for (int i = 0; i < 3000; ++i)
        t.tree.add_attribute(u32(t.other), "a")->set_string(&t.tree, "some text that is long enough");
    t.tree.clear();
    EXPECT_EQ(t.tree.root(), -1);
    EXPECT_EQ(t.tree.node_count(), 0u);
    EXPECT_EQ(t.tree.get_node("/config"), nullptr);
    EXPECT_EQ(t.tree.find_attribute("/config.x"), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error|DataTree|attempt to get node in empty tree, aborting\n",
                                                     "error|DataTree|attempt to get node in empty tree, aborting\n"}));
    t.tree.create_root();
    EXPECT_EQ(t.tree.add_node(0, "again"), 1);
}

TEST(DataTree, WideTextsFromUtf8AreCutAt4095Units) {
    DataTree tree;
    const std::string text(5000, 'a');
    const char16_t* w = tree.store_wstring_from_utf8(text.c_str());
    EXPECT_EQ(std::u16string(w).size(), 4095u);
    EXPECT_EQ(tree.store_string(nullptr), nullptr);
}

} // namespace
