#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Color4.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_Texture.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_Scene.h"

#include <cstring>

namespace game3d {

namespace {

constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA
constexpr u32 LayerCount = 32;
constexpr u32 ScratchStep = 1024;
constexpr u32 DecalStep = 8;
constexpr u32 DecalsReserved = 32;
constexpr u32 OpaqueWhite = 0xFFFFFFFFu;

// What every request shares: the clip query's output, the triangles kept of it and their normals.
struct Scratch {
    Array<Vector3> clipped{MemoryManager::tmp_allocator()};
    Array<ClipMesh::TexCoord> clipped_uv{MemoryManager::tmp_allocator()};
    Array<Vector3> kept{MemoryManager::tmp_allocator()};
    Array<ClipMesh::TexCoord> kept_uv{MemoryManager::tmp_allocator()};
    Array<Vector3> face_normals{MemoryManager::tmp_allocator()};
    Array<Vector3> vertex_normals{MemoryManager::tmp_allocator()};
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// The references of the draws, looked up at the first draw after start or forget_resources.
struct Shaders {
    bool looked_up = false;
    VertexDecl_ref decl;
    VertexProg_ref prog;
    FragmentShader_ref shader;
};

Shaders& shaders() {
    static Shaders s;
    return s;
}

u32 hash_of(const char* name) {
    return StringUtil::hash(name);
}

// clamp(x) to [0, 1] with the engine's tolerance, x 255, truncated; NaN gives 0.
u32 alpha_byte(f32 x) {
    const f32 scaled = Mathf::clamp(x, 0.0f, 1.0f) * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : u32(scaled);
}

u32 white_with_alpha(u32 alpha) {
    return alpha << 24 | 0x00FFFFFFu;
}

// Colour4 white of that alpha, packed A8R8G8B8 with each channel truncated.
u32 packed_white(f32 alpha) {
    const Color4 c(1.0f, 1.0f, 1.0f, alpha);
    return alpha_byte(c.a) << 24 | alpha_byte(c.r) << 16 | alpha_byte(c.g) << 8 | alpha_byte(c.b);
}

bool boxes_overlap(const AABB& a, const AABB& b) {
    const Vector3 ca = a.center(), cb = b.center(), ea = a.extent(), eb = b.extent();
    return Mathf::abs(ca.x - cb.x) <= ea.x + eb.x && Mathf::abs(ca.y - cb.y) <= ea.y + eb.y &&
           Mathf::abs(ca.z - cb.z) <= ea.z + eb.z;
}

const char* texture_name(Texture_ref texture) {
    const auto* resource = static_cast<Texture*>(Handle::get(texture.handle));
    return resource ? resource->name().text() : "";
}

} // namespace

// ---- the cluster -------------------------------------------------------------------------------------------

DynDecalSet::Cluster::Cluster(Texture_ref texture, u32 capacity, i32 priority) : _texture(texture) {
    _vertex.resize(capacity);
    // Room for the marks a busy fight leaves at once (a wizard's summons each mark the ground they rise from), so
    // that a new mark takes no block while the cluster's vertices still hold it.
    _decal.reserve(DecalsReserved);
    set_sort_order(priority);
    set_vis_distance(10000.0f);
}

const HString& DynDecalSet::Cluster::class_name() const {
    static const HString name("game3d.DynDecalSet.Cluster");
    return name;
}

void DynDecalSet::Cluster::bounding_sphere(BoundingSphere& out) {
    const Vector3 e = _box.extent();
    out.center = _box.center();
    out.radius = Mathf::max(e.x, Mathf::max(e.y, e.z));
    out.radius_sq = out.radius * out.radius;
}

void DynDecalSet::Cluster::bounding_box(AABB& out) {
    out = _box;
}

void DynDecalSet::Cluster::set_colors(const Decal& decal, u32 color) {
    for (u32 i = 0; i < decal.vertex_count; ++i)
        _vertex[decal.vb_offset + i].color = color;
}

void DynDecalSet::Cluster::remove(u32 index) {
    if (!ASSERT_TEXT(index < _decal.count(), "i < _used"))
        return;
    const u32 start = _decal[index].vb_offset, count = _decal[index].vertex_count, end = start + count;
    if (!ASSERT_TEXT(end <= _used, "vcnt <= _vertex.count()"))
        return;
    std::memmove(_vertex.data() + start, _vertex.data() + end, (_used - end) * sizeof(DecalVertex));
    _used -= count;
    _decal.erase(&_decal[index]);
    for (Decal& d : _decal)
        if (d.vb_offset >= end)
            d.vb_offset -= count;
}

DecalVertex* DynDecalSet::Cluster::reserve(u32 n) {
    while (u64(_used) + n > _vertex.count() && _decal.count() > 0) {
        ASSERT_TEXT(_decal[0].vb_offset == 0, "decal->vb_offset == 0");
        if (!ASSERT_TEXT(_decal[0].vertex_count <= _vertex.count(), "vcnt <= _vertex.count()"))
            break;
        remove(0);
    }
    return _vertex.data() + _used;
}

u32 DynDecalSet::Cluster::pick_layer(Decal& decal) const {
    u32 occupied = 0;
    for (const Decal& other : _decal) {
        if (&other == &decal)
            continue;
        if (other.radius2 + decal.radius2 > (other.centre - decal.centre).length_sq())
            occupied |= other.layer_bit;
    }
    u32 layer = 0;
    while (layer < LayerCount && (occupied >> layer & 1u) != 0)
        ++layer;
    decal.layer_bit = 1u << (layer % LayerCount);
    return layer;
}

void DynDecalSet::Cluster::remove_overlapped() {
    if (_decal.count() < 2)
        return;
    u32 i = 0;
    while (i + 1 < _decal.count()) {
        if (boxes_overlap(_decal[i].box, _decal.last()->box))
            remove(i);
        else
            ++i;
    }
}

void DynDecalSet::Cluster::include_newest() {
    const Decal* newest = _decal.last();
    if (!newest)
        return;
    if (_decal.count() == 1) {
        _box = newest->box;
        return;
    }
    const Vector3& lo = newest->box.min_pt;
    const Vector3& hi = newest->box.max_pt;
    _box.min_pt =
        Vector3(Mathf::min(_box.min_pt.x, lo.x), Mathf::min(_box.min_pt.y, lo.y), Mathf::min(_box.min_pt.z, lo.z));
    _box.max_pt =
        Vector3(Mathf::max(_box.max_pt.x, hi.x), Mathf::max(_box.max_pt.y, hi.y), Mathf::max(_box.max_pt.z, hi.z));
}

void DynDecalSet::Cluster::update(f32 dt) {
    u32 i = 0;
    while (i < _decal.count()) {
        Decal& d = _decal[i];
        if (d.flags & Decal::decalFadingIn) {
            d.age += dt;
            if (d.age > d.fade_in) {
                d.age = 0.0f;
                d.flags = u8(d.flags & ~Decal::decalFadingIn);
                set_colors(d, OpaqueWhite);
            } else {
                set_colors(d, white_with_alpha(alpha_byte(d.age / d.fade_in)));
            }
        } else if ((d.flags & Decal::decalTemporary) && (d.flags & Decal::decalFadingOut)) {
            d.age += dt;
            if (d.age > d.fade_out) {
                remove(i);
                continue;
            }
            set_colors(d, white_with_alpha(alpha_byte(1.0f - d.age / d.fade_out)));
        } else if (d.flags & Decal::decalTemporary) {
            d.age += dt;
            if (d.life < d.age) {
                d.flags = u8(d.flags | Decal::decalFadingOut);
                d.age -= d.life;
            }
        }
        ++i;
    }
}

void DynDecalSet::Cluster::clear() {
    _decal.clear();
    _used = 0;
}

void DynDecalSet::Cluster::draw(RenderDX9& device, u32 pass) {
    if (pass != VisualWorld3D::passTransparent)
        return;
    Shaders& s = shaders();
    if (!s.looked_up) {
        VideoSystem* video = VideoSystem::Instance();
        s.decl = video->get_vertex_decl("VDecl/PNTC");
        s.prog = video->get_vertex_prog("VProg/decal-colored");
        s.shader = video->get_fragment_shader("FShader/decal");
        s.looked_up = true;
    }
    if (_used == 0)
        return;
    device.set_vertex_decl(s.decl);
    device.set_vertex_prog(s.prog);
    device.set_fragment_shader(s.shader);

    static const u32 xform = hash_of("VP__XFORM"), world = hash_of("VP__WORLD"),
                     world_inverse = hash_of("VP__WORLD_INVERSE");
    Matrix4 view_projection;
    Matrix4::multiply(&view_projection, VisualWorld3D::camera_projection(), VisualWorld3D::camera_view());
    const Matrix4 identity;
    RenderPipeline::set_static_4x4f(xform, view_projection.m);
    RenderPipeline::set_static_4x4f(world, identity.m);
    RenderPipeline::set_static_4x4f(world_inverse, identity.m);
    RenderPipeline::upload_static_vars(device);
    const f32 colour_scale[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    device.set_vs_const_f(22, colour_scale, 1);

    device.set_alpha_blend(true);
    device.set_blend_func(BlendSrcAlpha, BlendInvSrcAlpha);
    device.set_z_write(false);
    device.set_texture(0, _texture);
    device.primitive_up(TriangleList, _used / 3, _vertex.data(), sizeof(DecalVertex));
    device.set_alpha_blend(false);
    device.set_z_write(true);
}

// ---- the set -----------------------------------------------------------------------------------------------

DynDecalSet::DynDecalSet() = default;

DynDecalSet::~DynDecalSet() {
    // The world destroys its scenes only at its own end or by remove_scene; a scene it no longer lists is gone.
    bool listed = false;
    if (_scene)
        for (VisualWorld3D::Scene* s : VisualWorld3D::Instance()->scenes())
            listed = listed || s == _scene;
    for (Cluster* c : _clusters) {
        if (listed)
            _scene->remove(c);
        delete c;
    }
    _clusters.clear();
}

void DynDecalSet::forget_resources() {
    shaders().looked_up = false;
}

bool DynDecalSet::configure(ClipMesh* clip_mesh, u32 vertices_per_cluster) {
    _clip_mesh = clip_mesh;
    _vertices_per_cluster = vertices_per_cluster;
    return true;
}

void DynDecalSet::set_overlap_allowed(bool allowed) {
    _flags = allowed ? u8(_flags & ~setReplaceOverlapped) : u8(_flags | setReplaceOverlapped);
}

void DynDecalSet::set_priority(i32 value) {
    _priority = value;
    for (Cluster* c : _clusters)
        c->set_sort_order(value);
}

void DynDecalSet::set_option(f32 lift) {
    _lift = lift;
}

DynDecalSet::Cluster* DynDecalSet::find_cluster(Texture_ref texture) const {
    for (Cluster* c : _clusters)
        if (c->texture().handle == texture.handle)
            return c;
    return nullptr;
}

DynDecalSet::Cluster* DynDecalSet::make_cluster(Texture_ref texture) {
    if (!_scene) {
        _scene = VisualWorld3D::Instance()->add_scene(nullptr);
        if (!_scene)
            return nullptr;
    }
    auto* c = new Cluster(texture, _vertices_per_cluster, _priority);
    if (!c)
        return nullptr;
    _clusters.push_back(c);
    _scene->insert(c);
    return c;
}

void DynDecalSet::update(f32 dt) {
    for (Cluster* c : _clusters)
        c->update(dt);
}

void DynDecalSet::clear() {
    for (Cluster* c : _clusters)
        c->clear();
}

bool DynDecalSet::add_decal(const TextureImage& image, const DecalRequest& request) {
    _last_request = request;
    ++_request_count;
    // 1. The texture's cluster.
    const TextureImage::Frame& frame = image.frame(0);
    Cluster* cluster = find_cluster(frame.texture);
    if (!cluster)
        cluster = make_cluster(frame.texture);
    if (!cluster || !_clip_mesh)
        return false;

    // 2-5. The clip mesh cut to the rectangle under the request.
    const Vector3 d = request.direction;
    const Vector3 r =
        Mathf::abs(d.x) < Mathf::Epsilon && Mathf::abs(d.z) < Mathf::Epsilon ? Vector3(0, 1, 1) : Vector3(0, 1, 0);
    const Vector3 t = r.cross(d);
    const Vector3 n = d.safe_normalized();
    const Vector3 up = d.cross(t).safe_normalized();
    const Vector2 pixels = frame.pixel_size();
    const f32 width = request.size, height = request.size / (pixels.x / pixels.y);
    ClipMesh::ClipSettings settings;
    settings.max_angle = request.max_angle;
    settings.tag_mask = request.tag_mask;
    settings.unused = frame.rotated ? 1 : 0;
    settings.check_angle = (request.flags & DecalRequest::requestFacingTest) ? 1 : 0;
    settings.check_tag_mask = (request.flags & DecalRequest::requestTagTest) ? 1 : 0;
    settings.check_depth = 0;
    Scratch& s = scratch();
    if (!_clip_mesh->clip_triangles(request.position, n, up, width, height, s.clipped, s.clipped_uv, settings))
        return false;

    // 6. The triangles within reach.
    s.kept.clear();
    s.kept_uv.clear();
    const f32 reach2 = request.reach * request.reach;
    for (u32 i = 0; i + 2 < s.clipped.count(); i += 3) {
        const f32 mean =
            ((s.clipped[i] - request.position).length_sq() + (s.clipped[i + 1] - request.position).length_sq() +
             (s.clipped[i + 2] - request.position).length_sq()) /
            3.0f;
        if (!(mean < reach2))
            continue;
        s.kept.insert_raw(s.kept.count(), 3, &s.clipped[i], ScratchStep);
        s.kept_uv.insert_raw(s.kept_uv.count(), 3, &s.clipped_uv[i], ScratchStep);
    }
    const u32 count = s.kept.count();
    if (count == 0 || s.kept_uv.count() != count)
        return false;
    if (count > cluster->capacity()) {
        Log::warning(Channel, "decal of %u vertices does not fit the %u of the cluster of \"%s\", dropped\n", count,
                     cluster->capacity(), texture_name(frame.texture));
        return false;
    }

    // 7-8. Room at the end of the storage, and the record.
    DecalVertex* out = cluster->reserve(count);
    Decal decal{};
    decal.vb_offset = cluster->used();
    decal.vertex_count = count;
    const f32 extent = 2.0f * Mathf::max(width, height);
    decal.radius2 = extent * extent;

    // 9-10. Face normals, and vertex normals smoothed over the triangles that share a vertex.
    s.face_normals.clear();
    s.vertex_normals.clear();
    for (u32 i = 0; i < count; i += 3) {
        Vector3 f = (s.kept[i + 1] - s.kept[i]).cross(s.kept[i + 2] - s.kept[i]);
        const f32 len = f.length();
        f = len > Mathf::Epsilon ? f / len : Vector3();
        s.face_normals.insert_raw(s.face_normals.count(), 1, &f, ScratchStep);
    }
    for (u32 v = 0; v < count; ++v) {
        Vector3 sum;
        for (u32 i = 0; i < count; i += 3)
            if (Vector3::nearly_equal(s.kept[v], s.kept[i]) || Vector3::nearly_equal(s.kept[v], s.kept[i + 1]) ||
                Vector3::nearly_equal(s.kept[v], s.kept[i + 2]))
                sum += s.face_normals[i / 3];
        const f32 len2 = sum.length_sq();
        if (len2 > Mathf::Epsilon)
            sum = sum / Mathf::sqrt(len2);
        s.vertex_normals.insert_raw(s.vertex_normals.count(), 1, &sum, ScratchStep);
    }

    // 11. The box before the lift.
    Vector3 lo(1000000.0f, 1000000.0f, 1000000.0f), hi(-1000000.0f, -1000000.0f, -1000000.0f);
    for (const Vector3& p : s.kept) {
        lo = Vector3(Mathf::min(lo.x, p.x), Mathf::min(lo.y, p.y), Mathf::min(lo.z, p.z));
        hi = Vector3(Mathf::max(hi.x, p.x), Mathf::max(hi.y, p.y), Mathf::max(hi.z, p.z));
    }
    decal.box.set(lo, hi);
    decal.centre = (lo + hi) * 0.5f;

    // 12. Phases.
    const bool fade_in = (request.flags & DecalRequest::requestFadeIn) != 0;
    decal.flags = u8((fade_in ? Decal::decalFadingIn : 0) |
                     ((request.flags & DecalRequest::requestTemporary) ? Decal::decalTemporary : 0));
    decal.fade_in = request.fade_in;
    decal.fade_out = request.fade_out;
    decal.life = request.life;
    decal.age = 0.0f;
    if (cluster->decals().insert_raw(cluster->decals().count(), 1, &decal, DecalStep) == Array<Decal>::npos)
        return false;
    Decal& stored = *cluster->decals().last();

    // 13. The layer and the lift.
    const u32 layer = cluster->pick_layer(stored);
    const f32 lift = f32(layer + 1) * LayerStep + _lift;

    // 14-16. The vertices.
    const u32 color = packed_white(fade_in ? 0.0f : 1.0f);
    for (u32 i = 0; i < count; ++i) {
        DecalVertex& v = out[i];
        v.position = s.kept[i] + s.vertex_normals[i] * lift;
        v.normal = s.vertex_normals[i];
        v.color = color;
        const f32 u = s.kept_uv[i].u, w = s.kept_uv[i].v;
        if (frame.rotated) {
            v.u = frame.ua + (1.0f - w) * (frame.ub - frame.ua);
            v.v = frame.va + u * (frame.vb - frame.va);
        } else {
            v.u = frame.ua + u * (frame.ub - frame.ua);
            v.v = frame.va + w * (frame.vb - frame.va);
        }
    }
    cluster->add_used(count);

    // 17-18. The cluster's box, and the older marks the new one replaces.
    cluster->include_newest();
    if (_flags & setReplaceOverlapped)
        cluster->remove_overlapped();
    return true;
}

} // namespace game3d
