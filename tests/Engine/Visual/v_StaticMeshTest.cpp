#include "Engine/Visual/v_StaticMesh.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "VisualTestSupport.h"
#include "tools/package_builder.h"
#include "tools/staticmesh_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace staticmesh_test {

using Bytes = std::vector<u8>;
using Floats = std::vector<f32>;
using Data = VisualStaticMesh::Data;

std::string fixture_path(const std::string& name) {
    static const bool written = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_STATICMESH_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_STATICMESH_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    return std::string(TARVOS_STATICMESH_FIXTURE_DIR) + "/" + name;
}

Bytes fixture(const std::string& name) {
    std::ifstream in(fixture_path(name + ".sm2"), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The first values of the sway's sequences as the fixture script works them out from their rules.
struct Sequences {
    Floats creation;           // 2 x fraction
    std::vector<Floats> gusts; // x, z, r
    Sequences() {
        std::ifstream in(fixture_path("sequences.txt"));
        std::string kind;
        while (in >> kind) {
            if (kind == "c") {
                f32 v = 0;
                in >> v;
                creation.push_back(v);
            } else {
                Floats g(3);
                in >> g[0] >> g[1] >> g[2];
                gusts.push_back(g);
            }
        }
    }
};

// The null-backend world rig with the program's "BaseRP", no camera, and a package of the fixture records that
// load ("plain", "proxy", "bad_proxy").
class Rig : public visual_test::NullWorldRig {
public:
    Rig() : NullWorldRig(false) {
        tp25::Package pkg;
        for (const char* name : {"plain", "proxy", "bad_proxy"}) {
            const Bytes record = fixture(name);
            pkg.add(VisualStaticMesh::ClassName, name, VisualStaticMesh::Version,
                    Bytes(record.begin() + ResourceHeader::Size, record.end()));
        }
        loaded = load("meshes", pkg);
    }

    bool ready() const { return world_up() && loaded; }

    static Floats var(const char* name) {
        const RenderPipeline::StaticVector* v = RenderPipeline::static_vector(HString(name).hash());
        return v ? Floats(v->values, v->values + 4) : Floats();
    }
    static void set_var(const char* name, f32 x, f32 y, f32 z, f32 w) {
        RenderPipeline::set_static_4f(HString(name), x, y, z, w);
    }
    // The draw calls the device took since the call log was last cleared; the log cleared afterwards.
    u32 draws() {
        u32 n = 0;
        for (u32 i = 0; i < null->call_count(); ++i)
            if (std::string(null->call_text(i)).rfind("Draw", 0) == 0)
                ++n;
        null->clear_calls();
        return n;
    }

    bool loaded = false;
};

void expect_floats(const Floats& actual, const Floats& expected, f32 tolerance = 1e-5f) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

const char* const Param = "VP__SWAY_PARAM";
const char* const Direction = "VP__SWAY_DIRECTION";

TEST(VisualStaticMeshData, RecordsLoadWithTheirBoundsProxiesAndFailures) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    ASSERT_TRUE(VideoSystem::Instance()->initialize(nullptr));
    struct Case {
        const char* name;
        bool loads;
        bool has_proxy;
        u32 left; // bytes the load leaves unread
    };
    const Case cases[] = {
        {"plain", true, false, 0},         {"proxy", true, true, 0},
        {"bad_proxy", true, false, ~0u},   {"bad_main_with_proxy", true, true, 0},
        {"bad_main", false, false, ~0u},   {"damaged_group", false, false, ~0u},
        {"trailing", true, false, 4},      {"cut_in_bounds", false, false, ~0u},
        {"version_21", false, false, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogSession log;
        test::AssertRecorder asserts;
        const Bytes bytes = fixture(c.name);
        Data data(c.name);
        InMemStream in(bytes.data(), u32(bytes.size()));
        EXPECT_EQ(data.load(in), c.loads) << log.raw_text();
        EXPECT_EQ(data.has_proxy, c.has_proxy);
        if (c.left != ~0u) {
            EXPECT_EQ(in.remaining(), c.left);
        }
        if (c.loads) {
            EXPECT_EQ(data.bsphere.center, Vector3(0.0f, 1.0f, 0.0f));
            EXPECT_EQ(data.bsphere.radius, 2.0f);
            EXPECT_EQ(data.bsphere.radius_sq, 4.0f);
            EXPECT_EQ(data.bbox.min_pt, Vector3(-1.0f, 0.0f, -1.0f));
            EXPECT_EQ(data.bbox.max_pt, Vector3(1.0f, 3.0f, 1.0f));
            EXPECT_EQ(data.max_vis_distance, 250.0f);
        }
    }
    {
        test::LogSession log;
        const Bytes bytes = fixture("version_21");
        Data data("v21");
        InMemStream in(bytes.data(), u32(bytes.size()));
        EXPECT_FALSE(data.load(in));
        const std::vector<std::string> expected = {
            "error|VisualStaticMesh::Data|version mismatch in \"v21\": need 20, got 21; package must be rebuilt\n"};
        EXPECT_EQ(log.lines(), expected);
    }
    {
        test::LogSession log;
        test::AssertRecorder asserts;
        const Bytes bytes = fixture("inverted_box");
        Data data("inverted");
        InMemStream in(bytes.data(), u32(bytes.size()));
        EXPECT_TRUE(data.load(in));
        EXPECT_EQ(data.bbox.min_pt, Vector3(1.0f, 0.0f, 0.0f));
        EXPECT_TRUE(asserts.fired("max_pt.x - min_pt.x > -Mathf::Epsilon"));
    }
    {
        test::LogSession log;
        const Bytes bytes = fixture("proxy");
        Data data("proxy");
        InMemStream in(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(data.load(in));
        data.dump(0);
        const std::string text = log.raw_text();
        EXPECT_EQ(text.rfind("proxy:\n  max.visibility distance = 250.0\n  mesh:\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n  proxy-mesh:\n"), std::string::npos) << text;
    }
    VideoSystem::Instance()->uninitialize();
    ResourceCache::Instance()->uninitialize();
}

// Records the cache cannot construct: each logs its own reason before the cache's line.
TEST(VisualStaticMeshData, DamagedRecordsInAPackageLogWhyTheyAreRefused) {
    struct Case {
        const char* fixture;
        const char* reason;
    };
    const Case cases[] = {
        {"empty_group", "error|VisualMaterialGroup|a group of no materials is refused\n"},
        {"material_past_group", "error|VisualStaticMesh::Data|\"material_past_group\" refused: element 1 names "
                                "material 1, past its group of 1\n"},
        {"damaged_group", "error|VisualMaterialGroup|invalid bin-tag: expected \"VMGR\", got \"VMXR\"\n"},
    };
    visual_test::NullWorldRig rig(false);
    ASSERT_TRUE(rig.world_up());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        tp25::Package pkg;
        const Bytes record = fixture(c.fixture);
        pkg.add(VisualStaticMesh::ClassName, c.fixture, VisualStaticMesh::Version,
                Bytes(record.begin() + ResourceHeader::Size, record.end()));
        test::LogSession log;
        ASSERT_TRUE(rig.load(c.fixture, pkg));
        std::vector<std::string> problems;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                problems.push_back(line);
        const std::vector<std::string> expected = {c.reason, std::string("warning|ResourceCache|failed to construct ") +
                                                                 c.fixture + " \"StaticMesh2\"\n"};
        EXPECT_EQ(problems, expected);
        EXPECT_EQ(ResourceCache::Instance()->find(ShortName(VisualStaticMesh::ClassName), HString(c.fixture)), nullptr);
    }
}

TEST(VisualStaticMeshData, TheConverterWritesTheModelsBoundsVisibilityAndProxy) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    ASSERT_TRUE(VideoSystem::Instance()->initialize(nullptr));
    {
        Floats bounds(10);
        std::ifstream in(fixture_path("rock.bounds"));
        for (f32& v : bounds)
            in >> v;
        struct Case {
            const char* file;
            bool has_proxy;
            f32 vis;
        };
        for (const Case c : {Case{"rock.tc", true, 300.0f}, Case{"rock.gltf", false, 10000.0f}}) {
            SCOPED_TRACE(c.file);
            Bytes payload;
            std::string error;
            ASSERT_TRUE(tp25::staticmesh_payload_from_file(fixture_path(c.file), payload, error)) << error;
            ResourceHeader header;
            header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
            header.version = VisualStaticMesh::Version;
            header.payload_size = u32(payload.size());
            Bytes bytes(ResourceHeader::Size);
            header.encode(bytes.data());
            bytes.insert(bytes.end(), payload.begin(), payload.end());
            test::LogSession log;
            Data data("rock");
            InMemStream stream(bytes.data(), u32(bytes.size()));
            ASSERT_TRUE(data.load(stream)) << error;
            EXPECT_EQ(stream.remaining(), 0u);
            EXPECT_EQ(data.has_proxy, c.has_proxy);
            EXPECT_EQ(data.max_vis_distance, c.vis);
            expect_floats({data.bsphere.center.x, data.bsphere.center.y, data.bsphere.center.z, data.bsphere.radius,
                           data.bbox.min_pt.x, data.bbox.min_pt.y, data.bbox.min_pt.z, data.bbox.max_pt.x,
                           data.bbox.max_pt.y, data.bbox.max_pt.z},
                          bounds);
            EXPECT_EQ(data.mesh.vertex_count, 4u);
            EXPECT_EQ(data.proxy_mesh.vertex_count, c.has_proxy ? 3u : 0u);
        }
    }
    VideoSystem::Instance()->uninitialize();
    ResourceCache::Instance()->uninitialize();
}

TEST(VisualStaticMesh, ANodeWithoutDataDrawsNothingReportsNoBoundsAndLeavesTheSwayVariables) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticMesh node;
    {
        test::LogSession log;
        EXPECT_FALSE(node.set_mesh("missing"));
    }
    Rig::set_var(Param, 7, 7, 7, 7);
    Rig::set_var(Direction, 8, 8, 8, 8);
    rig.null->clear_calls();
    node.draw(*rig.render, 0);
    EXPECT_EQ(rig.draws(), 0u);
    expect_floats(Rig::var(Param), {7, 7, 7, 7});
    expect_floats(Rig::var(Direction), {8, 8, 8, 8});
    BoundingSphere sphere(Vector3(5, 5, 5), 5);
    AABB box(Vector3(1, 1, 1), Vector3(2, 2, 2));
    node.bounding_sphere(sphere);
    node.bounding_box(box);
    EXPECT_EQ(sphere.center, Vector3(5, 5, 5));
    EXPECT_EQ(box.max_pt, Vector3(2, 2, 2));
    node.enable_sway(true);
    ASSERT_NE(node.sway(), nullptr);
    node.set_sway_params(1, 1, 1);
    EXPECT_EQ(node.sway()->inv_height, 0.333f);
    EXPECT_EQ(node.sway()->period, 2.0f);
    node.set_hsv(10, 1, 1);
    EXPECT_EQ(node.materials(), nullptr);
}

