// The location on the headless world harness (null video device, OpenAL's loopback device, Bullet): location
// files and trees naming packages written to disk by the package builder, static scenes from the scene writer,
// textures ImageMagick draws, an audio scene, marker, graph, trigger and spawn-point sets from their writers and a
// clip mesh from the ClipMesh2 writer; and the program's own demo level as the build writes it. Expected values
// come from the fixtures' own descriptions, the documented defaults and the engine services the location hands
// its work to (the cache's package table, the visual world's ambient colour and environment line, the physics
// world's clip mesh).
#include "DecalTestSupport.h"
#include "WorldHarness.h"

#include "Core/ct/Handle.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Sound3D/a_AmbientSound3D.h"
#include "Engine/Visual/v_StaticScene.h"
#include "tools/audio_scene_writer.h"
#include "tools/level_logic_writer.h"
#include "tools/staticscene_writer.h"

#include <filesystem>

using namespace game3d;

namespace {

using Lines = std::vector<std::string>;
using PayloadWriter = bool (*)(const std::vector<u8>&, std::vector<u8>&, std::string&);

std::vector<u8> bytes_of(const std::string& text) {
    return std::vector<u8>(text.begin(), text.end());
}

// A location that writes a line per hook with what it holds at that moment.
class RecordingLocation : public Location {
public:
    Lines calls;

protected:
    void _on__before_load(const DataTree::Node* node) override { record("before_load", node); }
    void _on__after_load(const DataTree::Node* node) override { record("after_load", node); }
    void _on__before_unload() override { record("before_unload", nullptr); }
    void _on__after_unload() override { record("after_unload", nullptr); }

private:
    void record(const char* hook, const DataTree::Node* node) {
        calls.push_back(std::string(hook) + (node ? std::string(" ") + node->name() : "") + " packages=" +
                        std::to_string(packages().count()) + " markers=" + std::to_string(markers().count()) +
                        " triggers=" + std::to_string(Trigger::count()));
    }
};

class Locations : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        shelf = root + "/packages";
        std::filesystem::create_directories(shelf + "/sub");
        ResourceCache::Instance()->search_paths().add(shelf.c_str());
        if (!TagSet::is_registered("CollisionGroup"))
            TagSet::register_type("CollisionGroup");
        for (const char* group : {"static", "world"})
            if (!TagSet::is_tag_registered("CollisionGroup", group))
                TagSet::register_tag("CollisionGroup", group);
        log.clear();
    }
    void TearDown() override {
        if (location.holds_load())
            location.unload();
        PathList& paths = ResourceCache::Instance()->search_paths();
        for (u32 i = 0; i < paths.count(); ++i)
            if (paths[i] == FilePath(shelf.c_str())) {
                paths.erase(&paths[i]);
                break;
            }
        WorldHarness::TearDown();
    }

    // The payload of a set from its text; the test fails when the writer refuses it.
    static std::vector<u8> payload(PayloadWriter writer, const std::string& text) {
        std::vector<u8> out;
        std::string error;
        EXPECT_TRUE(writer(bytes_of(text), out, error)) << error << "\n" << text;
        return out;
    }
    static std::vector<u8> scene(const std::string& text) {
        std::vector<u8> out;
        std::string error;
        EXPECT_TRUE(tp25::staticscene_payload("StaticScene2 { " + text + " }", out, error)) << error;
        return out;
    }
    // The package as the file <relative>.tp25 on the shelf, found by the cache's search paths.
    void shelve(const std::string& relative, const tp25::Package& package) {
        std::string error;
        EXPECT_TRUE(tp25::write_file(package, shelf + "/" + relative + ".tp25", error)) << error;
    }
    // A package of one marker set named after it, so that whether it is loaded shows in the cache.
    void shelve_marker_package(const std::string& relative) {
        const std::string name = relative.substr(relative.rfind('/') + 1);
        tp25::Package package;
        package.add(l3d::MarkerSet::ClassName, "set-" + name, tp25::MarkerSetVersion,
                    payload(tp25::marker_set_payload, "MarkerSet2 { marker { name = \"" + name + "\" } }"));
        shelve(relative, package);
    }
    // The node "/location" of the text; the tree lives until the next call.
    const DataTree::Node* node(const std::string& text) {
        tree = test::parse(text);
        return tree ? tree->get_node("/location") : nullptr;
    }
    static bool loaded(const char* package) { return ResourceCache::Instance()->is_package_loaded(package); }
    // The visual world's last "environment set" line.
    std::string environment_line() {
        std::string last;
        for (const std::string& line : lines("note", "VisualWorld3D"))
            if (line.rfind("environment set", 0) == 0)
                last = line;
        return last;
    }
    static std::vector<std::string> names(const Array<l3d::Marker*>& markers) {
        std::vector<std::string> out;
        for (const l3d::Marker* m : markers)
            out.push_back(m->name ? m->name : "(null)");
        return out;
    }

    std::string shelf;
    std::unique_ptr<DataTree> tree;
    Location location;
};

