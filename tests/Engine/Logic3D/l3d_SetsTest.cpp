// The trigger and marker sets: loading the payloads that l3d_sets_ref.py lays out from the formats' rules, the
// refusals of short and malformed payloads, the dumps, marker collection, the look-up by name, and the .tc
// writers' bytes against the same script's.
#include "Core/ct/Handle.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "Logic3DTestSupport.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"

#include <cstdio>
#include <cstring>

using namespace l3d_test;

namespace {

class TriggerSet_ : public ::testing::Test {
protected:
    test::LogSession log;
};

TEST_F(TriggerSet_, LoadsTheEntriesOfTheReferenceLayout) {
    l3d::TriggerSet set("triggers");
    ASSERT_TRUE(load(set, record(5, reference_payload("triggers"))));
    ASSERT_EQ(set.count(), 3u);
    const l3d::TriggerSet::Entry& door = set.entry(0);
    EXPECT_STREQ(door.name, "door");
    EXPECT_EQ(door.position.x, 1.5f);
    EXPECT_EQ(door.position.z, -2.0f);
    EXPECT_EQ(door.scale.y, 3.0f);
    EXPECT_EQ(door.orientation.y, 0.70710677f);
    EXPECT_EQ(door.orientation.w, 0.70710677f);
    EXPECT_EQ(door.shape, u32(l3d::shapeBox));
    EXPECT_EQ(door.enter_action, u32(l3d::actionGameEvent));
    EXPECT_EQ(door.enter_value, 3);
    EXPECT_STREQ(door.enter_string, "opened");
    EXPECT_EQ(door.leave_action, u32(l3d::actionGameVarSet));
    EXPECT_EQ(door.leave_value, -2);
    EXPECT_STREQ(door.leave_string, "closed");
    EXPECT_EQ(door.flags, 3u);
    EXPECT_EQ(door.actor_tags, 0x80000005u);
    EXPECT_STREQ(door.target, "gate");
    ASSERT_EQ(door.var_count, 4u);
    EXPECT_STREQ(door.vars[0].name, "hp");
    EXPECT_EQ(door.vars[0].as_int(), -5);
    EXPECT_EQ(door.vars[1].as_float(), 2.5f);
    EXPECT_TRUE(door.vars[2].as_bool());
    EXPECT_STREQ(door.vars[3].text, "boss");
    const l3d::TriggerSet::Entry& pit = set.entry(1);
    EXPECT_EQ(pit.leave_string, nullptr) << "an absent string";
    EXPECT_EQ(pit.vars[0].name, door.vars[0].name) << "one name, one text";
    EXPECT_EQ(pit.vars[1].text, door.name);
    EXPECT_EQ(set.entry(2).name, nullptr);
    EXPECT_EQ(set.entry(2).leave_action, u32(l3d::actionActorClearTag));
    EXPECT_NE(Handle::get(set.handle()), nullptr);
    EXPECT_EQ(Handle::get(set.handle()), static_cast<void*>(&set));
}

TEST_F(TriggerSet_, DumpPrintsEveryFieldButTheTargetLabel) {
    l3d::TriggerSet set("triggers");
    ASSERT_TRUE(load(set, record(5, reference_payload("triggers"))));
    log.clear();
    set.dump(0);
    const std::string text = log.raw_text();
    const std::string door = "triggers  \n3 trigger(s) :\n"
                             "  [0] \"door\" \n"
                             "  position     : {1.500 0.000 -2.000}\n"
                             "  scale        : {2.000 3.000 0.500}\n"
                             "  orientation  : {0.000 0.707 0.000 0.707}\n"
                             "  shape        : Box\n"
                             "  enter-action : GameEvent\n"
                             "    param      : \"opened\" (3 00000003)\n"
                             "  leave-action : GameVarSet\n"
                             "    param      : \"closed\" (-2 FFFFFFFE)\n"
                             "  flags\n"
                             "    auto-reactivate   : yes\n"
                             "    activate-on-spawn : yes\n"
                             "  actor-tags (80000005)\n"
                             "  vars (4)\n"
                             "    \"hp\" = -5 (int)\n"
                             "    \"speed\" = 2.500000 (float)\n"
                             "    \"open\" = true (bool)\n"
                             "    \"who\" = \"boss\" (string)\n"
                             "  [1] \"pit\" \n";
    EXPECT_EQ(text.substr(0, door.size()), door);
    EXPECT_NE(text.find("  [2] \"<unnamed>\" \n"), std::string::npos);

    l3d::TriggerSet odd("odd");
    ASSERT_TRUE(load(odd, record(5, reference_payload("odd_codes"))));
    log.clear();
    odd.dump(0);
    const std::string odd_text = log.raw_text();
    EXPECT_NE(odd_text.find("  shape        : <unknown>\n"), std::string::npos) << odd_text;
    EXPECT_NE(odd_text.find("  enter-action : \n"), std::string::npos) << odd_text;
    EXPECT_NE(odd_text.find("  leave-action : Script\n"), std::string::npos) << odd_text;
}

TEST_F(TriggerSet_, ShortOrMalformedPayloadsFailAndKeepTheSet) {
    const std::vector<u8> good = reference_payload("triggers");
    const u32 count_at = 8 + (u32(good[0]) | u32(good[1]) << 8);
    std::vector<u8> many = good;
    poke32(many, count_at, 4);
    std::vector<u8> huge = good;
    poke32(huge, count_at, 0x40000000);
    const struct {
        const char* name;
        std::vector<u8> bytes;
        std::string error;
    } cases[] = {
        {"version 4", record(4, good),
         "error|l3d::TriggerSet|version mismatch in \"level\": need 5, got 4; package must be rebuilt\n"},
        {"short header", std::vector<u8>(12, 0),
         "error|l3d::TriggerSet|\"level\" is truncated before its record header\n"},
        {"cut in the name table", record(5, std::vector<u8>(good.begin(), good.begin() + 12)),
         "error|l3d::TriggerSet|\"level\": the name table of the set is damaged\n"},
        {"cut before the count", record(5, std::vector<u8>(good.begin(), good.begin() + count_at)),
         "error|l3d::TriggerSet|\"level\" is truncated before its triggers count\n"},
        {"cut in an entry", record(5, std::vector<u8>(good.begin(), good.end() - 1)),
         "error|l3d::TriggerSet|\"level\" states 3 triggers (552 bytes), but only 551 bytes are left\n"},
        {"four entries claimed", record(5, many),
         "error|l3d::TriggerSet|\"level\" states 4 triggers (736 bytes), but only 552 bytes are left\n"},
        {"a billion entries claimed", record(5, huge),
         "error|l3d::TriggerSet|\"level\" states 1073741824 triggers (197568495616 bytes), but only 552 bytes are "
         "left\n"},
        {"nine variables", record(5, reference_payload("nine_vars")),
         "error|l3d::TriggerSet|\"level\": trigger 1 states 9 variables, but an entry holds at most 8\n"},
    };
    for (const auto& c : cases) {
        l3d::TriggerSet set("level");
        ASSERT_TRUE(load(set, record(5, reference_payload("odd_codes"))));
        log.clear();
        EXPECT_FALSE(load(set, c.bytes)) << c.name;
        EXPECT_TRUE(has_line(log, c.error)) << c.name << ": " << first_error(log);
        ASSERT_EQ(set.count(), 1u) << c.name;
        EXPECT_STREQ(set.entry(0).name, "odd") << c.name;

        // A pool keeps no set whose load failed.
        ResourcePoolT<l3d::TriggerSet> pool(l3d::TriggerSet::ClassName);
        InMemStream stream(c.bytes.data(), u32(c.bytes.size()));
        EXPECT_FALSE(pool.create("level", "pkg", stream)) << c.name;
        EXPECT_EQ(pool.count(), 0u) << c.name;
        pool.destroy_all();
    }
}

TEST_F(TriggerSet_, UnloadFreesEntriesAndNames) {
    l3d::TriggerSet set("triggers");
    ASSERT_TRUE(load(set, record(5, reference_payload("triggers"))));
    EXPECT_TRUE(set.unload());
    EXPECT_EQ(set.count(), 0u);
    EXPECT_EQ(set.names().count(), 0u);
}

class MarkerSet_ : public ::testing::Test {
protected:
    test::LogSession log;
};

TEST_F(MarkerSet_, LoadsAndDumpsTheReferenceLayout) {
    l3d::MarkerSet set("markers");
    ASSERT_TRUE(load(set, record(5, reference_payload("markers"))));
    ASSERT_EQ(set.count(), 4u);
    EXPECT_EQ(set.marker(0).id, 0x10u);
    EXPECT_EQ(set.marker(0).group, set.marker(1).group);
    EXPECT_EQ(set.marker(2).group, nullptr);
    EXPECT_STREQ(set.marker(3).group, "");
    ASSERT_EQ(set.marker(2).vars.count(), 2u);
    EXPECT_EQ(set.marker(2).vars[1].as_float(), 0.25f);
    log.clear();
    set.dump(0);
    // rot-HBP: heading, bank, attitude in degrees; a quarter turn about the vertical axis is a heading of 90.
    EXPECT_EQ(log.raw_text(), "markers  \n4 marker(s) :\n"
                              "  Marker \"spawn-1\" [00000010]\n"
                              "    group    = spawns\n"
                              "    pos      = {1.00, 2.00, 3.00}\n"
                              "    extent   = {1.00, 1.00, 1.00}\n"
                              "    rot-HBP  = {0.00, 0.00, 0.00}\n"
                              "    vars (2)\n"
                              "      \"kind\" =   \"boss\" (string)\n"
                              "      \"count\" =   3 (int)\n"
                              "  Marker \"spawn-2\" [00000011]\n"
                              "    group    = spawns\n"
                              "    pos      = {-4.00, 0.00, 8.25}\n"
                              "    extent   = {0.50, 2.00, 0.50}\n"
                              "    rot-HBP  = {90.00, 0.00, 0.00}\n"
                              "    vars (0)\n"
                              "  Marker \"exit\" [FFFFFFFF]\n"
                              "    group    = <none>\n"
                              "    pos      = {100.00, 0.50, -7.00}\n"
                              "    extent   = {0.00, 0.00, 0.00}\n"
                              "    rot-HBP  = {0.00, 0.00, 0.00}\n"
                              "    vars (2)\n"
                              "      \"open\" =   false (bool)\n"
                              "      \"delay\" =   0.250000 (float)\n"
                              "  Marker \"empty-group\" [00000001]\n"
                              "    group    = <none>\n"
                              "    pos      = {0.00, 0.00, 0.00}\n"
                              "    extent   = {0.00, 0.00, 0.00}\n"
                              "    rot-HBP  = {0.00, 0.00, 0.00}\n"
                              "    vars (0)\n");
}

TEST_F(MarkerSet_, ReloadWithFewerMarkersFreesTheRest) {
    l3d::MarkerSet set("markers");
    ASSERT_TRUE(load(set, record(5, reference_payload("markers"))));
    ASSERT_TRUE(load(set, record(5, reference_payload("markers_fewer"))));
    ASSERT_EQ(set.count(), 1u);
    EXPECT_STREQ(set.marker(0).name, "only");
    ASSERT_EQ(set.marker(0).vars.count(), 1u);
    EXPECT_EQ(set.marker(0).vars[0].as_int(), 1);
    EXPECT_TRUE(set.unload());
    EXPECT_EQ(set.count(), 1u) << "unload keeps the markers";
}

TEST_F(MarkerSet_, OnlyTheVariableCountFollowsTheStreamsByteOrder) {
    l3d::MarkerSet set("markers");
    ASSERT_TRUE(load(set, record(5, reference_payload("markers_big_endian_count")), byteOrderBigEndian));
    ASSERT_EQ(set.count(), 1u);
    EXPECT_EQ(set.marker(0).id, 0x10u);
    EXPECT_EQ(set.marker(0).position.z, 3.0f);
    ASSERT_EQ(set.marker(0).vars.count(), 1u);
    EXPECT_EQ(set.marker(0).vars[0].as_int(), 5);
}

TEST_F(MarkerSet_, ShortOrMalformedPayloadsFailAndKeepTheSet) {
    const std::vector<u8> good = reference_payload("markers");
    const u32 count_at = 8 + (u32(good[0]) | u32(good[1]) << 8);
    std::vector<u8> vars = good;
    poke32(vars, count_at + 4 + 52, 1000);
    const struct {
        const char* name;
        std::vector<u8> bytes;
        std::string error;
    } cases[] = {
        {"version 6", record(6, good),
         "error|l3d::MarkerSet|version mismatch in \"level\": need 5, got 6; package must be rebuilt\n"},
        {"cut before the count", record(5, std::vector<u8>(good.begin(), good.begin() + count_at + 2)),
         "error|l3d::MarkerSet|\"level\" is truncated before its markers count\n"},
        {"cut in the last marker", record(5, std::vector<u8>(good.begin(), good.end() - 1)),
         "error|l3d::MarkerSet|\"level\" is truncated in marker 3 of 4\n"},
        {"a thousand variables claimed", record(5, vars),
         "error|l3d::MarkerSet|\"level\": marker 0 states 1000 variables (12000 bytes), but only " +
             std::to_string(good.size() - count_at - 4 - 56) + " bytes are left\n"},
    };
    for (const auto& c : cases) {
        l3d::MarkerSet set("level");
        ASSERT_TRUE(load(set, record(5, reference_payload("markers_fewer"))));
        log.clear();
        EXPECT_FALSE(load(set, c.bytes)) << c.name;
        EXPECT_TRUE(has_line(log, c.error)) << c.name << ": " << first_error(log);
        ASSERT_EQ(set.count(), 1u) << c.name;
        EXPECT_STREQ(set.marker(0).name, "only") << c.name;
    }
}

TEST_F(MarkerSet_, CollectMatchesNamesInMarkerOrder) {
    l3d::MarkerSet set("markers");
    ASSERT_TRUE(load(set, record(5, reference_payload("markers"))));
    Array<l3d::Marker*> found;
    EXPECT_EQ(set.collect("*", &found), 4u);
    ASSERT_EQ(found.count(), 4u);
    EXPECT_STREQ(found[3]->name, "empty-group");
    EXPECT_EQ(set.collect("spawn-*", &found), 2u);
    ASSERT_EQ(found.count(), 6u) << "appended";
    EXPECT_STREQ(found[4]->name, "spawn-1");
    EXPECT_STREQ(found[5]->name, "spawn-2");
    EXPECT_EQ(set.collect("*x*", nullptr), 1u);
    EXPECT_EQ(set.collect("door*", &found), 0u);
    EXPECT_EQ(found.count(), 6u) << "nothing matched, nothing appended";
}

TEST_F(MarkerSet_, FindGivesTheHandleOfALoadedSet) {
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    Logic3D module;
    ASSERT_TRUE(module.initialize(nullptr));
    tp25::Package p;
    p.add("MarkerSet2", "level/markers", 5, reference_payload("markers"));
    p.add("TriggerSet2", "level/triggers", 5, reference_payload("triggers"));
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(p, bytes, error)) << error;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(cache->load_builtin_package(stream, "Sets"));