TEST(VisualStaticMesh, SwayVariablesFollowTheHeightAndParamsAndStayNeutralWithoutSway) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticMesh swaying, still;
    ASSERT_TRUE(swaying.set_mesh("plain"));
    ASSERT_TRUE(still.set_mesh("plain"));
    EXPECT_EQ(swaying.vis_distance(), 250.0f);
    swaying.enable_sway(true);
    EXPECT_NEAR(swaying.sway()->inv_height, 1.0f / 3.0f, 1e-7);
    swaying.set_sway_params(2, 10, 0.5f);
    EXPECT_NEAR(swaying.sway()->min_height, 1.5f, 1e-6);
    EXPECT_NEAR(swaying.sway()->amplitude, 10.0f * 3.14159265f / 180.0f, 1e-6);
    // Phase 0: no bend yet; the direction is the first gust's (1, 0, 0).
    swaying.draw(*rig.render, 0);
    expect_floats(Rig::var(Param), {1.0f / 3.0f, 0, 0, 0.5f});
    expect_floats(Rig::var(Direction), {1, 0, 0, 1});
    // A quarter period in: the full amplitude.
    const f32 gust = swaying.sway()->gust_duration;
    swaying.advance(0.5f);
    const f32 a = 10.0f * 3.14159265f / 180.0f;
    swaying.draw(*rig.render, 0);
    const Floats p = Rig::var(Param);
    EXPECT_GT(swaying.sway()->gust_duration, gust);
    expect_floats(p, {1.0f / 3.0f, 1.0f - std::cos(a), std::sin(a), 0.5f});
    const Floats dir = Rig::var(Direction);
    still.draw(*rig.render, 0);
    expect_floats(Rig::var(Param), {0, 0, 0, 1});
    expect_floats(Rig::var(Direction), dir);
}

