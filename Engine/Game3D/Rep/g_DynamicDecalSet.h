// DynDecalSet: textured marks laid on the level's ground at run time. A request names a picture, a place, a
// projection direction and a size; the set cuts the level's clip mesh to the rectangle under it, keeps the
// triangles near the place, lifts them along their smoothed normals (one 0.006 step per depth layer above the
// base lift, so overlapping marks do not fight for depth) and stores them as ready-to-draw world-space vertices.
// Marks of one texture share a cluster: a scene node with fixed vertex storage, drawn with one call in the
// visual world's transparent pass ("VDecl/PNTC", "VProg/decal-colored", "FShader/decal"). Permanent marks stay
// until newer ones push them out or the set is cleared; temporary ones fade in, live, fade out and go.
//
// The set does not own its scene (the visual world does) nor the clip mesh, which must outlive it or be
// configured away. It owns its clusters: its destruction takes them out of its scene and deletes them.
// A mark with more vertices than its whole cluster can hold is dropped with a warning and evicts nothing.
// Messages go to the channel "game3d::DynDecalSet". Main thread only: the request scratch storage and the
// shader references are shared by every set.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/AABB.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_World3D.h"

class ClipMesh;
class TextureImage;

namespace game3d {

// The vertex of the clusters (36 bytes, "VDecl/PNTC"): world position, normal, texture coordinates and the
// colour as A8R8G8B8.
struct DecalVertex {
    Vector3 position;
    Vector3 normal;
    f32 u, v;
    u32 color;
};
static_assert(sizeof(DecalVertex) == 36, "the decal vertex is 36 bytes");

struct DecalRequest {
    enum Flags : u8 {
        requestFacingTest = 0x1, // keep triangles facing the reversed direction within max_angle
        requestTagTest = 0x2,    // keep triangles whose clip-mesh tags meet tag_mask
        requestFadeIn = 0x4,     // start transparent and fade in over fade_in
        requestTemporary = 0x8   // fade out after life and go
    };

    Vector3 position;  // centre of the mark; the projection starts here
    Vector3 direction; // projection direction, any length
    f32 size = 0.0f;   // width in world units; the height is size over the picture's aspect ratio
    f32 reach = 0.0f;  // triangles whose vertices lie on average farther from position are dropped
    f32 max_angle = 0.0f;
    u32 tag_mask = 0xFFFFFFFFu;
    f32 fade_in = 0.0f;
    f32 fade_out = 0.0f;
    f32 life = 0.0f;
    u8 flags = 0;
};

class DynDecalSet {
public:
    static constexpr const char* Channel = "game3d::DynDecalSet";
    // The lift between neighbouring depth layers.
    static constexpr f32 LayerStep = 0.006f;

    enum Flags : u8 { setReplaceOverlapped = 0x1 };

    struct Decal {
        enum Flags : u8 { decalFadingIn = 0x1, decalFadingOut = 0x2, decalTemporary = 0x4 };

        u32 vb_offset;    // first vertex in the cluster's storage
        u32 vertex_count; // three per triangle
        Vector3 centre;   // of box
        f32 radius2;      // (2 x the larger of width and height)^2
        AABB box;         // of the vertex positions before the lift
        u32 layer_bit;    // the one bit of the depth layer it occupies
        f32 age;          // seconds in the current phase
        f32 fade_in;
        f32 fade_out;
        f32 life;
        u8 flags;
    };

    // The marks of one texture: vertex storage of a capacity fixed at creation, the marks in it oldest first
    // at consecutive offsets from 0, and the box they have covered since the cluster last held one mark.
    class Cluster : public Node3D {
    public:
        // Identity transform, sort order 10000 + priority, visibility distance 10000, storage for capacity
        // vertices.
        Cluster(Texture_ref texture, u32 capacity, i32 priority);
        ~Cluster() override = default;

        const HString& class_name() const override;
        // Draws the marks in the transparent pass; nothing in the other passes or without marks.
        void draw(RenderDX9& device, u32 pass) override;
        // About the centre of the box, radius its largest half-extent.
        void bounding_sphere(BoundingSphere& out) override;
        void bounding_box(AABB& out) override;

