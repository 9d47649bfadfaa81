// game3d::Location: the loaded form of one level's location file, a configuration tree whose node "/location"
// names what the level brings in. Keys of that node, all optional:
//
//   packages          package names, separated by "," ";" or spaces     } each list at most 255 characters: a
//   visual_scene      "StaticScene2" names, the same separators         } longer one is refused with an error
//   sky_scene         sky scenes' "StaticScene2" names, the same        } naming the key and the file
//   envi_spherical    texture name of the spherical environment map
//   envi_cubemap      texture name of the cube environment map
//   audio_scene       name of the audio scene
//   markers           name of a "MarkerSet2" set
//   graphs            name of a "GraphSet2" set
//   triggers          name of a "TriggerSet2" set
//   spawn_points      name of a "SpawnPointSet2" set
//   clipmesh          name of the "ClipMesh2" collision mesh
//   clipmesh_cd_group its collision group; "world" when absent
//   area { min_x min_y min_z max_x max_y max_z }   the playable area; -1000000 and 1000000 where absent
//
// Loading brings them in, in that order: the packages (loaded through the resource cache and kept for the
// unload), the visual scenes (the first one's lights, ambient colour and fog applied to the visual world), the
// sky scenes (each brought to the front of the world's drawing order), the environment maps (always handed to
// the visual world, a key that is absent keeping an earlier load's map), the audio scene (the world's ambient
// sounds cleared first), the markers and graphs of their sets, the triggers, the spawn points, the clip mesh
// (user type 20; the actors' shadows look their geometry up again) and the area. Unloading takes them out
// again: the scenes, the clip mesh, the ambient sounds, the markers and graphs, every spawn point and trigger,
// and each package by the file-name part of its name. The environment maps and the area keep their values
// until the next load.
//
// A second load without an unload adds its packages, markers and graphs to those of the first (each package
// tracked once, so that the unload takes out every package either load brought in) and resizes the scene lists.
// Missing packages, scenes, textures, sets and clip meshes are reported by the services that look them up, and
// the load goes on. A value of the wrong type fails the data tree's type assertion and the key is taken as
// absent. Markers and graphs point into their sets, which must stay loaded while the location holds them.
//
// Derived classes (the game's own location) use the four hooks; the base hooks do nothing. Messages go to the
// channel "game3d::Location". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/DynArray.h"
#include "Core/da/da_Tree.h"
#include "Core/math/AABB.h"
#include "Core/str/HString.h"
#include "Driver/video/video_Types.h"

class VisualStaticScene;

namespace l3d {
struct Marker;
class Graph;
} // namespace l3d

namespace game3d {

class Location {
public:
    static constexpr const char* LogChannel = "game3d::Location";
    // The longest "packages", "visual_scene" or "sky_scene" list, in characters.
    static constexpr u32 MaxListChars = 255;
    static constexpr const char* DefaultClipMeshGroup = "world";
    static constexpr u32 ClipMeshUserType = 20;
    // The area's bounds where the file gives none.
    static constexpr f32 DefaultAreaMin = -1000000.0f;
    static constexpr f32 DefaultAreaMax = 1000000.0f;

    Location() = default;
    // Unloads what a load brought in (the base hooks run then: a derived class that needs its own unload hooks
    // unloads in its own destructor).
    virtual ~Location();
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    // Parses the file through the package file system and loads its node "/location". False, loading nothing,
    // when the file does not parse or has no such node.
    bool load(const char* path);
    // Loads everything the node names, in the order above; a null node loads nothing.
    void load_from_tree(const DataTree::Node* node);
    // Takes out what the loads since the last unload brought in.
    void unload();

    // Visual scene index applies its lights, ambient colour and fog to the visual world as the first does on
    // loading; nothing happens for an index not below the number of visual scenes.
    void select_scene(u32 index);

    // The first marker whose name equals name exactly (case counts), or null.
    l3d::Marker* find_marker(const char* name) const;
    // Empties out (when given), appends every marker whose name matches the wildcard pattern, in list order,
    // and returns the number of matches.
    u32 collect_markers(const char* pattern, Array<l3d::Marker*>* out) const;
    // The first graph whose name equals name exactly, or null.
    l3d::Graph* find_graph(const char* name) const;

    const DynArray<HString>& packages() const { return _packages; }
    u32 visual_scene_count() const { return _visual_scenes.count(); }
    VisualStaticScene* visual_scene(u32 index) const;
    u32 sky_scene_count() const { return _sky_scenes.count(); }
    VisualStaticScene* sky_scene(u32 index) const;
    Texture_ref envi_spherical() const { return _envi_spherical; }
    Texture_ref envi_cubemap() const { return _envi_cubemap; }
    const Array<l3d::Marker*>& markers() const { return _markers; }
    const Array<l3d::Graph*>& graphs() const { return _graphs; }
    const AABB& area() const { return _area; }
    // Whether a load has brought anything in since the last unload.
    bool holds_load() const { return _holds_load; }

protected:
    virtual void _on__before_load(const DataTree::Node* node) { (void)node; }
    virtual void _on__after_load(const DataTree::Node* node) { (void)node; }
    virtual void _on__before_unload() {}
    virtual void _on__after_unload() {}

private:
    // The names of the list under key, split into buffer; none when the key is absent or its list refused.
    void split_list(const DataTree::Node* node, const char* key, char* buffer, Array<char*>& names) const;
    void load_packages(const DataTree::Node* node);
    void load_scenes(const DataTree::Node* node, const char* key, Array<VisualStaticScene*>& scenes);
    void load_environment(const DataTree::Node* node);
    void load_audio_scene(const DataTree::Node* node);
    void load_sets(const DataTree::Node* node);
    void load_clipmesh(const DataTree::Node* node);
    void load_area(const DataTree::Node* node);
    bool tracks_package(const char* name) const;
    void unload_packages();
    // Scene objects are kept for the next load rather than deleted: resize_scenes takes spare ones first,
    // retire_scenes unloads a list's scenes and keeps them spare.
    void resize_scenes(Array<VisualStaticScene*>& scenes, u32 count);
    void retire_scenes(Array<VisualStaticScene*>& scenes);
    void keep_spare(VisualStaticScene* scene);

    DynArray<HString> _packages;
    Array<VisualStaticScene*> _visual_scenes;
    Array<VisualStaticScene*> _sky_scenes;
    // Unloaded scene objects, built again by a later load.
    Array<VisualStaticScene*> _spare_scenes;
    Texture_ref _envi_spherical{};
    Texture_ref _envi_cubemap{};
    Array<l3d::Marker*> _markers;
    Array<l3d::Graph*> _graphs;
    AABB _area;
    // The file being loaded, for messages; null outside load.
    const char* _file = nullptr;
    // Set by a load, cleared by unload: the destructor unloads only what a load brought in.
    bool _holds_load = false;
};

} // namespace game3d