TEST(VisualStaticMesh, GustsFollowTheAdditiveSequencesAndTheGuardedDivisions) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    const Sequences seq;
    ASSERT_FALSE(seq.creation.empty());
    ASSERT_FALSE(seq.gusts.empty());
    VisualStaticMesh node;
    ASSERT_TRUE(node.set_mesh("plain"));
    node.enable_sway(true);
    // The first creation of this process need not be this one: find the value and check the next one.
    size_t k = 0;
    while (k < seq.creation.size() && std::fabs(seq.creation[k] - node.sway()->gust_time) > 1e-5f)
        ++k;
    ASSERT_LT(k + 1, seq.creation.size());
    const VisualStaticMesh::SwayState first = *node.sway();
    node.enable_sway(true);
    EXPECT_EQ(node.sway()->gust_time, first.gust_time);
    {
        VisualStaticMesh other;
        other.enable_sway(true);
        EXPECT_NEAR(other.sway()->gust_time, seq.creation[k + 1], 1e-5f);
    }
    node.set_sway_interval(4);
    // The first advance starts a gust from (1, 0, 0); a step longer than the gust starts only one.
    node.advance(100.0f);
    const VisualStaticMesh::SwayState s = *node.sway();
    EXPECT_EQ(s.from_dir, Vector3(1, 0, 0));
    size_t g = 0;
    const f32 len = s.to_dir.length();
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    while (g < seq.gusts.size()) {
        const Floats& q = seq.gusts[g];
        const f32 n = std::sqrt(q[0] * q[0] + q[1] * q[1]);
        if (std::fabs(q[0] / n - s.to_dir.x) < 1e-5f && std::fabs(q[1] / n - s.to_dir.z) < 1e-5f &&
            std::fabs(q[2] + 4.0f - s.gust_duration) < 1e-5f)
            break;
        ++g;
    }
    ASSERT_LT(g + 1, seq.gusts.size());
    EXPECT_GE(s.gust_duration, 4.0f);
    EXPECT_LT(s.gust_duration, 5.0f);
    EXPECT_GT(s.gust_time, s.gust_duration);
    // t is clamped to 1: the direction is the new gust's.
    node.draw(*rig.render, 0);
    expect_floats(Rig::var(Direction), {s.to_dir.x, 0, s.to_dir.z, 1});
    node.advance(100.0f);
    const Floats& q = seq.gusts[g + 1];
    EXPECT_EQ(node.sway()->from_dir, s.to_dir);
    EXPECT_NEAR(node.sway()->gust_duration, q[2] + 4.0f, 1e-5f);
    // Zero period, zero-length gusts: no swing, the gust finished, nothing infinite.
    node.set_sway_params(0, 10, 0.5f);
    node.set_sway_interval(0);
    node.advance(1.0f);
    EXPECT_EQ(node.sway()->gust_duration, 0.0f);
    node.draw(*rig.render, 0);
    const Floats p = Rig::var(Param);
    for (f32 v : p)
        EXPECT_TRUE(std::isfinite(v));
    expect_floats(p, {1.0f / 3.0f, 0, 0, 0.5f});
    const Floats d = Rig::var(Direction);
    EXPECT_NEAR(d[0], node.sway()->to_dir.x, 1e-5f);
    EXPECT_NEAR(d[2], node.sway()->to_dir.z, 1e-5f);
    node.enable_sway(false);
    EXPECT_EQ(node.sway(), nullptr);
}

