// Spawn points on the headless world harness with the class "Probe" of ProbeClass.h: the "SpawnPointSet2"
// writer and loader against payloads spawn_ref.py lays out from the format's rules, the spawners fired by the
// world step as the focus point moves, and the set's dump against the reference's lines.
#include "ProbeClass.h"
#include "WorldRefSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "tools/level_logic_writer.h"

#include <cstdio>
#include <map>
#include <sstream>

using namespace game3d;
using world_test::ProbeClass;

namespace {

using Lines = std::vector<std::string>;

// A section of spawn_ref.py's output.
std::string spawn_ref(const std::string& section) {
    static const std::map<std::string, std::string> sections = world_test::script_sections(TARVOS_SPAWN_REF_SCRIPT);
    const auto it = sections.find(section);
    EXPECT_NE(it, sections.end()) << section;
    return it != sections.end() ? it->second : std::string();
}

std::vector<u8> from_hex(const std::string& hex) {
    std::vector<u8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(u8(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The section's lines.
Lines ref_lines(const std::string& section) {
    Lines out;
    std::istringstream in(spawn_ref(section));
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// A whole record: the 20-byte header of the version, then the payload.
std::vector<u8> with_header(const std::vector<u8>& payload, u8 version) {
    std::vector<u8> bytes(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
    header.version = version;
    header.payload_size = u32(payload.size());
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

class SpawnPoints : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probe);
        SpawnPoint::set_focus_point(Vector3(0, 0, 0));
        log.clear();
    }
    void TearDown() override {
        SpawnPoint::remove_all();
        Actor::unregister_class(&probe);
        WorldHarness::TearDown();
    }

    bool load_set(const std::string& name, const std::vector<u8>& payload, u8 version = SpawnPoint::Set::Version) {
        tp25::Package package;
        package.add(SpawnPoint::Set::ClassName, name, version, payload);
        return load_package("spawn-" + name, package);
    }
    static SpawnPoint::Set* find_set(const char* name) {
        static const ShortName key(SpawnPoint::Set::ClassName);
        return static_cast<SpawnPoint::Set*>(ResourceCache::Instance()->find_by_id(key, StringUtil::hash(name)));
    }
    u32 creations() const {
        u32 n = 0;
        for (const std::string& c : probe.calls)
            n += c.rfind("create ", 0) == 0;
        return n;
    }
    Actor* last_actor() const {
        Array<Actor*>& live = ActorList::live();
        return live.count() ? live[live.count() - 1] : nullptr;
    }

    ProbeClass probe;
};

TEST_F(SpawnPoints, TheWriterLaysOutTheWorkedExampleAsTheReferenceDoes) {
    const std::string source = R"(SpawnPointSet2 { spawner { id = 1 name = "coin" vis_distance_sq = 900
        class = "Probe" subclass = "plain" number { name = "gold" value = 25 } } })";
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::spawn_point_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
    const Lines worked = ref_lines("worked");
    ASSERT_EQ(worked.size(), 2u);
    EXPECT_EQ(worked[1], "100") << "the record's size";
    const std::vector<u8> expected = from_hex(worked[0]);
    EXPECT_EQ(payload, expected);
    // The record is what follows the name table (8 bytes and the names) and the record count.
    const u32 table = 8 + payload[0];
    EXPECT_EQ(payload.size() - table - 4, 100u);
    EXPECT_EQ(tp25::class_version(SpawnPoint::Set::ClassName), 8);

    ASSERT_TRUE(load_set("worked", payload));
    SpawnPoint::Set* set = find_set("worked");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count(), 1u);
    const SpawnPoint::Desc& d = set->record(0);
    EXPECT_STREQ(d.name, "coin");
    EXPECT_EQ(d.vis_distance_sq, 900.0f);
    ASSERT_EQ(d.numbers.count, 1u);
    EXPECT_EQ(d.numbers.data[0].name_hash, StringUtil::hash("gold"));
    EXPECT_STREQ(d.numbers.data[0].name, "gold");
    EXPECT_EQ(d.numbers.data[0].number(), 25.0f);
    EXPECT_EQ(d.label, nullptr) << "an absent string";
}