TEST_F(Locations, AnEmptyNodeStillResetsTheEnvironmentAndSetsTheDefaultArea) {
    location.load_from_tree(node("location { }"));
    EXPECT_EQ(environment_line(), "environment set :\n  spherical = <none>\n  cubemap   = <none>\n");
    EXPECT_TRUE(Handle::get(location.envi_spherical().handle) == nullptr);
    EXPECT_TRUE(Handle::get(location.envi_cubemap().handle) == nullptr);
    const AABB& area = location.area();
    for (u32 axis = 0; axis < 3; ++axis) {
        EXPECT_EQ((&area.min_pt.x)[axis], -1000000.0f) << axis;
        EXPECT_EQ((&area.max_pt.x)[axis], 1000000.0f) << axis;
    }
    EXPECT_EQ(location.packages().count(), 0u);
    EXPECT_EQ(location.visual_scene_count(), 0u);

    // Given bounds are taken one by one; the others keep their defaults.
    location.load_from_tree(node("location { area { min_y = -2.5  max_x = 40 } }"));
    EXPECT_EQ(location.area().min_pt.x, -1000000.0f);
    EXPECT_EQ(location.area().min_pt.y, -2.5f);
    EXPECT_EQ(location.area().max_pt.x, 40.0f);
    EXPECT_EQ(location.area().max_pt.z, 1000000.0f);
}

TEST_F(Locations, PackagesSplitAtCommasAndSemicolonsLoadAndUnloadByTheirFileNames) {
    for (const char* p : {"one", "sub/two", "three"})
        shelve_marker_package(p);
    ASSERT_TRUE(location.load(file("three.tc", "location { packages = \"one, sub/two;three\" }").c_str()));
    ASSERT_EQ(location.packages().count(), 3u);
    EXPECT_STREQ(location.packages()[0].text(), "one");
    EXPECT_STREQ(location.packages()[1].text(), "sub/two");
    EXPECT_STREQ(location.packages()[2].text(), "three");
    for (const char* p : {"one", "two", "three"})
        EXPECT_TRUE(loaded(p)) << p;

    log.clear();
    location.unload();
    for (const char* p : {"one", "two", "three"})
        EXPECT_FALSE(loaded(p)) << p;
    EXPECT_EQ(lines("note", "ResourceCache"),
              (Lines{"\"one\" package unloaded\n", "\"two\" package unloaded\n", "\"three\" package unloaded\n"}));
    EXPECT_TRUE(lines("warning", "ResourceCache").empty());
    EXPECT_EQ(location.packages().count(), 0u);
}

TEST_F(Locations, AListOfMoreThan255CharactersIsRefusedWithTheKeyAndTheFileAndTheRestLoads) {
    shelve_marker_package("one");
    shelve_marker_package("three");
    tp25::Package sets;
    sets.add(l3d::MarkerSet::ClassName, "marks", tp25::MarkerSetVersion,
             payload(tp25::marker_set_payload, "MarkerSet2 { marker { name = \"m\" } }"));
    ASSERT_TRUE(load_package("marks", sets));
    struct Case {
        u32 length;
        bool loads;
    };
    for (const Case c : {Case{255, true}, Case{256, false}, Case{300, false}}) {
        SCOPED_TRACE(c.length);
        std::string list = "one, three";
        list += std::string(c.length - list.size(), ' ');
        const std::string path = file("long.tc", "location { packages = \"" + list + "\" markers = \"marks\" }");
        log.clear();
        ASSERT_TRUE(location.load(path.c_str()));
        EXPECT_EQ(loaded("one"), c.loads);
        EXPECT_EQ(loaded("three"), c.loads);
        EXPECT_EQ(location.markers().count(), 1u) << "the markers load either way";
        const Lines errors = lines("error", Location::LogChannel);
        if (c.loads) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("\"packages\""), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("255"), std::string::npos) << errors[0];
        }
        location.unload();
    }
}