TEST(VisualStaticMesh, WorldBoundsUseTheLargestAxisScaleAndTheRotatedBox) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticMesh node;
    ASSERT_TRUE(node.set_mesh("plain"));
    // A quarter turn about y (x -> -z), scaled 2, 1 and 3 along the model axes, moved by (10, 0, 0).
    Matrix4 m;
    m.m[0] = 0.0f, m.m[1] = 0.0f, m.m[2] = 3.0f, m.m[3] = 10.0f;
    m.m[4] = 0.0f, m.m[5] = 1.0f, m.m[6] = 0.0f, m.m[7] = 0.0f;
    m.m[8] = -2.0f, m.m[9] = 0.0f, m.m[10] = 0.0f, m.m[11] = 0.0f;
    node.set_local_xform(m);
    BoundingSphere sphere;
    node.bounding_sphere(sphere);
    EXPECT_EQ(sphere.center, Vector3(10.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(sphere.radius, 6.0f);
    EXPECT_FLOAT_EQ(sphere.radius_sq, 36.0f);
    AABB box;
    node.bounding_box(box);
    // The box (-1, 0, -1) to (1, 3, 1): x half-extent 1 x 3 (from model z), z half-extent 1 x 2.
    EXPECT_EQ(box.min_pt, Vector3(7.0f, 0.0f, -2.0f));
    EXPECT_EQ(box.max_pt, Vector3(13.0f, 3.0f, 2.0f));
}

TEST(VisualStaticMesh, PassSevenDrawsTheProxyAndColourCorrectionStaysOnItsNode) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    struct Case {
        const char* mesh;
        bool proxy_draws;
    };
    for (const Case c : {Case{"plain", false}, Case{"proxy", true}, Case{"bad_proxy", false}}) {
        SCOPED_TRACE(c.mesh);
        VisualStaticMesh node;
        ASSERT_TRUE(node.set_mesh(c.mesh));
        rig.null->clear_calls();
        node.draw(*rig.render, 0);
        EXPECT_GT(rig.draws(), 0u);
        node.draw(*rig.render, VisualStaticMesh::ProxyPass);
        EXPECT_EQ(rig.draws() > 0, c.proxy_draws);
    }
    VisualStaticMesh tinted, plain;
    ASSERT_TRUE(tinted.set_mesh("plain"));
    ASSERT_TRUE(plain.set_mesh("plain"));
    tinted.set_hsv(30, 0.5f, 0.75f);
    ASSERT_NE(tinted.materials(), nullptr);
    EXPECT_EQ(tinted.hsv()[0], 30.0f);
    const Data* data = tinted.data();
    ASSERT_NE(data, nullptr);
    const VisualMaterial& shared = data->material_group[0];
    const VisualMaterial& own = (*tinted.materials())[0];
    EXPECT_NE(own.effective_key().fields[MaterialKey::fieldColorCorr],
              shared.effective_key().fields[MaterialKey::fieldColorCorr]);
    // Drawing the tinted node binds its copy; the plain node drawn next binds the shared materials again.
    tinted.draw(*rig.render, 0);
    EXPECT_EQ(data->mesh.element(0).material, &own);
    plain.draw(*rig.render, 0);
    EXPECT_EQ(data->mesh.element(0).material, &shared);
}