TEST_F(SpawnPoints, VersionsOtherThan8AndShortPayloadsAreRefusedAndThePoolKeepsNothing) {
    const std::vector<u8> worked = from_hex(ref_lines("worked")[0]);
    load_set("old", worked, 7);
    EXPECT_EQ(lines("error", "game3d::SpawnPoint::Set"),
              (Lines{"version mismatch in \"old\": need 8, got 7; package must be rebuilt\n"}));
    EXPECT_EQ(find_set("old"), nullptr);
    log.clear();
    SpawnPoint::add_set("old");
    EXPECT_EQ(lines("error", "game3d.SpawnPoint"),
              (Lines{"SpawnPointSet named \"old\" not found, spawn-points not added\n"}));
    EXPECT_EQ(SpawnPoint::count(), 0u);

    for (const std::string& line : ref_lines("short")) {
        const std::string what = line.substr(0, line.find(' '));
        SCOPED_TRACE(what);
        const std::vector<u8> bytes = with_header(from_hex(line.substr(line.find(' ') + 1)), 8);
        log.clear();
        SpawnPoint::Set set("short");
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_FALSE(static_cast<Resource&>(set).load(stream));
        EXPECT_EQ(set.count(), 0u);
        EXPECT_FALSE(lines("error", "game3d::SpawnPoint::Set").empty());
    }
    // Through the pool: the set whose load failed is not kept.
    const std::string cut = ref_lines("short")[3];
    load_set("cut", from_hex(cut.substr(cut.find(' ') + 1)));
    EXPECT_EQ(find_set("cut"), nullptr);
}