        // Advances the fades and lives of the marks by dt seconds; a temporary mark whose fade-out has
        // passed is removed.
        void update(f32 dt);
        // Evicts the oldest marks until n more vertices fit (or no mark is left); the first free vertex.
        DecalVertex* reserve(u32 n);
        // The depth layer of the newest mark among the older marks near it (0 to 31, 32 when all are taken);
        // the mark takes that layer's bit (layer 0's for 32).
        u32 pick_layer(Decal& decal) const;
        // Removes the older marks whose boxes overlap the newest one's.
        void remove_overlapped();
        // Removes the mark at index, closing its vertex range.
        void remove(u32 index);
        // No marks and no vertices in use; storage and box stay.
        void clear();

        Texture_ref texture() const { return _texture; }
        u32 capacity() const { return _vertex.count(); }
        u32 used() const { return _used; }
        const Array<DecalVertex>& vertices() const { return _vertex; }
        Array<DecalVertex>& vertices() { return _vertex; }
        const Array<Decal>& decals() const { return _decal; }
        Array<Decal>& decals() { return _decal; }
        const AABB& box() const { return _box; }
        // Takes the newest mark's box when it is the only one, else grows to contain it.
        void include_newest();
        // n more vertices, written after the used ones, are in use.
        void add_used(u32 n) { _used += n; }

    private:
        void set_colors(const Decal& decal, u32 color);

        Texture_ref _texture;
        Array<DecalVertex> _vertex;
        u32 _used = 0;
        Array<Decal> _decal;
        AABB _box;
    };

    // No scene, no clip mesh, no clusters; 1024 vertices per cluster, priority 0, lift 0, overlapped marks
    // replaced.
    DynDecalSet();
    // Takes the clusters out of the scene (when the visual world still lists it) and deletes them.
    virtual ~DynDecalSet();
    DynDecalSet(const DynDecalSet&) = delete;
    DynDecalSet& operator=(const DynDecalSet&) = delete;

    // The surface of the coming marks and the capacity of clusters created from now on; true.
    bool configure(ClipMesh* clip_mesh, u32 vertices_per_cluster);
    // Allowed: a new mark keeps the older ones it overlaps and lies a layer above them.
    void set_overlap_allowed(bool allowed);
    // Sort order 10000 + value, for the existing clusters and the coming ones.
    void set_priority(i32 value);
    // The base lift along the normals, world units.
    void set_option(f32 lift);

    // Lays a mark of the picture's frame 0. The texture's cluster is created first when there is none (with
    // the set's scene, on the first cluster), and stays whatever follows. True when a mark was stored; false
    // without a clip mesh, when the clip query finds nothing, when no triangle lies within reach, and (with a
    // warning naming the texture) when the mark has more vertices than the cluster holds.
    bool add_decal(const TextureImage& image, const DecalRequest& request);
    // Cluster::update of every cluster, dt in seconds.
    void update(f32 dt);
    // Every cluster loses its marks; clusters and scene stay.
    void clear();

    // The first cluster of the texture, or null.
    Cluster* find_cluster(Texture_ref texture) const;
    const Array<Cluster*>& clusters() const { return _clusters; }
    VisualWorld3D::Scene* scene() const { return _scene; }
    ClipMesh* clip_mesh() const { return _clip_mesh; }
    u32 vertices_per_cluster() const { return _vertices_per_cluster; }
    i32 priority() const { return _priority; }
    f32 lift() const { return _lift; }
    bool overlap_allowed() const { return (_flags & setReplaceOverlapped) == 0; }
    // The request of the latest add_decal and the number of requests so far, whatever became of them.
    const DecalRequest& last_request() const { return _last_request; }
    u32 request_count() const { return _request_count; }

    // Forgets the shader references of the draws, which are looked up again at the next draw (after the
    // resources were reloaded).
    static void forget_resources();

private:
    Cluster* make_cluster(Texture_ref texture);

    VisualWorld3D::Scene* _scene = nullptr;
    ClipMesh* _clip_mesh = nullptr;
    DecalRequest _last_request;
    u32 _request_count = 0;
    Array<Cluster*> _clusters;
    u32 _vertices_per_cluster = 1024;
    i32 _priority = 0;
    f32 _lift = 0.0f;
    u8 _flags = setReplaceOverlapped;
};

} // namespace game3d