TEST_F(Locations, ASecondLoadAddsItsPackagesSoThatTheUnloadTakesOutBoth) {
    for (const char* p : {"one", "sub/two"})
        shelve_marker_package(p);
    location.load_from_tree(node("location { packages = \"one\" }"));
    location.load_from_tree(node("location { packages = \"sub/two\" }"));
    // A package named again is tracked once.
    location.load_from_tree(node("location { packages = \"one\" }"));
    ASSERT_EQ(location.packages().count(), 2u);
    EXPECT_TRUE(loaded("one") && loaded("two"));
    log.clear();
    location.unload();
    EXPECT_FALSE(loaded("one"));
    EXPECT_FALSE(loaded("two"));
    EXPECT_TRUE(lines("warning", "ResourceCache").empty());
}

TEST_F(Locations, AFileThatDoesNotParseOrHasNoLocationNodeLoadsNothing) {
    shelve_marker_package("one");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"broken", file("broken.tc", "location { packages = \"one\" }\n}\n")},
        {"no location", file("level.tc", "level { packages = \"one\" }")},
        {"missing", root + "/absent.tc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_FALSE(location.load(c.path.c_str()));
        EXPECT_FALSE(loaded("one"));
        EXPECT_EQ(location.packages().count(), 0u);
        EXPECT_FALSE(location.holds_load());
        EXPECT_FALSE(lines("error", Location::LogChannel).empty());
        EXPECT_TRUE(lines("note", "VisualWorld3D").empty()) << "the environment is left alone";
        if (location.holds_load())
            location.unload();
    }
}

TEST_F(Locations, TheFirstVisualSceneSetsTheEnvironmentAndSelectSceneAppliesAnother) {
    tp25::Package package;
    package.add(VisualStaticScene::ClassName, "first", VisualStaticScene::Version,
                scene("ambient = \"0.25 0.5 0.75\""));
    package.add(VisualStaticScene::ClassName, "second", VisualStaticScene::Version,
                scene("ambient = \"0.125 0.375 0.625\""));
    package.add(VisualStaticScene::ClassName, "sky", VisualStaticScene::Version, scene("ambient = \"1 1 1\""));
    ASSERT_TRUE(load_package("scenes", package));
    VisualWorld3D* world = VisualWorld3D::Instance();
    const u32 scenes_before = world->scenes().count();
    auto ambient = [&] {
        const f32* a = world->ambient();
        return std::vector<f32>{a[0], a[1], a[2]};
    };

    location.load_from_tree(node("location { visual_scene = \"first second\" sky_scene = \"sky\" }"));
    ASSERT_EQ(location.visual_scene_count(), 2u);
    ASSERT_EQ(location.sky_scene_count(), 1u);
    for (VisualStaticScene* s : {location.visual_scene(0), location.visual_scene(1), location.sky_scene(0)})
        EXPECT_NE(s->scene(), nullptr);
    EXPECT_EQ(world->scenes().count(), scenes_before + 3);
    EXPECT_EQ(ambient(), (std::vector<f32>{0.25f, 0.5f, 0.75f})) << "the first scene's, not the sky's";
    location.select_scene(1);
    EXPECT_EQ(ambient(), (std::vector<f32>{0.125f, 0.375f, 0.625f}));
    location.select_scene(2);
    EXPECT_EQ(ambient(), (std::vector<f32>{0.125f, 0.375f, 0.625f})) << "index 2 is past the two scenes";
    location.select_scene(0);
    EXPECT_EQ(ambient(), (std::vector<f32>{0.25f, 0.5f, 0.75f}));

    location.unload();
    EXPECT_EQ(location.visual_scene_count(), 0u);
    EXPECT_EQ(location.sky_scene_count(), 0u);
    EXPECT_EQ(world->scenes().count(), scenes_before);
}

