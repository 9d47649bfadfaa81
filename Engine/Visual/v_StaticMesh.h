// VisualStaticMesh: the scene node of one rigid mesh. The mesh is a shared, read-only resource of the class
// "StaticMesh2" (VisualStaticMesh::Data, payload version 20) kept in a pool that the visual world registers:
// a main triangle mesh with its material group, an optional proxy mesh with its own group (drawn in pass
// kind 7), a bounding sphere, a bounding box and a maximum visibility distance. Any number of nodes share one
// data resource; the node holds its handle and resolves it at every use, so a node whose data has gone
// draws nothing and reports no bounds.
//
// Per node: a wind sway computed here and handed to the vertex programs as "VP__SWAY_DIRECTION" and
// "VP__SWAY_PARAM" (the programs bend vertices above the minimum height); a private copy of the materials
// for colour correction, made by the first set_hsv; the instance data of depth-sorted meshes, made at the
// first draw that needs it.
//
// Payload after the 20-byte record header (little-endian): 4 bytes skipped; f32 sphere centre x, y, z,
// radius; f32 box minimum x, y, z, maximum x, y, z; f32 maximum visibility distance; the main "VMGR" block;
// u32 has proxy; the proxy "VMGR" block when it is not 0; the main "VMSH" block; the proxy "VMSH" block when
// it is not 0.
//
// Divisions are guarded: a mesh height, swing period or gust length at or below 1e-6 gives a reciprocal
// height of 0, no swing and a finished gust, never an infinity.
//
// Main thread only, like the two process-wide random sequences of the sway.
#pragma once

#include "Core/ct/Handle.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"

class VisualStaticMesh : public Node3D {
public:
    static constexpr const char* ClassName = "StaticMesh2";
    static constexpr u8 Version = 20;
    // The pass kind that draws the proxy mesh.
    static constexpr u32 ProxyPass = 7;
    // The class number of the data's handles.
    static constexpr u32 HandleType = 9;

    struct SwayState {
        f32 gust_time = 0.0f;
        f32 gust_duration = 0.00001f;
        f32 inv_height = 0.333f;
        f32 min_height = 0.1f;
        Vector3 from_dir{1.0f, 0.0f, 0.0f};
        Vector3 to_dir{1.0f, 0.0f, 0.0f};
        f32 phase_time = 0.0f;
        f32 period = 2.0f;
        f32 amplitude = 0.261799f;
        f32 gust_min = 5.0f;
        f32 gust_spread = 1.25f;
    };

    class Data : public VersionedResource {
    public:
        static constexpr const char* Channel = "VisualStaticMesh::Data";

        explicit Data(const char* name);
        ~Data() override;

        // The name, the visibility distance and the dumps of the main mesh and of the proxy mesh.
        void dump(u32 detail) override;
        Handle handle() const { return _handle; }

        VisualMaterialGroup material_group;
        VisualMaterialGroup proxy_material_group;
        VisualTriMesh mesh;
        VisualTriMesh proxy_mesh;
        BoundingSphere bsphere{Vector3(), 10000.0f};
        AABB bbox;
        f32 max_vis_distance = 10000.0f;
        bool has_proxy = false;

        // The sphere centre's y plus its radius.
        f32 height() const { return bsphere.center.y + bsphere.radius; }

    protected:
        bool load_payload(InStream& stream, const ResourceHeader& header) override;

    private:
        Handle _handle;
    };

    VisualStaticMesh();
    ~VisualStaticMesh() override;

    static const HString& static_class_name();
    const HString& class_name() const override { return static_class_name(); }

    // Binds the node to the "StaticMesh2" resource of that name and takes its visibility distance; false
    // (the node as it was) when the pool holds no such resource.
    bool set_mesh(const char* name);
    // The bound data, or null (never bound, or the resource has gone).
    Data* data() const;

    // Creates (keeping an existing one) or deletes the sway state.
    void enable_sway(bool on);
    // Period in seconds, amplitude in degrees, minimum height as a fraction of the mesh height; needs a sway
    // state and bound data.
    void set_sway_params(f32 period, f32 amplitude_deg, f32 min_height);
    // The shortest gust length; the random extra is a quarter of it.
    void set_sway_interval(f32 seconds);
    const SwayState* sway() const { return _sway; }

    // Colour correction of this node only, on its private copy of the main materials.
    void set_hsv(f32 hue, f32 saturation, f32 value);
    const VisualMaterialGroup* materials() const { return _materials; }
    const f32* hsv() const { return _hsv; }

    void set_rigid(bool rigid) { _rigid = rigid; }
    i32 scene_index() const { return _scene_index; }
    void set_scene_index(i32 index) { _scene_index = index; }

    void draw(RenderDX9& device, u32 pass) override;
    void end_batch() override {}
    void bounding_sphere(BoundingSphere& out) override;
    void bounding_box(AABB& out) override;
    void advance(f32 dt) override;

    // The process-wide "StaticMesh2" pool (a second register does nothing).
    static void register_pool();
    static void unregister_pool();
    static bool is_pool_registered();

private:
    // Points the shared mesh away from this node's private materials (they go, or the node moves to other data).
    void unbind_materials();
    // Writes the two sway variables of this node.
    void set_sway_vars();
    VisualTriMesh::InstanceData* instance_for(Data& data, RenderDX9& device);

    struct InstanceHolder {
        VisualTriMesh::InstanceData* data = nullptr;
    };

    Handle _mesh;
    InstanceHolder* _instance = nullptr;
    i32 _scene_index = -1;
    SwayState* _sway = nullptr;
    VisualMaterialGroup* _materials = nullptr;
    Texture_ref _texture2{};
    f32 _color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 _hsv[3] = {0.0f, 1.0f, 1.0f};
    bool _rigid = false;
};