TEST_F(SpawnPoints, SpawnersFireOnceStrictlyInsideTheirDistanceAndPeriodicOnesNever) {
    ASSERT_EQ(lua("function on_spawn(id, uid) spawned_uid = uid end return 1"), "1");
    ASSERT_TRUE(load_set("spawns", from_hex(spawn_ref("scenario"))));
    SpawnPoint::add_set("spawns");
    ASSERT_EQ(SpawnPoint::count(), 5u);
    EXPECT_TRUE(lines("error", "game3d.SpawnPoint").empty());
    // Periods clamped to 0..1000 s.
    EXPECT_EQ(SpawnPoint::get(1)->period(), 0.0f);
    EXPECT_EQ(SpawnPoint::get(2)->period(), 0.0005f);
    EXPECT_EQ(SpawnPoint::get(3)->period(), 1000.0f);
    EXPECT_EQ(SpawnPoint::get(3)->priority_offset(), -1) << "truncated toward zero";
    EXPECT_EQ(SpawnPoint::get(0)->name_hash(), StringUtil::hash("edge"));
    EXPECT_EQ(SpawnPoint::get(5), nullptr);
    EXPECT_EQ(lines("warning", "game3d.SpawnPoint"), (Lines{"invalid spawn-point index (5/5) returning null-ptr\n"}));
    log.clear();

    // The focus point at the origin: exactly on "edge"'s boundary (10 units, squared 100), inside "periodic"'s.
    step(3);
    EXPECT_EQ(creations(), 0u);
    EXPECT_TRUE(SpawnPoint::get(0)->enabled());
    SpawnPoint::set_focus_point(Vector3(1, 0, 0));
    step();
    ASSERT_EQ(creations(), 1u);
    Actor* actor = last_actor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->spawn_point(), 0);
    EXPECT_STREQ(actor->label().text(), "edge-label");
    EXPECT_TRUE(actor->hidden());
    EXPECT_EQ(static_cast<world_test::BoxProbe*>(actor)->calls.back(), "on_spawned guard");
    EXPECT_EQ(SharedData::actors().number_var(actor->uid(), "gold"), 25.0f);
    EXPECT_TRUE(SharedData::actors().boolean_var(actor->uid(), "armed"));
    EXPECT_FALSE(SpawnPoint::get(0)->enabled());
    step(3);
    EXPECT_EQ(creations(), 1u) << "disarmed";
    EXPECT_EQ(lua("return spawned_uid"), std::to_string(actor->uid())) << "the start-up script's argument";
    SpawnPoint::set_enabled(SpawnPoint::get(0), true);
    step();
    EXPECT_EQ(creations(), 2u) << "re-armed";

    // "many": 20 number variables, the first 16 reach the actor; the 40-character string arrives as 27.
    log.clear();
    SpawnPoint::set_focus_point(Vector3(1000, 0, 1));
    step();
    ASSERT_EQ(creations(), 3u);
    actor = last_actor();
    EXPECT_EQ(lines("warning", "game3d.SpawnPoint"),
              (Lines{"spawner \"many\" number-var count exceeds maximum (20 > 16), some variables ignored\n"}));
    EXPECT_EQ(SharedData::actors().number_var(actor->uid(), "n15"), 15.0f);
    EXPECT_FALSE(SharedData::actors().has_number_var(actor->uid(), "n16"));
    EXPECT_TRUE(SpawnPoint::has_number_var(SpawnPoint::get(4), "n19"));
    EXPECT_EQ(SpawnPoint::number_var(SpawnPoint::get(4), "n19"), 19.0f);
    EXPECT_EQ(SpawnPoint::number_var(SpawnPoint::get(4), "n20"), 0.0f);
    EXPECT_STREQ(SharedData::actors().string_var(actor->uid(), "long"), "abcdefghijklmnopqrstuvwxyz0");
    EXPECT_STREQ(SharedData::actors().string_var(actor->uid(), "none"), "");

    // Periodic spawners never fire, however close the focus point comes.
    for (const Vector3& at : {Vector3(0, 0, 0), Vector3(500, 0, 0)}) {
        SpawnPoint::set_focus_point(at);
        step(2);
    }
    EXPECT_EQ(creations(), 3u);
    EXPECT_TRUE(SpawnPoint::get(1)->enabled());
    EXPECT_TRUE(SpawnPoint::get(2)->enabled());

    // Numbering restarts after remove_all.
    SpawnPoint::remove_all();
    EXPECT_EQ(SpawnPoint::count(), 0u);
    SpawnPoint::add_set("spawns");
    EXPECT_EQ(SpawnPoint::count(), 5u);
    EXPECT_EQ(SpawnPoint::get(0)->index(), 0u);
    EXPECT_STREQ(SpawnPoint::get(0)->name(), "edge");
}

TEST_F(SpawnPoints, APlacementMovesTheSpawnPointsAndASetWithoutRecordsAddsNothing) {
    ASSERT_TRUE(load_set("spawns", from_hex(spawn_ref("scenario"))));
    Matrix4 placement;
    placement.set_column(3, Vector3(0, 5, 0));
    SpawnPoint::add_set("spawns", placement);
    ASSERT_EQ(SpawnPoint::count(), 5u);
    EXPECT_EQ(SpawnPoint::get(0)->position(), Vector3(10, 5, 0));
    EXPECT_EQ(SpawnPoint::get(0)->vis_distance_sq(), 100.0f);
    std::vector<u8> empty;
    std::string error;
    const std::string source = "SpawnPointSet2 { }";
    ASSERT_TRUE(tp25::spawn_point_set_payload(std::vector<u8>(source.begin(), source.end()), empty, error));
    ASSERT_TRUE(load_set("empty", empty));
    log.clear();
    SpawnPoint::add_set("empty");
    EXPECT_EQ(SpawnPoint::count(), 5u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SpawnPoints, TheDumpPrintsEveryRecordByTheDocumentedLines) {
    ASSERT_TRUE(load_set("spawns", from_hex(spawn_ref("scenario"))));
    SpawnPoint::Set* set = find_set("spawns");
    ASSERT_NE(set, nullptr);
    log.clear();
    set->dump(0);
    EXPECT_EQ(log.raw_text(), spawn_ref("dump"));
}

} // namespace