TEST_F(Locations, EnvironmentMapsAreLookedUpByNameAndKeptWhereALaterLoadNamesNone) {
    const std::string base = root + "/env";
    ASSERT_TRUE(decal_test::draw_texture(base + "-sphere", "-size 8x8 gradient:red-blue"));
    ASSERT_TRUE(decal_test::draw_texture(base + "-cube", "-size 8x8 xc:#40a060"));
    tp25::Package package;
    ASSERT_TRUE(decal_test::add_texture(package, "env/sphere", base + "-sphere.dds", false));
    ASSERT_TRUE(decal_test::add_texture(package, "env/cube", base + "-cube.dds", false));
    ASSERT_TRUE(load_package("environment", package));
    VideoSystem* video = VideoSystem::Instance();
    const Handle sphere = video->get_texture("env/sphere").handle, cube = video->get_texture("env/cube").handle;
    ASSERT_TRUE(Handle::get(sphere) && Handle::get(cube));

    location.load_from_tree(node("location { envi_spherical = \"env/sphere\" envi_cubemap = \"env/cube\" }"));
    EXPECT_TRUE(location.envi_spherical().handle == sphere);
    EXPECT_TRUE(location.envi_cubemap().handle == cube);
    EXPECT_EQ(environment_line(), "environment set :\n  spherical = env/sphere\n  cubemap   = env/cube\n");
    RenderDX9* render = video->render();
    ASSERT_NE(render, nullptr);
    log.clear();
    VisualWorld3D::Instance()->select_spherical_environment(*render);
    VisualWorld3D::Instance()->select_cubic_environment(*render);
    EXPECT_TRUE(lines("warning", "VisualWorld3D").empty()) << "both maps are set";

    // The unload keeps them; a load without the keys hands them to the world again, a name that is not loaded
    // gives the null handle.
    location.unload();
    log.clear();
    location.load_from_tree(node("location { }"));
    EXPECT_EQ(environment_line(), "environment set :\n  spherical = env/sphere\n  cubemap   = env/cube\n");
    location.load_from_tree(node("location { envi_cubemap = \"env/none\" }"));
    EXPECT_TRUE(location.envi_spherical().handle == sphere);
    EXPECT_TRUE(Handle::get(location.envi_cubemap().handle) == nullptr);
    EXPECT_EQ(environment_line(), "environment set :\n  spherical = env/sphere\n  cubemap   = <none>\n");
}

TEST_F(Locations, MarkersAndGraphsAreFoundExactlyAndCollectedByPatternInSetOrder) {
    tp25::Package package;
    package.add(l3d::MarkerSet::ClassName, "marks", tp25::MarkerSetVersion,
                payload(tp25::marker_set_payload, R"(MarkerSet2 {
                    marker { name = "spawn-b" position = "1 0 0" }  marker { name = "start" position = "0 0 -5" }
                    marker { name = "spawn-a" position = "2 0 0" }  marker { name = "Spawn-c" }
                    marker { name = "spawn" } })"));
    package.add(l3d::GraphSet::ClassName, "paths", tp25::GraphSetVersion,
                payload(tp25::graph_set_payload, R"(GraphSet2 {
                    graph { name = "patrol" edge { from = 0 to = 1 points = "0 0 0  1 0 0" } }
                    graph { name = "Route" edge { from = 0 to = 1 points = "0 0 0  0 0 1" } } })"));
    ASSERT_TRUE(load_package("logic", package));
    location.load_from_tree(node("location { markers = \"marks\" graphs = \"paths\" }"));
    ASSERT_EQ(location.markers().count(), 5u);
    ASSERT_EQ(location.graphs().count(), 2u);

    Array<l3d::Marker*> found;
    EXPECT_EQ(location.collect_markers("spawn-*", &found), 2u);
    EXPECT_EQ(names(found), (std::vector<std::string>{"spawn-b", "spawn-a"}));
    EXPECT_EQ(location.collect_markers("*", nullptr), 5u);
    EXPECT_EQ(location.collect_markers("nothing*", &found), 0u);
    EXPECT_EQ(found.count(), 0u) << "emptied first";

    const l3d::Marker* start = location.find_marker("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->position.z, -5.0f);
    EXPECT_EQ(location.find_marker("Start"), nullptr);
    EXPECT_EQ(location.find_marker("spawn-"), nullptr);
    ASSERT_NE(location.find_graph("patrol"), nullptr);
    EXPECT_STREQ(location.find_graph("patrol")->name(), "patrol");
    EXPECT_EQ(location.find_graph("route"), nullptr);

    // A second load appends its markers; a set that is not loaded adds nothing.
    location.load_from_tree(node("location { markers = \"marks\" graphs = \"missing\" }"));
    EXPECT_EQ(location.markers().count(), 10u);
    EXPECT_EQ(location.graphs().count(), 2u);
    location.unload();
    EXPECT_EQ(location.markers().count(), 0u);
    EXPECT_EQ(location.graphs().count(), 0u);
    EXPECT_EQ(location.find_marker("start"), nullptr);
}

TEST_F(Locations, TheClipMeshGoesIntoItsGroupWithUserType20) {
    std::vector<u8> clip;
    std::string error;
    ASSERT_TRUE(
        tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" tags = \"0\" } }",
                                decal_test::level_obj(), clip, error))
        << error;
    tp25::Package package;
    package.add("ClipMesh2", "ground", 1, clip);
    ASSERT_TRUE(load_package("clip", package));
    const struct {
        const char* keys;
        const char* group;
    } cases[] = {{"", "world"}, {"clipmesh_cd_group = \"static\"", "static"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        log.clear();
        location.load_from_tree(node(std::string("location { clipmesh = \"ground\" ") + c.keys + " }"));
        ClipMesh* mesh = PhysWorld::Instance()->clipmesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->collision_object(), nullptr);
        EXPECT_EQ(mesh->collision_object()->usertype(), 20);
        EXPECT_EQ(mesh->collision_group(), TagSet::mask_from_names("CollisionGroup", c.group));
        const Lines notes = lines("note", "PhysWorld");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind(std::string("assigned clipmesh \"ground\", cd-group \"") + c.group + "\"", 0), 0u)
            << notes[0];
        location.unload();
        EXPECT_EQ(PhysWorld::Instance()->clipmesh(), nullptr);
    }
}

