// VisualTriMesh: drawing for one render pass and back-to-front sorting of an instance's triangles.
#include "Engine/Visual/v_TriMesh.h"

#include "Core/base/Debug.h"
#include "Core/ct/Handle.h"
#include "Core/ct/Sort.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"

#include <cstring>

namespace {

constexpr u32 TriangleList = 4;
constexpr i32 BlendOpaque = 1;
constexpr u32 PassOpaque = 0, PassTransparent = 1, PassDebug = 2, PassDepth = 4, PassAmbientOcclusion = 6, LastPass = 7;
constexpr f32 ResortCosine = 0.97f;
constexpr f32 KeyScale = 1000.0f;

// The name hashes of the pipeline variables the draw sets.
struct VariableHashes {
    u32 xform, world, world_inverse, morphing_ratio;
};
const VariableHashes& vars() {
    static const VariableHashes hashes = {StringUtil::hash("VP__XFORM"), StringUtil::hash("VP__WORLD"),
                                          StringUtil::hash("VP__WORLD_INVERSE"),
                                          StringUtil::hash("VP__MORPHING_RATIO")};
    return hashes;
}

// ---- the pass rule ----

struct PassChoice {
    bool drawn;
    bool depth_writes_off;
};

PassChoice pass_choice(u32 pass, const VisualMaterial* material, bool see_through) {
    if (!material)
        return {false, false};
    const bool opaque = material->key().fields[MaterialKey::fieldBlending] == BlendOpaque;
    const bool moved = opaque && see_through;
    if (pass == PassOpaque)
        return {opaque && !see_through, false};
    if (pass == PassTransparent)
        return {!opaque || see_through, moved};
    if (pass >= 3 && pass <= LastPass)
        return {true, moved};
    return {false, false};
}

// ---- transforms ----

// The inverse of a rotation times a uniform scale: row k of the 3x3 is column k over its squared length,
// the translation -(a_k . t) / |a_k|^2. At unit scale this is the transpose.
Matrix4 rigid_inverse(const Matrix4& w) {
    Matrix4 out;
    for (u32 k = 0; k < 3; ++k) {
        const Vector3 a(w.m[k], w.m[4 + k], w.m[8 + k]);
        const f32 sq = a.length_sq();
        const f32 f = sq > 0.0f ? 1.0f / sq : 0.0f;
        out.m[4 * k + 0] = a.x * f;
        out.m[4 * k + 1] = a.y * f;
        out.m[4 * k + 2] = a.z * f;
        out.m[4 * k + 3] = -(a.x * w.m[3] + a.y * w.m[7] + a.z * w.m[11]) * f;
    }
    return out;
}

Matrix4 general_inverse(const Matrix4& w) {
    Matrix4 out;
    w.inverse(&out);
    return out;
}

// ---- the triangle sort ----

struct SortEntry {
    u32 key;
    u32 i0, i1, i2;
};

Array<SortEntry>& scratch() {
    static Array<SortEntry> entries(MemoryManager::tmp_allocator());
    return entries;
}

// 1000 x the distance sum, truncated; saturating at the u32 range, NaN giving 0.
u32 sort_key(f32 distance_sum) {
    const f64 v = f64(distance_sum) * f64(KeyScale);
    if (!(v > 0.0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : u32(v);
}

// Descending by key over [lo, hi], in the order of the core's quicksort.
void sort_descending(SortEntry* e, i32 lo, i32 hi) {
    containers::sort(e, lo, hi, [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
}

f32 distance_sq(const Vector3& c, const f32* positions, u32 index, u32 count) {
    if (index >= count)
        return c.length_sq();
    const f32* p = positions + 3 * index;
    const f32 dx = c.x - p[0], dy = c.y - p[1], dz = c.z - p[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

const Matrix4* VisualTriMesh::Transforms::at(u32 index) const {
    if (!ASSERT(index < _count) || !_data)
        return nullptr;
    return &_data[index];
}

void VisualTriMesh::draw(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt) {
    if (opt.materials)
        bind_materials(*opt.materials);
    if (opt.flags & DrawOptions::flagSkinned) {
        ASSERT(opt.xform.count());
        draw_skinned(render, pass, world, opt);
        return;
    }
    Matrix4 scaled = world;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            scaled.m[4 * r + c] *= scale;
    draw_static(render, pass, scaled, opt);
}

void VisualTriMesh::path_transforms(u32 pass, const Matrix4& world, Matrix4& placed, Matrix4& xform) const {
    Matrix4 view_proj;
    if (pass == PassDepth) {
        VisualWorld3D* vw = VisualWorld3D::Instance();
        Matrix4::multiply(&view_proj, vw->light_proj_matrix(), vw->light_view_matrix());
    } else {
        Matrix4::multiply(&view_proj, VisualWorld3D::camera_projection(), VisualWorld3D::camera_view());
    }
    placed = world;
    if (has_pivot) {
        const Vector3 t = world.transform_vector(-pivot);
        placed.m[3] += t.x;
        placed.m[7] += t.y;
        placed.m[11] += t.z;
    }
    Matrix4::multiply(&xform, view_proj, placed);
}

bool VisualTriMesh::bind_indexed_stream(RenderDX9& render) {
    if (_elem.empty() || !_elem[0].index_buffer || !_vb)
        return false;
    render.set_stream_source(0, _vb, 0, vertex_stride);
    return true;
}

void VisualTriMesh::bind_element_inputs(RenderDX9& render, const DrawOptions& opt) {
    if (_vdecl)
        render.set_vertex_decl(_vdecl);
    if (Handle::get(opt.stage2_texture.handle))
        render.set_texture(2, opt.stage2_texture);
}

void VisualTriMesh::draw_element(RenderDX9& render, u32 index, const DrawOptions& opt, u32 indexed_vertices,
                                 bool& stream0_at_zero) {
    const Element& e = _elem[index];
    if (e.index_buffer) {
        // A non-indexed element before this one moved stream 0; indexed draws count from vertex 0.
        if (!stream0_at_zero) {
            render.set_stream_source(0, _vb, 0, vertex_stride);
            stream0_at_zero = true;
        }
        IndexBufferDX9* indices = e.index_buffer;
        if (opt.instance && index < opt.instance->elements.count() && opt.instance->elements[index].sorted_ib)
            indices = opt.instance->elements[index].sorted_ib;
        render.set_index_buffer(indices);
        render.indexed_primitive(TriangleList, e.tri_count, 0, indexed_vertices);
    } else {
        render.set_stream_source(0, _vb, e.first_vertex * vertex_stride, vertex_stride);
        stream0_at_zero = e.first_vertex == 0;
        render.primitive(TriangleList, e.tri_count, 0);
    }
}

void VisualTriMesh::draw_static(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt) {
    ASSERT(_materials_bound);
    ASSERT(_vb);
    if (pass == PassDebug || pass > LastPass)
        return;
    Matrix4 placed, xform;
    path_transforms(pass, world, placed, xform);
    const Matrix4 inverse = (opt.flags & DrawOptions::flagRigid) ? rigid_inverse(placed) : general_inverse(placed);

    const f32 r = opt.morph_ratio;
    RenderPipeline::set_static_4f(vars().morphing_ratio, r, r, r, 1.0f);
    RenderPipeline::set_static_4x4f(vars().xform, xform.m);
    RenderPipeline::set_static_4x4f(vars().world, placed.m);
    if (pass == PassAmbientOcclusion) {
        Matrix4 view_world;
        Matrix4::multiply(&view_world, VisualWorld3D::camera_view(), placed);
        RenderPipeline::set_static_4x4f(vars().world_inverse, view_world.m);
    } else {
        RenderPipeline::set_static_4x4f(vars().world_inverse, inverse.m);
    }
    if (opt.instance)
        sort_triangles(*opt.instance, VisualWorld3D::camera_position(), world);
    RenderPipeline::upload_static_vars(render);

    bool stream0_at_zero = bind_indexed_stream(render);
    if (opt.morph_map >= 0 && u32(opt.morph_map) < morph_map_count && _morph_vb) {
        const u64 offset = u64(u32(opt.morph_map)) * vertex_count * morph_stride;
        if (offset < _morph_data_size)
            render.set_stream_source(1, _morph_vb, u32(offset), morph_stride);
    }
    render.set_ps_const_f(15, placed.m, 3);
    render.set_ps_const_f(5, opt.colour, 1);

    const bool see_through = (opt.flags & DrawOptions::flagSeeThrough) != 0;
    for (u32 i = 0; i < _elem.count(); ++i) {
        VisualMaterial* material = const_cast<VisualMaterial*>(_elem[i].material);
        const PassChoice choice = pass_choice(pass, material, see_through);
        if (!choice.drawn || !_vb)
            continue;
        material->begin(render, int(pass));
        if (choice.depth_writes_off)
            render.set_z_write(false);
        bind_element_inputs(render, opt);
        draw_element(render, i, opt, vertex_count, stream0_at_zero);
        material->end(render, int(pass));
        if (choice.depth_writes_off)
            render.set_z_write(true);
    }
}

void VisualTriMesh::draw_skinned(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt) {
    ASSERT(_materials_bound);
    ASSERT(_vb);
    ASSERT(_elem.count());
    if (pass == PassDebug || pass > LastPass)
        return;
    Matrix4 placed, xform;
    path_transforms(pass, world, placed, xform);
    const Matrix4 inverse = general_inverse(placed);
    if (opt.instance)
        sort_triangles(*opt.instance, VisualWorld3D::camera_position(), world);
    RenderPipeline::set_static_4x4f(vars().xform, xform.m);
    RenderPipeline::set_static_4x4f(vars().world, placed.m);
    RenderPipeline::set_static_4x4f(vars().world_inverse, inverse.m);
    bool stream0_at_zero = bind_indexed_stream(render);
    RenderPipeline::upload_static_vars(render);
    render.set_ps_const_f(15, placed.m, 3);
    render.set_ps_const_f(5, opt.colour, 1);

    const u32 vertices = vertex_stride ? _vertex_data_size / vertex_stride : 0;
    const bool see_through = (opt.flags & DrawOptions::flagSeeThrough) != 0;
    for (u32 i = 0; i < _elem.count(); ++i) {
        const Element* elem = &_elem[i];
        ASSERT(elem->bone_index.count() <= 46);
        const u32 palette = elem->bone_index.count() < MaxPalette ? elem->bone_index.count() : MaxPalette;
        VisualMaterial* material = const_cast<VisualMaterial*>(elem->material);
        const PassChoice choice = pass_choice(pass, material, see_through);
        const bool drawn = choice.drawn && _vb;
        // The palette follows begin: its texture-coordinate generation writes from c67 as well.
        if (drawn)
            material->begin(render, int(pass));
        for (u32 j = 0; j < palette; ++j)
            if (const Matrix4* m = opt.xform.at(elem->bone_index[j]))
                render.set_vs_const_f(PaletteRegister + 4 * j, m->m, 4);
        if (!drawn)
            continue;
        bind_element_inputs(render, opt);
        draw_element(render, i, opt, vertices, stream0_at_zero);
        material->end(render, int(pass));
    }
}

// ---- sorting ----

const f32* VisualTriMesh::cpu_positions() {
    if (_positions)
        return _positions;
    if (!_vb || !vertex_stride)
        return nullptr;
    const u8* bytes = static_cast<const u8*>(_vb->lock(0, 0));
    if (!bytes)
        return nullptr;
    const u32 held = _vertex_data_size / vertex_stride;
    const u32 copied = vertex_count < held ? vertex_count : held;
    f32* out = static_cast<f32*>(MemoryManager::alloc((held ? held : 1) * 3 * sizeof(f32)));
    if (out) {
        std::memset(out, 0, (held ? held : 1) * 3 * sizeof(f32));
        for (u32 v = 0; v < copied; ++v)
            std::memcpy(out + 3 * v, bytes + size_t(v) * vertex_stride + position_offset, 3 * sizeof(f32));
    }
    _vb->unlock();
    _positions = out;
    return out;
}

void VisualTriMesh::sort_triangles(InstanceData& instance, const Vector3& camera_pos, const Matrix4& world) {
    Vector3 d = Vector3(world.m[3], world.m[7], world.m[11]) - camera_pos;
    const f32 length = d.length();
    if (length > 1e-6f)
        d = d * (1.0f / length);
    if (instance.first_sort) {
        instance.first_sort = false;
        instance.last_view_dir = d;
    } else if (d.dot(instance.last_view_dir) > ResortCosine) {
        return;
    }
    const f32* positions = cpu_positions();
    if (!positions)
        return;
    const Vector3 camera = general_inverse(world).transform_point(camera_pos);
    for (u32 i = 0; i < _elem.count(); ++i) {
        InstanceElement* sorted = i < instance.elements.count() ? &instance.elements[i] : nullptr;
        sort_element(i, sorted, camera, positions);
    }
    instance.last_view_dir = d;
}

void VisualTriMesh::sort_element(u32 index, InstanceElement* inst_e, const Vector3& camera, const f32* positions) {
    const Element& e = _elem[index];
    Array<SortEntry>& entries = scratch();
    if (entries.count() < e.tri_count && !entries.resize(e.tri_count))
        return;
    if (!e.index_buffer) {
        ASSERT_TEXT(false, "notimpl");
        return;
    }
    const u16* indices = static_cast<const u16*>(e.index_buffer->lock(0, e.tri_count * 3, true));
    if (!indices)
        return;
    const u32 held = vertex_stride ? _vertex_data_size / vertex_stride : 0;
    SortEntry* s = entries.data();
    for (u32 t = 0; t < e.tri_count; ++t) {
        const u32 i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        const f32 sum = distance_sq(camera, positions, i0, held) + distance_sq(camera, positions, i1, held) +
                        distance_sq(camera, positions, i2, held);
        s[t] = {sort_key(sum), i0, i1, i2};
    }
    e.index_buffer->unlock();
    if (!e.sort_groups.empty()) {
        for (const SortGroup& g : e.sort_groups)
            if (g.tri_count > 1 && u32(g.first_tri) + g.tri_count <= e.tri_count)
                sort_descending(s, i32(g.first_tri), i32(g.first_tri) + i32(g.tri_count) - 1);
    } else if (e.tri_count > 1) {
        sort_descending(s, 0, i32(e.tri_count) - 1);
    }
    if (!inst_e || !ASSERT(inst_e->sorted_ib))
        return;
    u16* out = static_cast<u16*>(inst_e->sorted_ib->lock(0, e.tri_count * 3, false));
    if (!out)
        return;
    for (u32 t = 0; t < e.tri_count; ++t) {
        out[3 * t] = u16(s[t].i0);
        out[3 * t + 1] = u16(s[t].i1);
        out[3 * t + 2] = u16(s[t].i2);
    }
    inst_e->sorted_ib->unlock();
}
