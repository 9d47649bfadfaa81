// The level's audio scenes and the buffer sets: loading records laid out by a Python struct writer from
// the formats' rules, the refusals, the dumps, and our .tc writers' bytes against the same script's.
#include "Core/io/io_MemStream.h"
#include "Engine/Sound3D/a_AudioBufferSet.h"
#include "Engine/Sound3D/a_AudioScene.h"
#include "TestSupport.h"
#include "tools/audio_scene_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The reference script's payload of a case, written once per test program.
std::vector<u8> reference_payload(const std::string& name) {
    static const std::string dir = [] {
        const std::string folder = std::string(TARVOS_SOUND_TEMP) + "/scene-ref-" + std::to_string(getpid());
        const std::string command =
            "/usr/bin/python3 '" + std::string(TARVOS_SOUND_TEST_SCRIPTS) + "/audio_scene_ref.py' '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return folder;
    }();
    std::ifstream in(dir + "/" + name + ".payload", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<u8> record(u8 version, const std::vector<u8>& payload) {
    std::vector<u8> bytes(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
    header.version = version;
    header.payload_size = u32(payload.size());
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

template <class T> bool load(T& resource, const std::vector<u8>& bytes, u32 order = byteOrderLittleEndian) {
    InMemStream stream(bytes.data(), u32(bytes.size()));
    stream._byte_order = order;
    return resource.load(stream);
}

std::vector<u8> bytes_of(const char* text) {
    return std::vector<u8>(text, text + std::strlen(text));
}

bool has_line(test::LogSession& log, const std::string& line) {
    for (const std::string& l : log.lines())
        if (l == line)
            return true;
    return false;
}

std::string text_or_empty(const char* text) {
    return text ? text : "";
}

class AudioScene_ : public ::testing::Test {
protected:
    test::LogSession log;
};

TEST_F(AudioScene_, LoadsTheRecordsOfTheReferenceLayout) {
    AudioScene scene("level");
    ASSERT_TRUE(load(scene, record(2, reference_payload("level"))));
    ASSERT_EQ(scene.ambient_count(), 3u);
    ASSERT_EQ(scene.music_count(), 2u);
    const AudioScene::Ambient& box = scene.ambient(1);
    EXPECT_STREQ(box.name, "amb--water");
    EXPECT_EQ(box.volume_type, 2u);
    EXPECT_EQ(box.axis, 2u);
    EXPECT_EQ(box.position.x, -4.5f);
    EXPECT_EQ(box.position.z, 8.0f);
    EXPECT_EQ(box.size.y, 5.0f);
    EXPECT_STREQ(scene.ambient(0).name, "amb--wind");
    EXPECT_EQ(scene.ambient(0).name, scene.ambient(2).name) << "one name, one text";
    const AudioScene::Music& music = scene.music(0);
    EXPECT_STREQ(music.name, "music/theme.ogg");
    EXPECT_EQ(music.volume_type, 2u);
    EXPECT_EQ(music.position.y, 1.0f);
    EXPECT_EQ(music.rotation.z, 0.70710677f);
    EXPECT_EQ(music.rotation.w, 0.70710677f);
    EXPECT_EQ(music.extents.x, 50.0f);
    EXPECT_EQ(music.extents.z, 4.0f);
    EXPECT_EQ(scene.music(1).axis, 4u);
}

TEST_F(AudioScene_, EmptySceneLoadsAndDumpsBothCounts) {
    AudioScene scene("empty");
    ASSERT_TRUE(load(scene, record(2, reference_payload("empty_scene"))));
    EXPECT_EQ(scene.ambient_count(), 0u);
    EXPECT_EQ(scene.music_count(), 0u);
    log.clear();
    scene.dump(0);
    EXPECT_EQ(log.raw_text(), "  [AudioScene] \"empty\":\n    0 ambient-sounds:\n    0 music streams:\n");
}

TEST_F(AudioScene_, BadNameIndexGivesNullNameAndDumpsEveryRecord) {
    AudioScene scene("bad");
    ASSERT_TRUE(load(scene, record(2, reference_payload("bad_index_scene"))));
    EXPECT_EQ(scene.ambient(0).name, nullptr);
    EXPECT_EQ(scene.music(0).name, nullptr);
    log.clear();
    scene.dump(0);
    EXPECT_EQ(log.raw_text(), "  [AudioScene] \"bad\":\n    1 ambient-sounds:\n    [000] (null)\n"
                              "    1 music streams:\n    [000] (null)\n");
}

TEST_F(AudioScene_, OtherVersionsAreRefusedBeforeTheNameTable) {
    for (u8 version : {1, 3}) {
        // A name table that would be refused as damaged: reaching it would log a second error.
        const std::vector<u8> bytes = record(version, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0});
        AudioScene scene("old");
        log.clear();
        EXPECT_FALSE(load(scene, bytes)) << int(version);
        ASSERT_EQ(log.lines().size(), 1u) << int(version);
        EXPECT_EQ(log.lines()[0], "error|AudioScene|version mismatch in \"old\": need 2, got " +
                                      std::to_string(version) + "; package must be rebuilt\n");
    }
}

TEST_F(AudioScene_, TruncatedOrOvercountedDataFailsAndKeepsTheScene) {
    const std::vector<u8> level = reference_payload("level");
    // The music count claims more records than the bytes hold; the ambient count likewise.
    std::vector<u8> overcount = level;
    const u32 music_count_at = u32(level.size()) - 4 - 2 * AudioScene::MusicRecordBytes;
    overcount[music_count_at] = 3;
    const struct {
        const char* name;
        std::vector<u8> payload;
        const char* error;
    } cases[] = {
        {"cut in a music record", std::vector<u8>(level.begin(), level.end() - 1),
         "error|AudioScene|\"level\" states 2 music streams (104 bytes), but only 103 bytes are left\n"},
        {"cut before the music count", std::vector<u8>(level.begin(), level.begin() + music_count_at),
         "error|AudioScene|\"level\" is truncated before its music streams count\n"},
        {"three music records claimed", overcount,
         "error|AudioScene|\"level\" states 3 music streams (156 bytes), but only 104 bytes are left\n"},
        {"a million ambients claimed",
         [&] {
             std::vector<u8> p = reference_payload("empty_scene");
             p[8] = 0x40, p[9] = 0x42, p[10] = 0x0F;
             return p;
         }(),
         "error|AudioScene|\"level\" states 1000000 ambient-sounds (36000000 bytes), but only 4 bytes are left\n"},
    };
    for (const auto& c : cases) {
        AudioScene scene("level");
        ASSERT_TRUE(load(scene, record(2, level)));
        log.clear();
        EXPECT_FALSE(load(scene, record(2, c.payload))) << c.name;
        EXPECT_TRUE(has_line(log, c.error)) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_EQ(scene.ambient_count(), 3u) << c.name;
        EXPECT_STREQ(scene.music(0).name, "music/theme.ogg") << c.name;
    }
}

TEST_F(AudioScene_, UnloadFreesTheRecords) {
    AudioScene scene("level");
    ASSERT_TRUE(load(scene, record(2, reference_payload("level"))));
    EXPECT_TRUE(scene.unload());
    EXPECT_EQ(scene.ambient_count(), 0u);
    EXPECT_EQ(scene.music_count(), 0u);
    EXPECT_EQ(scene.names().count(), 3u) << "the name table stays until destruction";
}

class AudioBufferSet_ : public ::testing::Test {
protected:
    static void expect_reference_sets(const AudioBufferSet& set) {
        ASSERT_EQ(set.entry_count(), 3u);
        const struct {
            const char* name;
            u32 id;
            std::vector<std::string> buffers;
        } expected[] = {
            {"steps", 0x00C0FFEE, {"step-1", "step-2", "step-3"}},
            {"quiet", 7, {}},
            {"steps", 0xFFFFFFFF, {"step-2"}},
        };
        for (u32 i = 0; i < 3; ++i) {
            const AudioBufferSet::Entry& e = set.entry(i);
            EXPECT_STREQ(e.name, expected[i].name) << i;
            EXPECT_EQ(e.id, expected[i].id) << i;
            ASSERT_EQ(e.buffers.count(), expected[i].buffers.size()) << i;
            for (u32 b = 0; b < e.buffers.count(); ++b)
                EXPECT_EQ(text_or_empty(e.buffers[b]), expected[i].buffers[b]) << i << " " << b;
        }
    }

    test::LogSession log;
};

TEST_F(AudioBufferSet_, LoadsLittleAndBigEndianStreamsAlike) {
    AudioBufferSet little("sets");
    ASSERT_TRUE(load(little, record(1, reference_payload("sets"))));
    expect_reference_sets(little);
    AudioBufferSet big("sets");
    ASSERT_TRUE(load(big, record(1, reference_payload("sets_big_endian")), byteOrderBigEndian));
    expect_reference_sets(big);
    EXPECT_FALSE(little.handle().is_null());
    EXPECT_EQ(Handle::get(little.handle()), static_cast<void*>(&little));
}

TEST_F(AudioBufferSet_, DumpsEveryEntryAndItsBuffers) {
    AudioBufferSet set("sets");
    ASSERT_TRUE(load(set, record(1, reference_payload("sets"))));
    log.clear();
    set.dump(0);
    EXPECT_EQ(log.raw_text(), "sets:\n"
                              "  audio (3) :\n"
                              "  [0] \"steps\" (0x00C0FFEE) \n"
                              "    \"step-1\"\n"
                              "    \"step-2\"\n"
                              "    \"step-3\"\n"
                              "  [1] \"quiet\" (0x00000007) \n"
                              "  [2] \"steps\" (0xFFFFFFFF) \n"
                              "    \"step-2\"\n");
}

TEST_F(AudioBufferSet_, EmptySetAndBadIndexes) {
    AudioBufferSet empty("none");
    ASSERT_TRUE(load(empty, record(1, reference_payload("empty_set"))));
    EXPECT_EQ(empty.entry_count(), 0u);
    log.clear();
    empty.dump(0);
    EXPECT_EQ(log.raw_text(), "none:\n  audio (0) :\n");

    AudioBufferSet bad("bad");
    ASSERT_TRUE(load(bad, record(1, reference_payload("bad_index_set"))));
    ASSERT_EQ(bad.entry_count(), 1u);
    EXPECT_EQ(bad.entry(0).name, nullptr);
    ASSERT_EQ(bad.entry(0).buffers.count(), 2u);
    EXPECT_STREQ(bad.entry(0).buffers[0], "a");
    EXPECT_EQ(bad.entry(0).buffers[1], nullptr);
}

TEST_F(AudioBufferSet_, OtherVersionsAndDamagedDataAreRefused) {
    for (u8 version : {0, 2}) {
        AudioBufferSet set("old");
        log.clear();
        EXPECT_FALSE(load(set, record(version, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}))) << int(version);
        ASSERT_EQ(log.lines().size(), 1u) << int(version);
        EXPECT_EQ(log.lines()[0], "error|AudioBufferSet|version mismatch in \"old\": need 1, got " +
                                      std::to_string(version) + "; package must be rebuilt\n");
    }
    const std::vector<u8> sets = reference_payload("sets");
    std::vector<u8> many_buffers = sets;
    // The first entry's buffer count (after the name table, N, name index and id) claims 2^20 names.
    const u32 names_bytes = 8 + u32(sets[0]);
    many_buffers[names_bytes + 4 + 8 + 2] = 0x10;
    const struct {
        const char* name;
        std::vector<u8> payload;
        const char* error;
    } cases[] = {
        {"cut in the last entry", std::vector<u8>(sets.begin(), sets.end() - 2),
         "error|AudioBufferSet|\"sets\" states 1 buffer names (4 bytes), but only 2 bytes are left\n"},
        {"cut in an entry's header", std::vector<u8>(sets.begin(), sets.end() - 10),
         "error|AudioBufferSet|\"sets\" is truncated in entry [2]\n"},
        {"a million buffer names", many_buffers,
         "error|AudioBufferSet|\"sets\" states 1048579 buffer names (4194316 bytes), but only 40 bytes are left\n"},
    };
    for (const auto& c : cases) {
        AudioBufferSet set("sets");
        ASSERT_TRUE(load(set, record(1, sets)));
        log.clear();
        EXPECT_FALSE(load(set, record(1, c.payload))) << c.name;
        EXPECT_TRUE(has_line(log, c.error)) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        expect_reference_sets(set);
    }
}

// The .tc descriptions the reference script lays out by hand.
TEST(AudioSceneWriter, BytesEqualTheReferenceLayout) {
    const char* scene = R"(AudioScene {
        ambient { buffer = "amb--wind" type = "Sphere" position = "1 2 3" size = "10 0 0" }
        music { file = "music/theme.ogg" type = "Box" axis = 0 position = "0 1 0" rotation = "0 0 0.70710677 0.70710677"
                extents = "50 3 4" }
        ambient { buffer = "amb--water" type = "Box" axis = 2 position = "-4.5 0 8" size = "10 5 2" }
        ambient { buffer = "amb--wind" }
        music { file = "music/theme.ogg" type = "None" axis = 4 }
    })";
    const char* sets = R"(AudioBufferSet {
        entry { name = "steps" id = "0x00C0FFEE" buffer = "step-1" buffer = "step-2" buffer = "step-3" }
        entry { name = "quiet" id = "7" }
        entry { name = "steps" id = "0xFFFFFFFF" buffer = "step-2" }
    })";
    const char* empty = "AudioBufferSet {\n}\n";
    const struct {
        const char* text;
        bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&);
        const char* reference;
    } cases[] = {
        {scene, tp25::audio_scene_payload, "level"},
        {"AudioScene {\n}\n", tp25::audio_scene_payload, "empty_scene"},
        {sets, tp25::audio_buffer_set_payload, "sets"},
        {empty, tp25::audio_buffer_set_payload, "empty_set"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(c.writer(bytes_of(c.text), payload, error)) << c.reference << ": " << error;
        EXPECT_EQ(payload, reference_payload(c.reference)) << c.reference;
    }
}

