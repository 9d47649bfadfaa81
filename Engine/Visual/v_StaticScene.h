// VisualStaticScene: the unmoving dressing of a location (placed meshes, billboards, lights, ambient colour,
// fog and light points) built into one scene of the visual world. The description is a shared, read-only
// resource of the class "StaticScene2" (VisualStaticScene::Data, payload version 22) kept in a pool that the
// visual world registers. build makes one VisualStaticMesh per object and one DynamicBillboard per billboard,
// hangs them all under one Null root node, inserts them into a new world scene and builds its spatial tree
// once; apply_environment pushes the lights, the ambient colour and the fog into the world.
//
// Payload after the 20-byte record header (little-endian): the name table; u32 scene flags; f32 cull
// radius; u32 count and 8-byte colour corrections; u32 count and 84-byte objects; u32 count and 80-byte
// billboards; 3 x f32 ambient; u32 count and 48-byte lights; 3 x f32 fog colour 1; 3 x f32 fog colour 2;
// f32 fog minimum and maximum distance; u32 count and 16-byte light points. Every count times its record
// size is checked against the bytes that remain before anything is allocated, and records are read field
// by field.
//
// Rotation-order bytes: 0 X, 1 Y, 2 Z; any other value applies no rotation in its step.
//
// Main thread only, like the world it builds into.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Engine/Visual/v_World3D.h"

class DynamicBillboard;
class Node3D;
class Null;
class VisualStaticMesh;

class VisualStaticScene {
public:
    static constexpr const char* ClassName = "StaticScene2";
    static constexpr const char* Channel = "VisualStaticScene";
    static constexpr u8 Version = 22;
    // The class number of the data's handles.
    static constexpr u32 HandleType = 13;

    enum SceneFlags : u32 { staticSceneUpright = 0x08, staticSceneLit = 0x10 };
    enum ObjectFlags : u32 { objSway = 0x1, objShadowCaster = 0x2, objShadowReceiver = 0x4, objQuasiTrans = 0x8 };
    enum BillboardFlags : u32 {
        bbRotatedUV = 0x01,
        bbUpright = 0x02,
        bbWaving = 0x04,
        bbLit = 0x08,
        bbHeadingLocked = 0x10
    };
    static constexpr u16 NoColorCorrection = 0xFFFF;

    // The stored sizes of the records.
    static constexpr u32 ColorCorrectionBytes = 8;
    static constexpr u32 ObjectBytes = 84;
    static constexpr u32 BillboardBytes = 80;
    static constexpr u32 LightBytes = 48;
    static constexpr u32 LightPointBytes = 16;

    struct ColorCorrection {
        u16 unused;
        i16 hue;        // degrees
        u16 saturation; // x 8192
        u16 value;      // x 8192
    };

    struct Object {
        u32 mesh_index;
        const char* mesh_name; // from the name table; null for an index beyond it
        Vector3 position;
        Vector3 angles; // radians about X, Y and Z
        Vector3 scale;
        u8 rotation_order[3];
        u32 flags;
        f32 priority;
        f32 max_vis_distance;
        f32 sway_min_height;
        f32 sway_amplitude; // degrees
        f32 sway_period;
        f32 sway_interval;
        u16 color_correction;
    };

    struct Billboard {
        Vector3 position;
        f32 pivot;
        f32 width;
        f32 height;
        f32 extent_z;
        f32 rotation;
        u32 texture_index;
        const char* texture_name; // null for an index beyond the name table
        u8 color[4];              // r, g, b, a
        u8 blending;
        u8 overbright;
        f32 uv1[2];
        f32 uv2[2];
        f32 waving_period;
        f32 waving_magnitude;
        u32 flags;
        f32 priority;
    };

    struct Light {
        u32 type; // VisualWorld3D::LightType
        f32 color[4];
        f32 range;
        Vector3 position;
        Vector3 direction;
    };

    struct LightPoint {
        Vector3 position;
        u8 bytes[4];
    };

    class Data : public VersionedResource {
    public:
        static constexpr const char* Channel = "VisualStaticScene::Data";

        explicit Data(const char* name);
        ~Data() override;

        void dump(u32 detail) override;
        Handle handle() const { return _handle; }

        NameTable names;
        u32 flags = 0;
        f32 cull_radius = 0.0f;
        Array<ColorCorrection> color_corrections;
        Array<Object> objects;
        Array<Billboard> billboards;
        Array<Light> lights;
        Vector3 ambient;
        Vector3 fog_color1;
        Vector3 fog_color2;
        f32 fog_min_distance = 0.0f;
        f32 fog_max_distance = 0.0f;
        Array<LightPoint> light_points;

    protected:
        bool load_payload(InStream& stream, const ResourceHeader& header) override;
        // Frees the object records and clears the names; the other tables stay.
        bool do_unload() override;

    private:
        void free_tables();
        Handle _handle;
    };

    VisualStaticScene();
    // As unload, then frees both node arrays.
    ~VisualStaticScene();
    VisualStaticScene(const VisualStaticScene&) = delete;
    VisualStaticScene& operator=(const VisualStaticScene&) = delete;

    // Replaces whatever the object showed by the scene of the named "StaticScene2" resource; false (and the
    // object empty) when the resource is not found or no scene can be had.
    bool build(const char* name);
    // Removes the scene from the world and destroys every node; the object can be built again.
    void unload();
    // With keep false and a scene, the scene swaps places with the last scene of the world's drawing order.
    void bring_to_front(bool keep);
    // The resource's lights, ambient colour and fog into the world; nothing when the resource has gone.
    void apply_environment(VisualWorld3D& world);

    // The resource of the last build, or null.
    Data* data() const;
    VisualWorld3D::Scene* scene() const { return _scene; }
    Null* root() const { return _root; }
    const Array<VisualStaticMesh*>& meshes() const { return _meshes; }
    const Array<DynamicBillboard*>& billboards() const { return _billboards; }
    const AABB& mesh_bbox() const { return _mesh_bbox; }
    const AABB& bbox() const { return _bbox; }
    const BoundingSphere& bsphere() const { return _bsphere; }

    // The local transform of an object: T x R3 x R2 x R1 x S (a point is scaled, rotated by the axes of the
    // three order bytes in turn, then translated).
    static Matrix4 object_xform(const Object& object);
    // Whether the transform's three axis lengths differ pairwise by less than 1e-6 and its bottom row starts
    // with three zeros (each below 1e-6 in magnitude).
    static bool is_rigid(const Matrix4& m);

    // The process-wide "StaticScene2" pool (a second register does nothing).
    static void register_pool();
    static void unregister_pool();
    static bool is_pool_registered();

private:
    void build_objects(const Data& data);
    void build_billboards(const Data& data);
    void hang(Node3D* node);
    void compute_bounds();

    Handle _data;
    Array<VisualStaticMesh*> _meshes;
    Array<DynamicBillboard*> _billboards;
    VisualWorld3D::Scene* _scene = nullptr;
    Null* _root = nullptr;
    BoundingSphere _bsphere;
    AABB _mesh_bbox;
    AABB _bbox;
};
