#include "Engine/Game3D/World/g_Location.h"

#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/da/da_Parser.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_StaticScene.h"
#include "Engine/Visual/v_World3D.h"

#include <cstring>
#include <new>

namespace game3d {

namespace {

// The separators of the list keys.
constexpr const char* ListSeparators = ",; \t";

// A value of the wrong type fails the data tree's type assertion and reads as absent.
constexpr ConfigValues values = ConfigValues::asserting();

void delete_scenes(Array<VisualStaticScene*>& scenes) {
    for (VisualStaticScene* scene : scenes)
        delete scene;
    scenes.clear();
}

} // namespace

Location::~Location() {
    if (_holds_load)
        unload();
    delete_scenes(_visual_scenes);
    delete_scenes(_sky_scenes);
    delete_scenes(_spare_scenes);
}

bool Location::load(const char* path) {
    if (!path || !*path) {
        Log::error(LogChannel, "no location file given, nothing loaded\n");
        return false;
    }
    DataTree tree;
    DataParser parser;
    parser.use_archive(true);
    if (!parser.parse_file(path, &tree)) {
        const char* reason = parser.error_text();
        Log::error(LogChannel, "location file \"%s\" not read, nothing loaded: %s", path,
                   reason && *reason ? reason : "\n");
        return false;
    }
    const DataTree::Node* node = tree.get_node("/location");
    if (!node) {
        Log::error(LogChannel, "no \"/location\" in \"%s\", nothing loaded\n", path);
        return false;
    }
    Log::note(LogChannel, "loading \"%s\"\n", path);
    _file = path;
    load_from_tree(node);
    _file = nullptr;
    Log::note(LogChannel,
              "loaded \"%s\": %u package(s), %u visual scene(s), %u sky scene(s), %u marker(s), %u graph(s)\n", path,
              _packages.count(), _visual_scenes.count(), _sky_scenes.count(), _markers.count(), _graphs.count());
    return true;
}

void Location::load_from_tree(const DataTree::Node* node) {
    if (!node) {
        Log::error(LogChannel, "no location node given, nothing loaded\n");
        return;
    }
    _holds_load = true;
    _on__before_load(node);
    load_packages(node);
    load_scenes(node, "visual_scene", _visual_scenes);
    if (_visual_scenes.count())
        _visual_scenes[0]->apply_environment(*VisualWorld3D::Instance());
    load_scenes(node, "sky_scene", _sky_scenes);
    for (VisualStaticScene* sky : _sky_scenes)
        sky->bring_to_front(false);
    load_environment(node);
    load_audio_scene(node);
    load_sets(node);
    load_clipmesh(node);
    load_area(node);
    _on__after_load(node);
}

void Location::unload() {
    _on__before_unload();
    retire_scenes(_visual_scenes);
    retire_scenes(_sky_scenes);
    PhysWorld::Instance()->release_clipmesh();
    AudioWorld3D::Instance()->clear_ambients();
    _markers.clear();
    _graphs.clear();
    SpawnPoint::remove_all();
    Trigger::destroy_all();
    unload_packages();
    _holds_load = false;
    _on__after_unload();
}

void Location::select_scene(u32 index) {
    if (index < _visual_scenes.count())
        _visual_scenes[index]->apply_environment(*VisualWorld3D::Instance());
}

l3d::Marker* Location::find_marker(const char* name) const {
    if (!name)
        return nullptr;
    for (l3d::Marker* m : _markers)
        if (m->name && std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

u32 Location::collect_markers(const char* pattern, Array<l3d::Marker*>* out) const {
    if (out)
        out->clear();
    if (!pattern)
        return 0;
    u32 matches = 0;
    for (l3d::Marker* m : _markers) {
        if (!m->name || !StringUtil::wildcard_match(pattern, m->name))
            continue;
        ++matches;
        if (out)
            out->push_back(m);
    }
    return matches;
}

l3d::Graph* Location::find_graph(const char* name) const {
    if (!name)
        return nullptr;
    for (l3d::Graph* g : _graphs)
        if (g->name() && std::strcmp(g->name(), name) == 0)
            return g;
    return nullptr;
}

VisualStaticScene* Location::visual_scene(u32 index) const {
    return index < _visual_scenes.count() ? _visual_scenes[index] : nullptr;
}

VisualStaticScene* Location::sky_scene(u32 index) const {
    return index < _sky_scenes.count() ? _sky_scenes[index] : nullptr;
}

// ---- loading ----

void Location::split_list(const DataTree::Node* node, const char* key, char* buffer, Array<char*>& names) const {
    names.clear();
    const char* list = nullptr;
    if (!values.read_string(node, key, list))
        return;
    const size_t length = std::strlen(list);
    if (length > MaxListChars) {
        Log::error(LogChannel, "\"%s\" of \"%s\" has %u characters, more than %u: its list is not loaded\n", key,
                   _file ? _file : "the location tree", u32(length), MaxListChars);
        return;
    }
    std::memcpy(buffer, list, length + 1);
    StringUtil::split(buffer, ListSeparators, &names);
}

void Location::load_packages(const DataTree::Node* node) {
    char buffer[MaxListChars + 1];
    Array<char*> names(MemoryManager::tmp_allocator());
    split_list(node, "packages", buffer, names);
    ResourceCache* cache = ResourceCache::Instance();
    for (const char* name : names) {
        if (!tracks_package(name))
            _packages.push_back(HString(name));
        cache->load_package(name);
    }
}

bool Location::tracks_package(const char* name) const {
    const char* file = StringUtil::file_part(name);
    for (const HString& package : _packages)
        if (std::strcmp(StringUtil::file_part(package.text()), file) == 0)
            return true;
    return false;
}

void Location::load_scenes(const DataTree::Node* node, const char* key, Array<VisualStaticScene*>& scenes) {
    char buffer[MaxListChars + 1];
    Array<char*> names(MemoryManager::tmp_allocator());
    split_list(node, key, buffer, names);
    resize_scenes(scenes, names.count());
    for (u32 i = 0; i < scenes.count(); ++i)
        scenes[i]->build(names[i]);
}

void Location::load_environment(const DataTree::Node* node) {
    const char* name = nullptr;
    if (values.read_string(node, "envi_spherical", name))
        _envi_spherical = VideoSystem::Instance()->get_texture(name);
    if (values.read_string(node, "envi_cubemap", name))
        _envi_cubemap = VideoSystem::Instance()->get_texture(name);
    VisualWorld3D::Instance()->set_environment(_envi_spherical, _envi_cubemap);
}

void Location::load_audio_scene(const DataTree::Node* node) {
    const char* name = nullptr;
    if (!values.read_string(node, "audio_scene", name))
        return;
    AudioWorld3D* audio = AudioWorld3D::Instance();
    audio->clear_ambients();
    audio->load_scene(name);
}

void Location::load_sets(const DataTree::Node* node) {
    const char* name = nullptr;
    if (values.read_string(node, "markers", name))
        if (auto* set = static_cast<l3d::MarkerSet*>(Handle::get(l3d::MarkerSet::find(name))))
            set->collect("*", &_markers);
    if (values.read_string(node, "graphs", name))
        if (auto* set = static_cast<l3d::GraphSet*>(Handle::get(l3d::GraphSet::find(name))))
            set->collect("*", &_graphs);
    if (values.read_string(node, "triggers", name))
        Trigger::create_from_set(name);
    if (values.read_string(node, "spawn_points", name))
        SpawnPoint::add_set(name);
}

void Location::load_clipmesh(const DataTree::Node* node) {
    const char* name = nullptr;
    if (!values.read_string(node, "clipmesh", name))
        return;
    const char* group = DefaultClipMeshGroup;
    values.read_string(node, "clipmesh_cd_group", group);
    if (!PhysWorld::Instance()->assign_clipmesh(name, group, ClipMeshUserType))
        Log::error(LogChannel, "clip mesh \"%s\" not assigned\n", name);
    // The shadows find their geometry anew.
    Actor::set_shadow_sptree_name(nullptr);
}

void Location::load_area(const DataTree::Node* node) {
    const DataTree::Node* area = node->find_child("area");
    static const char* const keys[6] = {"min_x", "min_y", "min_z", "max_x", "max_y", "max_z"};
    f32 bounds[6] = {DefaultAreaMin, DefaultAreaMin, DefaultAreaMin, DefaultAreaMax, DefaultAreaMax, DefaultAreaMax};
    for (u32 i = 0; i < 6; ++i)
        values.read_number(area, keys[i], bounds[i]);
    _area = AABB(Vector3(bounds[0], bounds[1], bounds[2]), Vector3(bounds[3], bounds[4], bounds[5]));
}

// ---- unloading ----

void Location::unload_packages() {
    ResourceCache* cache = ResourceCache::Instance();
    for (const HString& package : _packages)
        cache->unload_package(StringUtil::file_part(package.text()));
    _packages.clear();
}

void Location::resize_scenes(Array<VisualStaticScene*>& scenes, u32 count) {
    while (scenes.count() > count) {
        VisualStaticScene* scene = *scenes.last();
        scenes.pop_back();
        scene->unload();
        keep_spare(scene);
    }
    while (scenes.count() < count) {
        VisualStaticScene* scene = nullptr;
        if (_spare_scenes.count()) {
            scene = *_spare_scenes.last();
            _spare_scenes.pop_back();
        } else {
            scene = new (std::nothrow) VisualStaticScene();
        }
        if (!scene || scenes.push_back(scene) == Array<VisualStaticScene*>::npos) {
            Log::error(LogChannel, "no memory for %u scenes, %u made\n", count, scenes.count());
            keep_spare(scene);
            return;
        }
    }
}

void Location::retire_scenes(Array<VisualStaticScene*>& scenes) {
    for (VisualStaticScene* scene : scenes)
        scene->unload();
    for (VisualStaticScene* scene : scenes)
        keep_spare(scene);
    scenes.clear();
}

void Location::keep_spare(VisualStaticScene* scene) {
    if (scene && _spare_scenes.push_back(scene) == Array<VisualStaticScene*>::npos)
        delete scene;
}

} // namespace game3d