TEST_F(Locations, TriggersSpawnPointsAndTheAudioSceneComeWithTheLoadAndGoWithTheUnload) {
    tp25::Package package;
    package.add(l3d::TriggerSet::ClassName, "volumes", tp25::TriggerSetVersion,
                payload(tp25::trigger_set_payload, R"(TriggerSet2 {
                    trigger { name = "door" position = "0 0 5" }  trigger { name = "pit" shape = "Box" } })"));
    package.add(SpawnPoint::Set::ClassName, "spawners", tp25::SpawnPointSetVersion,
                payload(tp25::spawn_point_set_payload, R"(SpawnPointSet2 {
                    spawner { id = 1 name = "a" class = "Probe" }  spawner { id = 2 name = "b" class = "Probe" }
                    spawner { id = 3 name = "c" class = "Probe" } })"));
    package.add("AudioScene", "ambience", tp25::AudioSceneVersion, payload(tp25::audio_scene_payload, R"(AudioScene {
                    ambient { buffer = "amb--none" type = "Sphere" size = "4 0 0" }
                    ambient { buffer = "amb--none" type = "Box" size = "1 2 3" } })"));
    ASSERT_TRUE(load_package("logic", package));
    // An ambient sound of an earlier level is cleared by the load.
    AmbientSound3D* earlier = new AmbientSound3D();
    ASSERT_EQ(AmbientSound3D::instances().count(), 1u);
    (void)earlier;

    RecordingLocation recording;
    recording.load_from_tree(node(R"(location { triggers = "volumes" spawn_points = "spawners"
                                                audio_scene = "ambience" })"));
    EXPECT_EQ(Trigger::count(), 2u);
    ASSERT_NE(Trigger::get(1), nullptr);
    EXPECT_STREQ(Trigger::get(1)->entry()->name, "pit");
    EXPECT_EQ(SpawnPoint::count(), 3u);
    EXPECT_EQ(AmbientSound3D::instances().count(), 2u);
    recording.unload();
    EXPECT_EQ(Trigger::count(), 0u);
    EXPECT_EQ(SpawnPoint::count(), 0u);
    EXPECT_EQ(AmbientSound3D::instances().count(), 0u);
}

TEST_F(Locations, TheHooksRunFirstAndLastInLoadAndUnload) {
    tp25::Package package;
    package.add(l3d::MarkerSet::ClassName, "marks", tp25::MarkerSetVersion,
                payload(tp25::marker_set_payload, "MarkerSet2 { marker { name = \"a\" } marker { name = \"b\" } }"));
    package.add(l3d::TriggerSet::ClassName, "volumes", tp25::TriggerSetVersion,
                payload(tp25::trigger_set_payload, "TriggerSet2 { trigger { name = \"t\" } }"));
    shelve("hooks", package);
    RecordingLocation recording;
    ASSERT_TRUE(recording.load(
        file("hooks.tc", "location { packages = \"hooks\" markers = \"marks\" triggers = \"volumes\" }").c_str()));
    recording.unload();
    EXPECT_EQ(recording.calls,
              (Lines{"before_load location packages=0 markers=0 triggers=0",
                     "after_load location packages=1 markers=2 triggers=1",
                     "before_unload packages=1 markers=2 triggers=1", "after_unload packages=0 markers=0 triggers=0"}));
}