TEST(AudioSceneWriter, RefusesWhatTheFormatCannotHold) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"AudioScene { ambient { buffer = \"a\" type = \"Level\" } }",
         "ambient [0]: \"type\" must be one of Sphere, Box"},
        {"AudioScene { music { file = \"m.ogg\" type = \"Cube\" } }",
         "music [0]: \"type\" must be one of None, Sphere, Box"},
        {"AudioScene { music { file = \"../m.ogg\" } }",
         "music [0]: the music file \"../m.ogg\" must be a relative path that stays inside its folder"},
        {"AudioScene { music { file = \"/m.ogg\" } }",
         "music [0]: the music file \"/m.ogg\" must be a relative path that stays inside its folder"},
        {"AudioScene { ambient { buffer = \"a\" position = \"1 2\" } }",
         "ambient [0]: \"position\" must be a text of 3 numbers"},
        {"AudioScene { ambient { buffer = \"a\" axis = 5 } }",
         "ambient [0]: \"axis\" must be a whole number from 0 to 4"},
        {"AudioScene { ambient { type = \"Box\" } }", "ambient [0]: \"buffer\" must be a text"},
        {"AudioScene { zone { } }", "unknown block \"zone\" (ambient, music)"},
        {"Scene { }", "no \"AudioScene\" block"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_FALSE(tp25::audio_scene_payload(bytes_of(c.text), payload, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::vector<u8> payload;
    std::string error;
    EXPECT_FALSE(tp25::audio_buffer_set_payload(bytes_of("AudioBufferSet { entry { name = \"a\" id = \"-1\" } }"),
                                                payload, error));
    EXPECT_EQ(error, "entry [0]: \"id\" must be a whole number from 0 to 4294967295 in quotes");
}

} // namespace