    const Handle markers = l3d::MarkerSet::find("level/markers");
    ASSERT_FALSE(markers.is_null());
    const auto* set = static_cast<l3d::MarkerSet*>(Handle::get(markers));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count(), 4u);
    const Handle triggers = l3d::TriggerSet::find("level/triggers");
    ASSERT_FALSE(triggers.is_null());
    EXPECT_EQ(static_cast<l3d::TriggerSet*>(Handle::get(triggers))->count(), 3u);
    EXPECT_TRUE(l3d::MarkerSet::find("level/none").is_null());
    EXPECT_TRUE(l3d::MarkerSet::find("level/triggers").is_null()) << "another class's name";

    cache->unload_package("Sets");
    EXPECT_EQ(Handle::get(markers), nullptr) << "the handle goes with the set";
    ASSERT_TRUE(module.uninitialize());
}

TEST(LevelLogicWriter, WritesTheReferenceLayoutOfEachClass) {
    const struct {
        const char* file;
        bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&);
        const char* reference;
    } cases[] = {
        {"triggers.tc", tp25::trigger_set_payload, "triggers"},
        {"markers.tc", tp25::marker_set_payload, "markers"},
        {"graphs.tc", tp25::graph_set_payload, "graphs"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(c.writer(fixture_source(c.file), payload, error)) << c.file << ": " << error;
        EXPECT_EQ(payload, reference_payload(c.reference)) << c.file;
    }
}

