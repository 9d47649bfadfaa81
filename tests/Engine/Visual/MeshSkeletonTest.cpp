#include "Engine/Visual/MeshSkeleton.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_TriMesh.h"
#include "tools/mesh_converter.h"
#include "tools/package_builder.h"
#include "tools/skeleton_writer.h"

#include "VisualTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <rapidjson/document.h>

namespace skeleton_test {

using Bytes = std::vector<u8>;
using Source = tp25::SkeletonSource;

constexpr f32 Tolerance = 1e-4f;

// A payload behind a record header of the version.
Bytes record(const Bytes& payload, u8 version = MeshSkeleton::Version) {
    Bytes out(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + payload.size());
    header.version = version;
    header.payload_size = u32(payload.size());
    header.encode(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool load(MeshSkeleton::Data& data, const Source& source, u8 version = MeshSkeleton::Version) {
    Bytes payload;
    tp25::skeleton_payload(source, payload);
    const Bytes bytes = record(payload, version);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return data.load(stream);
}

std::array<f32, 16> rows(const Matrix4& m) {
    std::array<f32, 16> out;
    std::copy(m.m, m.m + 16, out.begin());
    return out;
}

Matrix4 matrix(const rapidjson::Value& v) {
    Matrix4 m;
    for (u32 i = 0; i < 16; ++i)
        m.m[i] = v[i].GetFloat();
    return m;
}

void expect_near(const Matrix4& actual, const Matrix4& expected, const std::string& what) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], Tolerance) << what << " element " << i;
}

// A chain of three bones along z (root at 0, 0, 1; each child 2 further), the middle one turned about y.
Source chain() {
    Source s;
    s.names = {"root", "mid", "tip", "", "top"};
    for (u32 i = 0; i < 3; ++i) {
        Source::Bone b;
        b.name = i;
        b.label = 3;
        b.parent = i32(i) - 1;
        b.length = i < 2 ? 2.0f : 0.0f;
        Matrix4 bind = visual_test::translation(0, 0, i == 0 ? 1.0f : 2.0f);
        if (i == 1)
            Matrix4::multiply(&bind, bind, visual_test::rotation_y(0.5f));
        b.bind = rows(bind);
        s.bones.push_back(b);
    }
    s.aliases = {{4, 0}};
    s.locators = {{4, 2, {0, 0, 1}, {0, 0, 0}}};
    return s;
}

// ---- converted models against the glTF reference ----

