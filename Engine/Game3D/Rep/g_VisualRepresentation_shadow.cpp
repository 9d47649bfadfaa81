// VisualRepresentation: the dynamic shadow. The owner's multi-meshes are rendered along the sun into a pooled render
// target and laid as a decal on the clip-mesh triangles below the owner.
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

#include "Core/ct/Handle.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_TextureManager.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_RenderPipeline.h"

#include <cmath>

namespace game3d {

namespace {

constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 CmpLessEqual = 4;     // D3DCMP_LESSEQUAL
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA
constexpr u32 MaxCorners = 2000;
constexpr f32 MaxAngle = 1.5533427f; // 89 degrees
constexpr f32 Eps = 1e-6f;

// What every shadow shares for the process: the camera, the clip output and its normals, the decal's shaders.
struct ShadowState {
    cam::Camera camera;
    Array<Vector3> corners{MemoryManager::tmp_allocator()};
    Array<ClipMesh::TexCoord> texcoords{MemoryManager::tmp_allocator()};
    Array<Vector3> face_normals{MemoryManager::tmp_allocator()};
    Array<Vector3> vertex_normals{MemoryManager::tmp_allocator()};
    bool looked_up = false;
    VertexDecl_ref decl{};
    VertexProg_ref prog{};
    FragmentShader_ref shader{};
    u32 xform = StringUtil::hash("VP__XFORM");
    u32 world_inverse = StringUtil::hash("VP__WORLD_INVERSE");
};

ShadowState& shared_shadow() {
    static ShadowState s;
    return s;
}

bool same_point(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) <= Eps && std::fabs(a.y - b.y) <= Eps && std::fabs(a.z - b.z) <= Eps;
}

} // namespace

Vector3 VisualRepresentation::shadow_direction(const VisualWorld3D::Light* lights, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (lights[i].type == VisualWorld3D::lightDistant)
            return lights[i].direction;
    return Vector3(0.0f, -1.0f, 0.0f);
}

void VisualRepresentation::update_shadow(f32 x, f32 y, f32 z, i32 tag_mask, f32 push, RenderDX9& renderer) {
    ShadowState& st = shared_shadow();
    const f32 s = _shadow_size;
    const Vector3 p(x, y, z);
    const DynArray<VisualWorld3D::Light>& lights = VisualWorld3D::Instance()->lights();
    const Vector3 d = shadow_direction(lights.data(), lights.count());
    const Vector3 origin = p - d * (2.0f * s);
    const Vector3 h = std::fabs(d.x) < Eps && std::fabs(d.z) < Eps ? Vector3(0, 1, 1) : Vector3(0, 1, 0);
    const Vector3 a = h.cross(d).safe_normalized();
    const Vector3 b = d.cross(a).safe_normalized();

    ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    ClipMesh::ClipSettings settings;
    settings.max_angle = MaxAngle;
    settings.max_depth = _shadow_thickness + 2.0f * s;
    settings.tag_mask = u32(tag_mask);
    settings.check_angle = 1;
    settings.check_depth = 1;
    settings.check_tag_mask = tag_mask != -1;
    // The query's height runs along a, its width along d x a = b: the camera below has a as up and b as side.
    const bool succeeded =
        clip && clip->clip_triangles(origin, d, a, s, s, st.corners, st.texcoords, settings) && !st.corners.empty();
    if (succeeded) {
        const u32 n = st.corners.count();
        if (n > MaxCorners || n != st.texcoords.count())
            return;
        const u32 triangles = n / 3;
        if (st.face_normals.count() < triangles && !st.face_normals.resize(triangles))
            return;
        if (st.vertex_normals.count() < n && !st.vertex_normals.resize(n))
            return;
        for (u32 t = 0; t < triangles; ++t) {
            const Vector3& c0 = st.corners[3 * t];
            const Vector3 cr = (st.corners[3 * t + 1] - c0).cross(st.corners[3 * t + 2] - c0);
            const f32 len = cr.length();
            st.face_normals[t] = len > Eps ? cr * (1.0f / len) : Vector3(0, 0, 0);
        }
        for (u32 i = 0; i < n; ++i) {
            Vector3 sum(0, 0, 0);
            for (u32 t = 0; t < triangles; ++t)
                if (same_point(st.corners[i], st.corners[3 * t]) || same_point(st.corners[i], st.corners[3 * t + 1]) ||
                    same_point(st.corners[i], st.corners[3 * t + 2]))
                    sum = sum + st.face_normals[t];
            const f32 sq = sum.length_sq();
            st.vertex_normals[i] = sq > Eps ? sum * (1.0f / std::sqrt(sq)) : sum;
        }
        if (!_shadow_vertices.resize(triangles * 3))
            return;
        for (u32 i = 0; i < triangles * 3; ++i) {
            const Vector3 q = st.corners[i] + st.vertex_normals[i] * push;
            // The query's u runs against the camera's side axis b (its width axis is d x a = b, counted from the
            // far edge): mirrored here so that the decal reads the rendered silhouette in place.
            _shadow_vertices[i] = {q.x, q.y, q.z, 1.0f - st.texcoords[i].u, st.texcoords[i].v};
        }
    } else if (clip && clip->data() && clip->collision_object()) {
        // The query ran and found nothing: the last geometry stays and no target is taken.
        return;
    }

    if (!Handle::get(_shadow_texture.handle))
        vfx::TextureManager::Instance()->alloc_render_target(_shadow_texture, _shadow_texture_size,
                                                             _shadow_texture_size);
    if (!Handle::get(_shadow_texture.handle))
        return;

    st.camera.set_axes(d, a, b, origin);
    st.camera.set_ortho(s, s);
    st.camera.set_clip_distances(1.0f, 3.0f * s);
    VisualWorld3D* world = VisualWorld3D::Instance();
    cam::Camera* previous_camera = world->camera();
    world->set_camera(&st.camera);

    TextureDX9* previous_target = renderer.render_target();
    renderer.set_render_target(_shadow_texture);
    renderer.begin();
    renderer.clear(0u);
    renderer.set_z_enable(false);
    renderer.set_z_write(false);
    renderer.set_alpha_blend(false);
    for (Part& record : _parts)
        if (record.type == partMultiMesh && record.object)
            record.object->draw(renderer, 0);
    renderer.end();
    renderer.set_render_target(previous_target);
    renderer.set_z_enable(true);
    renderer.set_z_write(true);

    world->set_camera(previous_camera);
}