TEST(LevelLogicWriter, Tp25packBuildsAPackageTheSetsLoadFrom) {
    test::LogSession log;
    const std::string dir = std::string(TARVOS_LOGIC3D_TEST_DIR) + "/sets/";
    const std::string out = std::string(TARVOS_LOGIC3D_TEMP) + "/sets-" + std::to_string(getpid()) + ".tp25";
    const std::string command = std::string(TARVOS_TP25PACK) + " '" + out + "' TriggerSet2:level/triggers:" + dir +
                                "triggers.tc MarkerSet2:level/markers:" + dir +
                                "markers.tc GraphSet2:level/graphs:" + dir + "graphs.tc";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    Logic3D module;
    ASSERT_TRUE(module.initialize(nullptr));
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(cache->load_builtin_package(stream, "Written"));
    const auto* triggers = static_cast<l3d::TriggerSet*>(Handle::get(l3d::TriggerSet::find("level/triggers")));
    ASSERT_NE(triggers, nullptr);
    EXPECT_EQ(triggers->count(), 3u);
    const auto* markers = static_cast<l3d::MarkerSet*>(Handle::get(l3d::MarkerSet::find("level/markers")));
    ASSERT_NE(markers, nullptr);
    EXPECT_STREQ(markers->marker(1).name, "spawn-2");
    const auto* graphs = static_cast<l3d::GraphSet*>(Handle::get(l3d::GraphSet::find("level/graphs")));
    ASSERT_NE(graphs, nullptr);
    EXPECT_EQ(graphs->count(), 3u);
    EXPECT_TRUE(first_error(log).empty()) << first_error(log);
    cache->unload_package("Written");
    ASSERT_TRUE(module.uninitialize());
}