class ConvertedSkeleton : public ::testing::Test {
protected:
    static const rapidjson::Document& expected() {
        static rapidjson::Document doc = [] {
            const std::string command = std::string("/usr/bin/python3 '") + TARVOS_SKELETON_FIXTURE_SCRIPT + "' '" +
                                        TARVOS_SKELETON_FIXTURE_DIR + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            std::ifstream in(std::string(TARVOS_SKELETON_FIXTURE_DIR) + "/expected.json");
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            rapidjson::Document d;
            d.Parse(text.c_str());
            return d;
        }();
        return doc;
    }
    bool convert(const char* model) {
        expected();
        Bytes payload;
        std::string error;
        const std::string path = std::string(TARVOS_SKELETON_FIXTURE_DIR) + "/" + model + ".gltf";
        if (!tp25::convert_skeleton(path, payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const Bytes bytes = record(payload);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return data.load(stream) && stream.remaining() == 0 && skeleton.construct(&data);
    }

    MeshSkeleton::Data data{"skeleton"};
    MeshSkeleton skeleton;
};

TEST_F(ConvertedSkeleton, BindAndPosedTransformsMatchTheGltfReference) {
    for (const char* model : {"chain", "hand"}) {
        SCOPED_TRACE(model);
        ASSERT_TRUE(convert(model));
        const rapidjson::Value& x = expected()[model];
        const auto& order = x["order"].GetArray();
        ASSERT_EQ(skeleton.part_count(), order.Size());
        std::vector<Matrix4> pose(order.Size());
        for (u32 b = 0; b < order.Size(); ++b) {
            const std::string name = order[b].GetString();
            const rapidjson::Value& bone = x["bones"][name.c_str()];
            EXPECT_STREQ(skeleton.part_name(b), name.c_str());
            const std::string parent = bone["parent"].GetString();
            EXPECT_EQ(skeleton.part_parent(b), parent.empty() ? -1 : skeleton.find_part(parent.c_str())) << name;
            EXPECT_LT(skeleton.part_parent(b), i32(b)) << name;
            EXPECT_NEAR(data.bones[b].length, bone["length"].GetFloat(), Tolerance) << name;
            expect_near(data.bone_inv_bind[b], matrix(bone["inv_bind"]), name + " inverse bind");
            Matrix4 full;
            skeleton.full_part_xform(b, &full);
            expect_near(full, matrix(bone["bind_full"]), name + " bind pose");
            pose[b] = matrix(bone["pose_local"]);
        }
        std::vector<Matrix4> skin(order.Size());
        EXPECT_TRUE(skeleton.skin_xforms(skin.data(), u32(skin.size())));
        for (u32 b = 0; b < skin.size(); ++b)
            expect_near(skin[b], Matrix4(), std::string(skeleton.part_name(b)) + " bind skin");

        skeleton.set_part_local_xforms(pose.data(), u32(pose.size()));
        EXPECT_FALSE(skeleton.is_pose_current());
        EXPECT_TRUE(skeleton.skin_xforms(skin.data(), u32(skin.size())));
        EXPECT_TRUE(skeleton.is_pose_current());
        for (u32 b = 0; b < order.Size(); ++b) {
            const std::string name = order[b].GetString();
            const rapidjson::Value& bone = x["bones"][name.c_str()];
            Matrix4 full;
            skeleton.full_part_xform(b, &full);
            expect_near(full, matrix(bone["pose_full"]), name + " posed");
            expect_near(skin[b], matrix(bone["pose_skin"]), name + " posed skin");
        }
    }
}

TEST_F(ConvertedSkeleton, DescriptionGivesLabelsMirrorsAliasesAndLocators) {
    ASSERT_TRUE(convert("hand"));
    const i32 index1 = skeleton.find_part("index1"), thumb1 = skeleton.find_part("thumb1");
    ASSERT_GE(index1, 0);
    ASSERT_GE(thumb1, 0);
    EXPECT_STREQ(skeleton.part_label(u32(skeleton.find_part("wrist"))), "Wrist");
    EXPECT_STREQ(skeleton.part_label(u32(skeleton.find_part("palm"))), "");
    EXPECT_EQ(skeleton.part_mirror(u32(thumb1)), index1);
    EXPECT_EQ(skeleton.part_mirror(u32(index1)), thumb1);
    EXPECT_EQ(skeleton.part_mirror(u32(skeleton.find_part("palm"))), -1);
    // An alias resolves to its bone; a bone of the same name as an alias wins.
    EXPECT_EQ(skeleton.find_part("pointer"), index1);
    EXPECT_STREQ(skeleton.part_name(u32(skeleton.find_part("palm"))), "palm");
    const i32 ring = data.find_locator("ring"), floor = data.find_locator("floor");
    ASSERT_GE(ring, 0);
    ASSERT_GE(floor, 0);
    EXPECT_EQ(data.locators[u32(ring)].bone, skeleton.find_part("index2"));
    EXPECT_EQ(data.locators[u32(floor)].bone, MeshSkeleton::NoBone);
    EXPECT_EQ(data.find_locator("pointer"), -1);
    EXPECT_EQ(data.find_locator(""), -1);
}

// The dump of the hand: the checked-in text was written from the fixture's description by the dump's rules.
TEST_F(ConvertedSkeleton, DumpOfTheHandEqualsTheExpectedText) {
    ASSERT_TRUE(convert("hand"));
    std::ifstream in(std::string(TARVOS_SKELETON_TEST_DIR) + "/skeletons/hand.dump");
    const std::string want((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(want.empty());
    test::LogSession log;
    data.dump(0);
    EXPECT_EQ(log.raw_text(), want);
}

// The mesh converter writes the joints of a skin listed out of order as the bone indices of the skeleton
// made of that skin: the hand's triangle k, on skin joint k, names the bone of that joint.
TEST_F(ConvertedSkeleton, SkinnedMeshBonesAreTheSkeletonsBones) {
    expected();
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    ASSERT_TRUE(VideoSystem::Instance()->initialize(nullptr));
    Bytes vmgr, vmsh;
    std::string error;
    ASSERT_TRUE(tp25::convert_mesh(std::string(TARVOS_SKELETON_FIXTURE_DIR) + "/hand.gltf", vmgr, vmsh, error))
        << error;
    {
        VisualTriMesh mesh;
        InMemStream stream(vmsh.data(), u32(vmsh.size()));
        ASSERT_TRUE(mesh.load(stream));
        ASSERT_EQ(mesh.element_count(), 1u);
        const VisualTriMesh::Element& e = mesh.element(0);
        std::vector<u32> want;
        for (const auto& b : expected()["hand"]["mesh_palette"].GetArray())
            want.push_back(b.GetUint());
        EXPECT_EQ(std::vector<u32>(e.bone_index.begin(), e.bone_index.end()), want);
    }
    VideoSystem::Instance()->uninitialize();
    ResourceCache::Instance()->uninitialize();
}

// tp25pack as users run it: the hand packed from its model and description, constructed by name.
TEST_F(ConvertedSkeleton, PackedByThePackageToolAndConstructedByName) {
    expected();
    char folder[] = "/tmp/skeleton-pack-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string package = std::string(folder) + "/hand.tp25";
    const std::string command = std::string("'") + TARVOS_TP25PACK + "' '" + package +
                                "' 'MeshSkeleton:skel/hand:" + TARVOS_SKELETON_FIXTURE_DIR + "/hand.gltf'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(package, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(folder);
    MeshSkeleton::register_pool();
    ASSERT_TRUE(MeshSkeleton::is_pool_registered());
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "hand"));
    MeshSkeleton hand;
    EXPECT_TRUE(hand.construct("skel/hand"));
    EXPECT_EQ(hand.part_count(), expected()["hand"]["order"].Size());
    EXPECT_EQ(hand.find_part("pointer"), hand.find_part("index1"));
    EXPECT_STREQ(hand.data_name(), "skel/hand");
    ResourceCache::Instance()->unload_package("hand");
    MeshSkeleton::unregister_pool();
}

TEST_F(ConvertedSkeleton, WriterRefusesMissingModelsAndUnknownBones) {
    expected();
    char folder[] = "/tmp/skeleton-writer-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    for (const char* file : {"chain.gltf", "chain.bin"})
        std::filesystem::copy_file(std::string(TARVOS_SKELETON_FIXTURE_DIR) + "/" + file, dir + "/" + file);
    const struct {
        const char* description;
        const char* error;
    } cases[] = {{"MeshSkeleton { bone { name = \"nobody\" } }", "no bone \"nobody\""},
                 {"MeshSkeleton { alias { name = \"a\" bone = \"nobody\" } }", "no bone \"nobody\""},
                 {"MeshSkeleton { locator { name = \"l\" bone = \"root\" offset = \"1 2\" } }", "three numbers"},
                 {"Other { }", "no \"MeshSkeleton\" block"}};
    Source out;
    std::string error;
    for (const auto& c : cases) {
        std::ofstream(dir + "/chain.tc") << c.description;
        EXPECT_FALSE(tp25::convert_skeleton(dir + "/chain.gltf", out, error)) << c.description;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::filesystem::remove(dir + "/chain.tc");
    EXPECT_TRUE(tp25::convert_skeleton(dir + "/chain.gltf", out, error)) << error;
    EXPECT_FALSE(tp25::convert_skeleton(dir + "/missing.gltf", out, error));
    std::filesystem::remove_all(dir);
}

// ---- loading ----

struct Refused {
    const char* what;
    std::function<void(Source&)> damage;
};

TEST(MeshSkeletonData, RefusedRecordsFailAndKeepTheLoadedSkeleton) {
    const Refused cases[] = {
        {"parent past the bones", [](Source& s) { s.bones[1].parent = 3; }},
        {"parent below -1", [](Source& s) { s.bones[1].parent = -2; }},
        {"parent is the bone itself", [](Source& s) { s.bones[2].parent = 2; }},
        {"parents form a cycle",
         [](Source& s) {
             s.bones[0].parent = 2;
             s.bones[1].parent = 0;
             s.bones[2].parent = 1;
         }},
        {"mirror past the bones", [](Source& s) { s.bones[0].mirror = 3; }},
        {"mirror below -1", [](Source& s) { s.bones[0].mirror = -5; }},
        {"alias bone past the bones", [](Source& s) { s.aliases[0].bone = 3; }},
        {"locator bone past the bones", [](Source& s) { s.locators[0].bone = 3; }},
        {"locator bone -1", [](Source& s) { s.locators[0].bone = -1; }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSkeleton::Data data("damaged");
        ASSERT_TRUE(load(data, chain()));
        Source damaged = chain();
        c.damage(damaged);
        test::LogSession log;
        EXPECT_FALSE(load(data, damaged));
        EXPECT_EQ(visual_test::logged(log, "error", "MeshSkeleton").size(), 1u);
        EXPECT_EQ(data.bone_count(), 3u);
        EXPECT_EQ(data.find_bone("top"), 0);
        EXPECT_EQ(data.find_locator("top"), 0);
    }
}

TEST(MeshSkeletonData, CountsThatPassTheBytesLeftAreRefusedBeforeAllocating) {
    Bytes payload;
    tp25::skeleton_payload(chain(), payload);
    const u32 names_end = 8 + 24; // "root" "mid" "tip" "" "top": 8 + 4 + 4 + 4 + 4 bytes
    const u32 bones_end = names_end + 4 + 3 * MeshSkeleton::BoneBytes;
    const struct {
        u32 at;
        u32 count;
    } cases[] = {{names_end, 4},
                 {names_end, 0xFFFFFFFFu},
                 {bones_end, 5},
                 {bones_end + 4 + 8, 2},
                 {bones_end + 4 + 8, 0x80000000u}};
    for (const auto& c : cases) {
        Bytes damaged = payload;
        ASSERT_LT(c.at + 4, damaged.size());
        for (u32 k = 0; k < 4; ++k)
            damaged[c.at + k] = u8(c.count >> (8 * k));
        const Bytes bytes = record(damaged);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        MeshSkeleton::Data data("counts");
        test::LogSession log;
        EXPECT_FALSE(data.load(stream)) << c.at << " " << c.count;
        EXPECT_EQ(visual_test::logged(log, "error", "MeshSkeleton").size(), 1u);
        EXPECT_EQ(data.bone_count(), 0u);
    }
    // Cut anywhere inside, the record fails cleanly.
    for (u32 cut = 0; cut < payload.size(); cut += 7) {
        const Bytes bytes = record(Bytes(payload.begin(), payload.begin() + cut));
        InMemStream stream(bytes.data(), u32(bytes.size()));
        MeshSkeleton::Data data("cut");
        test::LogSession log;
        EXPECT_FALSE(data.load(stream)) << cut;
    }
}

TEST(MeshSkeletonData, VersionFourNamesTheVersionsAndFails) {
    MeshSkeleton::Data data("old");
    test::LogSession log;
    EXPECT_FALSE(load(data, chain(), 4));
    EXPECT_EQ(visual_test::logged(log, "error", "MeshSkeleton"),
              std::vector<std::string>{"version mismatch in \"old\": need 5, got 4; package must be rebuilt\n"});
}

TEST(MeshSkeletonData, LookupsAndNamesOutsideTheTable) {
    Source s = chain();
    s.names.push_back("mid");    // an alias text equal to a bone name
    s.aliases.push_back({5, 2}); // "mid" -> tip: shadowed by the bone
    s.bones[2].label = 99;       // outside the name table
    s.locators.push_back({77, -2, {}, {}});
    MeshSkeleton::Data data("lookups");
    ASSERT_TRUE(load(data, s));
    EXPECT_TRUE(data.ordered);
    EXPECT_EQ(data.find_bone(nullptr), -2);
    EXPECT_EQ(data.find_bone(""), -2);
    EXPECT_EQ(data.find_bone("mid"), 1);
    EXPECT_EQ(data.find_bone("top"), 0);
    EXPECT_EQ(data.find_bone("Top"), -1);
    EXPECT_EQ(data.find_bone("nothing"), -1);
    EXPECT_EQ(data.bones[2].label, nullptr);
    EXPECT_EQ(data.locators[1].name, nullptr);
    EXPECT_EQ(data.find_locator("top"), 0);
    // Unloading empties the names and locators; nothing reads the freed names afterwards.
    EXPECT_TRUE(data.unload());
    EXPECT_EQ(data.bone_count(), 0u);
    EXPECT_EQ(data.find_locator("top"), -1);
    EXPECT_EQ(data.find_bone("top"), -1);
}

// The fuzz seed "chain.bin", laid out by the seed script from the format's rules, against the writer's bytes
// for the same fields and the loader's reading of them.
TEST(MeshSkeletonData, LayoutOfTheSeedScriptIsTheWritersAndTheLoaders) {
    std::ifstream in(std::string(TARVOS_SKELETON_SEED_DIR) + "/chain.bin", std::ios::binary);
    const Bytes seed((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(seed.empty());
    Source s;
    s.names = {"root", "mid", "tip", ""};
    const f32 z[3] = {1.0f, 2.0f, 0.0f};
    const i32 mirror[3] = {-1, 2, 1};
    for (u32 i = 0; i < 3; ++i) {
        Source::Bone b;
        b.name = i;
        b.label = 3;
        b.parent = i32(i) - 1;
        b.mirror = mirror[i];
        b.length = z[i];
        b.bind[11] = z[i];
        s.bones.push_back(b);
    }
    s.aliases = {{1, 2}};
    s.locators = {{0, 2, {0, 0, 1}, {0.5f, 0, 0}}, {2, -2, {1, 2, 3}, {0, 0, 0}}};
    Bytes written;
    tp25::skeleton_payload(s, written);
    EXPECT_EQ(written, seed);

    MeshSkeleton::Data data("seed");
    const Bytes bytes = record(seed);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(data.load(stream));
    ASSERT_EQ(data.bone_count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(data.bones[i].name, s.names[i].c_str());
        EXPECT_STREQ(data.bones[i].label, "");
        EXPECT_EQ(data.bones[i].parent, i32(i) - 1);
        EXPECT_EQ(data.bones[i].mirror, mirror[i]);
        EXPECT_EQ(data.bones[i].length, z[i]);
        EXPECT_EQ(data.bones[i].bind.translation(), Vector3(0, 0, z[i]));
        EXPECT_EQ(data.bone_inv_bind[i], Matrix4());
    }
    EXPECT_EQ(data.find_bone("tip"), 2);
    EXPECT_EQ(data.find_bone("mid"), 1);
    ASSERT_EQ(data.locators.count(), 2u);
    EXPECT_EQ(data.locators[0].bone, 2);
    EXPECT_EQ(data.locators[1].bone, MeshSkeleton::NoBone);
    // Rx(0.5) with the offset (0, 0, 1).
    const f32 c = std::cos(0.5f), sn = std::sin(0.5f);
    expect_near(data.locators[0].xform, Matrix4(1, 0, 0, 0, 0, c, -sn, 0, 0, sn, c, 1, 0, 0, 0, 1), "locator 0");
    EXPECT_EQ(data.locators[1].xform.translation(), Vector3(1, 2, 3));
}

// ---- the posed object ----

TEST(MeshSkeleton, WithoutDataHasNoParts) {
    MeshSkeleton skeleton;
    EXPECT_EQ(skeleton.part_count(), 0u);
    EXPECT_EQ(skeleton.find_part("root"), -1);
    EXPECT_EQ(skeleton.find_part(""), -1);
    EXPECT_EQ(skeleton.find_bone("root"), -1);
    EXPECT_EQ(skeleton.part_name(0), nullptr);
    EXPECT_EQ(skeleton.part_parent(0), -1);
    EXPECT_STREQ(skeleton.bone_name(0), "");
    EXPECT_EQ(skeleton.data_name(), nullptr);
    EXPECT_EQ(skeleton.part_default_xform(0), Matrix4());
    EXPECT_FALSE(skeleton.construct(static_cast<const MeshSkeleton::Data*>(nullptr)));
    Vector3 v(5, 5, 5);
    skeleton.bone_position(&v, MeshSkeleton::NoBone);
    EXPECT_EQ(v, Vector3(0, 0, 0));
    skeleton.bone_tip(&v, MeshSkeleton::NoBone);
    EXPECT_EQ(v, Vector3(0, 0, 1));
}

class PosedChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load(data, chain()));
        ASSERT_TRUE(skeleton.construct(&data));
    }
    MeshSkeleton::Data data{"chain"};
    MeshSkeleton skeleton;
};

TEST_F(PosedChain, EmptyNamesAndTheMinusTwoBone) {
    EXPECT_EQ(skeleton.find_part(""), -2);
    EXPECT_EQ(skeleton.find_part("top"), 0);
    EXPECT_STREQ(skeleton.data_name(), "chain");
    EXPECT_EQ(skeleton.part_offset(2), Vector3(0, 0, 0));
    Vector3 v;
    skeleton.bone_position(&v, MeshSkeleton::NoBone);
    EXPECT_EQ(v, Vector3(0, 0, 0));
    skeleton.bone_tip(&v, MeshSkeleton::NoBone);
    EXPECT_EQ(v, Vector3(0, 0, 1));
}

TEST_F(PosedChain, BonePositionsAndTips) {
    // mid sits at z = 3, turned by 0.5 about y; tip 2 along mid's z axis.
    const f32 s = std::sin(0.5f), c = std::cos(0.5f);
    const struct {
        i32 bone;
        Vector3 position, tip;
    } cases[] = {{0, {0, 0, 1}, {0, 0, 2}}, {1, {0, 0, 3}, {2 * s, 0, 2 * c}}, {2, {2 * s, 0, 3 + 2 * c}, {0, 0, 0}}};
    for (const auto& x : cases) {
        Vector3 p, t;
        skeleton.bone_position(&p, x.bone);
        skeleton.bone_tip(&t, x.bone);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_NEAR((&p.x)[k], (&x.position.x)[k], Tolerance) << x.bone;
            EXPECT_NEAR((&t.x)[k], (&x.tip.x)[k], Tolerance) << x.bone;
        }
    }
}

TEST_F(PosedChain, OutOfRangeWritesChangeNothing) {
    Matrix4 full;
    skeleton.full_part_xform(2, &full);
    ASSERT_TRUE(skeleton.is_pose_current());
    skeleton.set_part_local_xform(3, visual_test::translation(9, 9, 9));
    EXPECT_TRUE(skeleton.is_pose_current());
    EXPECT_EQ(skeleton.do_part_xform(2), full);
    // Too many matrices: the first three are taken.
    const Matrix4 four[4] = {visual_test::translation(1, 0, 0), visual_test::translation(0, 1, 0),
                             visual_test::translation(0, 0, 1), visual_test::translation(7, 7, 7)};
    skeleton.set_part_local_xforms(four, 4);
    EXPECT_FALSE(skeleton.is_pose_current());
    EXPECT_EQ(skeleton.do_part_xform(2).translation(), Vector3(1, 1, 1));
    // A skin of more matrices than bones writes the bones' only.
    Matrix4 skin[4];
    skin[3] = visual_test::translation(5, 5, 5);
    EXPECT_FALSE(skeleton.skin_xforms(skin, 4));
    EXPECT_EQ(skin[3], visual_test::translation(5, 5, 5));
    EXPECT_EQ(skeleton.part_local_xform(3), Matrix4());
    EXPECT_EQ(skeleton.do_part_xform(3), Matrix4());
    EXPECT_EQ(skeleton.part_parent(3), -1);
    EXPECT_EQ(skeleton.part_default_xform(3), Matrix4());
}

TEST_F(PosedChain, MotiveCorrectionTakesTheMotiveTranslationOff) {
    skeleton.set_motive_part(true, 1);
    const Vector3 motive = skeleton.do_part_xform(1).translation();
    EXPECT_EQ(motive, Vector3(0, 0, 3));
    for (u32 b = 0; b < 3; ++b) {
        Matrix4 corrected;
        skeleton.full_part_xform(b, &corrected);
        const Matrix4 full = skeleton.do_part_xform(b);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(corrected.column(k), full.column(k));
        EXPECT_EQ(corrected.translation(), full.translation() - motive) << b;
    }
    Matrix4 skin[3];
    EXPECT_TRUE(skeleton.skin_xforms(skin, 3));
    // The inverse binds are the identity here: the skin is the corrected transform.
    EXPECT_EQ(skin[1].translation(), Vector3(0, 0, 0));
    EXPECT_EQ(skin[0].translation(), Vector3(0, 0, -2));
}

TEST(MeshSkeleton, ParentsAfterChildrenGiveTheTransformsOfTheReorderedData) {
    // The chain stored tip, root, mid.
    Source ordered = chain(), shuffled = chain();
    const u32 slot[3] = {1, 2, 0}; // bone i of the chain is stored at slot[i]
    for (u32 i = 0; i < 3; ++i) {
        Source::Bone b = ordered.bones[i];
        b.parent = b.parent < 0 ? -1 : i32(slot[u32(b.parent)]);
        shuffled.bones[slot[i]] = b;
    }
    shuffled.aliases[0].bone = slot[0];
    shuffled.locators[0].bone = i32(slot[2]);
    MeshSkeleton::Data a("ordered"), b("shuffled");
    ASSERT_TRUE(load(a, ordered));
    ASSERT_TRUE(load(b, shuffled));
    EXPECT_TRUE(a.ordered);
    EXPECT_FALSE(b.ordered);
    MeshSkeleton first, second;
    ASSERT_TRUE(first.construct(&a));
    ASSERT_TRUE(second.construct(&b));
    const Matrix4 turn = visual_test::rotation_y(-0.25f);
    first.set_part_local_xform(0, turn);
    second.set_part_local_xform(slot[0], turn);
    for (u32 i = 0; i < 3; ++i)
        expect_near(second.do_part_xform(slot[i]), first.do_part_xform(i), "bone " + std::to_string(i));
}

TEST(MeshSkeleton, ConstructByNameFindsThePackagedSkeleton) {
    MeshSkeleton::register_pool();
    ASSERT_TRUE(MeshSkeleton::is_pool_registered());
    MeshSkeleton::register_pool();
    ASSERT_TRUE(MeshSkeleton::is_pool_registered());
    tp25::Package package;
    Bytes payload;
    tp25::skeleton_payload(chain(), payload);
    package.add("MeshSkeleton", "skel/chain", MeshSkeleton::Version, payload);
    std::vector<Bytes> storage;
    ASSERT_TRUE(visual_test::load_package("skeletons", package, storage));
    MeshSkeleton skeleton;
    EXPECT_TRUE(skeleton.construct("skel/chain"));
    EXPECT_EQ(skeleton.part_count(), 3u);
    EXPECT_STREQ(skeleton.data_name(), "skel/chain");
    MeshSkeleton missing;
    EXPECT_FALSE(missing.construct("skel/none"));
    ResourceCache::Instance()->unload_package("skeletons");
    MeshSkeleton::unregister_pool();
    EXPECT_FALSE(MeshSkeleton::is_pool_registered());
}

TEST(MeshSkeletonData, DumpWithoutBonesHasNoMotiveBone) {
    MeshSkeleton::Data data("empty");
    ASSERT_TRUE(load(data, Source{}));
    test::LogSession log;
    data.dump(0);
    EXPECT_EQ(log.raw_text(), "empty (0 bones) :\n  aliases (0) :\n  mirroring :\n  sockets (0) :\n");
}

} // namespace skeleton_test