TEST_F(Locations, AValueOfTheWrongTypeFailsTheTypeAssertionAndCountsAsAbsent) {
    shelve_marker_package("one");
    asserts.clear();
    location.load_from_tree(node("location { packages = 12  area { min_x = \"far\" } }"));
    EXPECT_EQ(location.packages().count(), 0u);
    EXPECT_EQ(location.area().min_pt.x, -1000000.0f);
    std::vector<std::string> failed;
    for (const auto& f : asserts.failures())
        failed.push_back(f.expression);
    EXPECT_EQ(failed,
              (std::vector<std::string>{"_type == typeString", "_type == typeNumber || _type == typeBinaryFloat"}));
}

// The program's demo level: its location file from data/level and the package the build writes, found on the
// package's folder (a test before may have emptied the search paths).
TEST_F(Locations, TheDemoLevelBringsItsSceneSetsTriggerClipMeshAndAreaAndTakesThemOutAgain) {
    const std::string package = TARVOS_LEVEL_PACKAGE;
    ResourceCache::Instance()->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    const std::string path = std::string(TARVOS_PROGRAM_DATA_DIR) + "/level/level-Demo.tc";
    ASSERT_TRUE(location.load(path.c_str()));
    ASSERT_EQ(location.packages().count(), 1u);
    EXPECT_STREQ(location.packages()[0].text(), "demo-level");
    ASSERT_EQ(location.visual_scene_count(), 1u);
    // level.tc: the ground, three rocks and five reeds, and twelve tufts of grass.
    EXPECT_EQ(location.visual_scene(0)->meshes().count(), 9u);
    EXPECT_EQ(location.visual_scene(0)->billboards().count(), 12u);

    // markers.tc and graphs.tc.
    EXPECT_EQ(location.markers().count(), 7u);
    const l3d::Marker* start = location.find_marker("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->position.z, -5.0f);
    Array<l3d::Marker*> patrol;
    EXPECT_EQ(location.collect_markers("patrol-*", &patrol), 4u);
    EXPECT_EQ(names(patrol), (std::vector<std::string>{"patrol-1", "patrol-2", "patrol-3", "patrol-4"}));
    const l3d::Graph* loop = location.find_graph("patrol");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->node_count(), 4u);
    EXPECT_EQ(loop->edge_count(), 4u);

    // triggers.tc, spawn-points.tc and the wind of audio/demo-level.tc.
    ASSERT_EQ(Trigger::count(), 1u);
    EXPECT_STREQ(Trigger::get(0)->entry()->name, "rocks");
    ASSERT_EQ(SpawnPoint::count(), 1u);
    EXPECT_STREQ(SpawnPoint::get(0)->class_name(), "Character");
    EXPECT_STREQ(SpawnPoint::get(0)->actor_subclass_name(), "dummy");
    EXPECT_EQ(SpawnPoint::get(0)->position(), Vector3(0, 0, -4.35f));
    EXPECT_EQ(AmbientSound3D::instances().count(), 1u);

    // The ground's clip mesh: the plane y = 0 over x and z in [-40, 40], in "world".
    ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->collision_object()->usertype(), 20);
    EXPECT_EQ(clip->collision_group(), TagSet::mask_from_names("CollisionGroup", "world"));
    for (const Vector3& at : {Vector3(0, 5, 0), Vector3(-39.5f, 5, 39.5f), Vector3(12.3f, 5, -7.7f)}) {
        f32 distance = -1.0f;
        EXPECT_GE(clip->ray_test(at, Vector3(0, -1, 0), distance), 0) << at.x << " " << at.z;
        EXPECT_NEAR(distance, 5.0f, 1e-4f);
        EXPECT_NEAR(clip->triangle_normal(u32(clip->ray_test(at, Vector3(0, -1, 0), distance))).y, 1.0f, 1e-6f);
    }
    f32 distance = -1.0f;
    EXPECT_EQ(clip->ray_test(Vector3(41, 5, 0), Vector3(0, -1, 0), distance), -1) << "past the ground's edge";
    EXPECT_EQ(location.area().min_pt.x, -40.0f);
    EXPECT_EQ(location.area().min_pt.y, -10.0f);
    EXPECT_EQ(location.area().max_pt.y, 30.0f);
    EXPECT_EQ(location.area().max_pt.z, 40.0f);

    location.unload();
    EXPECT_FALSE(loaded("demo-level"));
    EXPECT_EQ(PhysWorld::Instance()->clipmesh(), nullptr);
    EXPECT_EQ(Trigger::count(), 0u);
    EXPECT_EQ(location.markers().count(), 0u);
    EXPECT_EQ(AmbientSound3D::instances().count(), 0u);
}

} // namespace