TEST(LevelLogicWriter, RefusesWhatTheFormatCannotHold) {
    std::string nine = "TriggerSet2 { trigger { name = \"t\"";
    for (int i = 0; i < 9; ++i)
        nine += " var { name = \"v" + std::to_string(i) + "\" int = 1 }";
    nine += " } }";
    const struct {
        const char* text;
        bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&);
        const char* error;
    } cases[] = {
        {nine.c_str(), tp25::trigger_set_payload, "trigger [0]: 9 variables, but a trigger holds at most 8"},
        {"TriggerSet2 { trigger { enter = \"Open\" } }", tp25::trigger_set_payload,
         "trigger [0]: \"enter\" must be an action name (None, GameEvent, GameVarInc, GameVarDec, GameVarSet, "
         "GameVarClear, ActorEvent0, ActorSetTag, ActorClearTag, Script)"},
        {"TriggerSet2 { trigger { shape = \"Cone\" } }", tp25::trigger_set_payload,
         "trigger [0]: \"shape\" must be Sphere or Box"},
        {"TriggerSet2 { trigger { var { int = 1 } } }", tp25::trigger_set_payload,
         "trigger [0]: var [0]: \"name\" is required"},
        {"MarkerSet2 { marker { position = \"1 2\" } }", tp25::marker_set_payload,
         "marker [0]: \"position\" must be a text of 3 numbers"},
        {"MarkerSet2 { marker { id = \"-1\" } }", tp25::marker_set_payload,
         "marker [0]: \"id\" must be a whole number from 0 to 4294967295"},
        {"GraphSet2 { graph { id = 1 } }", tp25::graph_set_payload, "graph [0]: \"name\" is required"},
        {"GraphSet2 { graph { name = \"g\" edge { from = 0 to = 1 points = \"0 0 0\" } } }", tp25::graph_set_payload,
         "graph [0]: edge [0]: \"points\" must hold at least two points of three numbers"},
        {"GraphSet2 { graph { name = \"g\" nodes = 1 edge { from = 0 to = 1 points = \"0 0 0 1 0 0\" } } }",
         tp25::graph_set_payload, "graph [0]: \"nodes\" is 1, but an edge names node 1"},
        {"GraphSet2 { path { } }", tp25::graph_set_payload, "unknown block \"path\" (graph)"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_FALSE(c.writer(std::vector<u8>(c.text, c.text + std::strlen(c.text)), payload, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

} // namespace
