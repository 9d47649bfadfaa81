#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "tools/package_builder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> class_notes(const std::vector<std::string>& lines) {
    std::vector<std::string> notes;
    for (const std::string& line : lines)
        if (line.rfind("note|ResourceCache|\"", 0) == 0 && line.find(" class ") != std::string::npos)
            notes.push_back(line.substr(std::string("note|ResourceCache|").size()));
    return notes;
}

std::string key_text(const char* class_name) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", StringUtil::hash(class_name));
    return text;
}

bool load_builtin(const tp25::Package& package, const char* name) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return ResourceCache::Instance()->load_builtin_package(stream, name);
}

TEST(ModuleHooks, Logic3DRegistersTheSetPoolsInOrder) {
    test::LogSession log;
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    Logic3D module;
    ASSERT_TRUE(module.initialize(nullptr));
    EXPECT_EQ(class_notes(log.lines()),
              (std::vector<std::string>{"\"MarkerSet2\" class registered (" + key_text("MarkerSet2") + ")\n",
                                        "\"GraphSet2\" class registered (" + key_text("GraphSet2") + ")\n",
                                        "\"TriggerSet2\" class registered (" + key_text("TriggerSet2") + ")\n"}));

    tp25::Package p;
    // Empty sets: an empty name table and no entries.
    const std::vector<u8> empty_set(12, 0);
    p.add("MarkerSet2", "level/markers", 5, empty_set);
    p.add("GraphSet2", "level/graphs", 4, empty_set);
    p.add("TriggerSet2", "level/triggers", 4, {});
    ASSERT_TRUE(load_builtin(p, "Level"));
    EXPECT_NE(cache->find_by_id(ShortName("MarkerSet2"), StringUtil::hash("level/markers")), nullptr);
    EXPECT_NE(cache->find_by_id(ShortName("GraphSet2"), StringUtil::hash("level/graphs")), nullptr);
    bool mismatch = false;
    for (const std::string& line : log.lines())
        mismatch |= line == "error|l3d::TriggerSet|version mismatch in \"level/triggers\": need 5, got 4; package "
                            "must be rebuilt\n";
    EXPECT_TRUE(mismatch);

    log.clear();
    ASSERT_TRUE(module.uninitialize());
    EXPECT_EQ(class_notes(log.lines()),
              (std::vector<std::string>{"\"TriggerSet2\" class un-registered\n", "\"MarkerSet2\" class un-registered\n",
                                        "\"GraphSet2\" class un-registered\n"}));
    EXPECT_EQ(cache->pool(StringUtil::hash("MarkerSet2")), nullptr);
    cache->unload_package("Level");
}

TEST(ModuleHooks, AnimationRegistersTheClipPoolAndTheRegistry) {
    test::LogSession log;
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    Animation module;
    EXPECT_STREQ(module.name(), "Animation");
    ASSERT_TRUE(module.initialize(nullptr));
    EXPECT_TRUE(ani2::Clip::is_pool_registered());
    EXPECT_TRUE(ani2::GenericAnimation::has_registry());
    EXPECT_NE(cache->pool(StringUtil::hash("Animation2")), nullptr);

    tp25::Package p;
    // A clip without nodes: empty name table, layout 1, no nodes, no motive node, offset 0.
    std::vector<u8> empty_clip(32, 0);
    empty_clip[8] = 1;
    std::fill(empty_clip.begin() + 16, empty_clip.begin() + 20, u8(0xFF));
    p.add("Animation2", "walk", 7, empty_clip);
    p.add("Animation2", "old", 6, {});
    ASSERT_TRUE(load_builtin(p, "Clips"));
    EXPECT_NE(cache->find_by_id(ShortName("Animation2"), StringUtil::hash("walk")), nullptr);
    bool mismatch = false;
    for (const std::string& line : log.lines())
        mismatch |= line == "error|ani2::Clip|version mismatch in \"old\": need 7, got 6; package must be rebuilt\n";
    EXPECT_TRUE(mismatch);

    ASSERT_TRUE(module.uninitialize());
    EXPECT_FALSE(ani2::Clip::is_pool_registered());
    EXPECT_FALSE(ani2::GenericAnimation::has_registry());
    EXPECT_EQ(cache->pool(StringUtil::hash("Animation2")), nullptr);
    cache->unload_package("Clips");
}

} // namespace