void VisualRepresentation::draw_shadow(RenderDX9& renderer) {
    if (!Handle::get(_shadow_texture.handle))
        return;
    ShadowState& st = shared_shadow();
    // Looked up once; again only after the video system that resolved them has gone.
    if (!st.looked_up || !Handle::get(st.decl.handle) || !Handle::get(st.prog.handle) ||
        !Handle::get(st.shader.handle)) {
        VideoSystem* video = VideoSystem::Instance();
        st.decl = video->get_vertex_decl("VDecl/PT");
        st.prog = video->get_vertex_prog("VProg/decal_unlit");
        st.shader = video->get_fragment_shader("FShader/decal_fill");
        st.looked_up = true;
    }
    if (_shadow_vertices.empty())
        return;
    renderer.set_vertex_decl(st.decl);
    renderer.set_vertex_prog(st.prog);
    renderer.set_fragment_shader(st.shader);

    Matrix4 view_projection;
    Matrix4::multiply(&view_projection, VisualWorld3D::camera_projection(), VisualWorld3D::camera_view());
    const Matrix4 identity;
    RenderPipeline::set_static_4x4f(st.xform, view_projection.m);
    RenderPipeline::set_static_4x4f(st.world_inverse, identity.m);
    RenderPipeline::upload_static_vars(renderer);
    const f32 colour[4] = {_shadow_color[0], _shadow_color[1], _shadow_color[2], _shadow_opacity};
    renderer.set_vs_const_f(22, colour, 1);

    renderer.set_z_write(false);
    renderer.set_z_enable(true);
    renderer.set_z_func(CmpLessEqual);
    renderer.set_alpha_blend(true);
    renderer.set_blend_func(BlendSrcAlpha, BlendInvSrcAlpha);
    renderer.set_texture(0, _shadow_texture);
    renderer.primitive_up(TriangleList, _shadow_vertices.count() / 3, _shadow_vertices.data(), sizeof(ShadowVertex));

    renderer.set_texture(0, Texture_ref{});
    renderer.apply_textures();
    vfx::TextureManager::Instance()->free_render_target(_shadow_texture);
    _shadow_texture = Texture_ref{};
    renderer.set_z_write(true);
    renderer.set_alpha_blend(false);
}

} // namespace game3d