TEST(VisualStaticMesh, ARecolouredNodeThatGoesLeavesTheSharedMeshOnTheSharedMaterials) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    for (const char* mesh : {"plain", "proxy"}) {
        SCOPED_TRACE(mesh);
        VisualStaticMesh plain;
        ASSERT_TRUE(plain.set_mesh(mesh));
        const Data* data = plain.data();
        ASSERT_NE(data, nullptr);
        {
            VisualStaticMesh tinted;
            ASSERT_TRUE(tinted.set_mesh(mesh));
            tinted.set_hsv(30, 0.5f, 0.75f);
            tinted.draw(*rig.render, 0);
            tinted.draw(*rig.render, VisualStaticMesh::ProxyPass);
            ASSERT_EQ(data->mesh.element(0).material, &(*tinted.materials())[0]);
        }
        // The copy is gone; the mesh points at the shared set before anything reads it again.
        EXPECT_EQ(data->mesh.element(0).material, &data->material_group[0]);
        if (data->has_proxy) {
            EXPECT_EQ(data->proxy_mesh.element(0).material, &data->proxy_material_group[0]);
        }
        rig.null->clear_calls();
        plain.draw(*rig.render, 0);
        EXPECT_GT(rig.draws(), 0u);
    }
    // A recoloured node moved to other data hands the first data's mesh back as well.
    VisualStaticMesh moved;
    ASSERT_TRUE(moved.set_mesh("plain"));
    const Data* first = moved.data();
    moved.set_hsv(10, 1, 1);
    moved.draw(*rig.render, 0);
    ASSERT_TRUE(moved.set_mesh("proxy"));
    EXPECT_EQ(first->mesh.element(0).material, &first->material_group[0]);
}

} // namespace staticmesh_test
