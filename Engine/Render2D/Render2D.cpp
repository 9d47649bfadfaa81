#include "Engine/Render2D/Render2D.h"

#include "Engine/Render2D/Font.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/da/da_Enum.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"

#include <new>

// The module's own package (the 2D declaration and shaders), compiled into the program by the build.
extern const u8 render2d_package[];
extern const u32 render2d_package_size;

namespace {

const char* const Channel = "Render2D";
const char* const PackageName = "Render2D";
// A blend mode no batch has: the first batch of a flush always sets its own.
constexpr u32 NoBlendMode = 7;
// Image batches start at one of BatchColours addresses BatchColourStep bytes apart within a 4 KiB page.
constexpr u32 BatchColours = 32;
constexpr u32 BatchColourStep = 128;

f32 unit(f32 v) {
    if (!(v > 0.0f)) // NaN too
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

} // namespace

// ---- batches ----

void Render2D::destroy_image_batch(ImageBatch* batch) {
    void* block = batch->_block;
    batch->~ImageBatch();
    MemoryManager::free(block);
}

Texture_ref Render2D::ImageBatch::texture() const {
    if (_slot == NoTexture)
        return {};
    if (!ASSERT_TEXT(_slot < _owner->_texture_list.count(), "idx < _texture_list.count()"))
        return {};
    return _owner->_texture_list[_slot];
}

bool Render2D::ImageBatch::grow_to(u64 vertices) {
    if (!ASSERT_TEXT(vertices <= MaxVertices, "count <= MaxSize")) {
        _owner->report_full_batch(_layer);
        return false;
    }
    _storage.set_count(u32(vertices));
    _triangles_allocated = u32(vertices / 3);
    return true;
}

LineVertex2D* Render2D::LineBatch::reserve(u32 vertex_count) {
    if (!ASSERT(vertex_count % 2 == 0))
        return nullptr;
    const u64 needed = (u64(_frame_lines) + vertex_count / 2) * 2;
    if (needed > 0xFFFFFFFFull / sizeof(LineVertex2D)) {
        Log::error(Channel, "line batch of layer %u cannot hold %llu vertices, dropping lines\n", _layer,
                   (unsigned long long)needed);
        return nullptr;
    }
    if (needed > _storage.count() && !_storage.resize(u32(needed)))
        return nullptr;
    LineVertex2D* out = _storage.data() + _frame_lines * 2;
    _frame_lines += vertex_count / 2;
    if (_frame_lines > _lines_allocated)
        _lines_allocated = _frame_lines;
    return out;
}

// ---- the module ----

Render2D* Render2D::Instance() {
    static Render2D* instance = new Render2D();
    return instance;
}

Render2D::Render2D() = default;

Render2D::~Render2D() {
    for (ImageBatch* batch : _image_batches) {
        destroy_image_batch(batch);
    }
    for (LineBatch* batch : _line_batches) {
        batch->~LineBatch();
        MemoryManager::free(batch);
    }
    destroy_text_renderer(_text_renderer);
}

u32 Render2D::pack_colour(f32 red, f32 green, f32 blue, f32 alpha) {
    return u32(unit(alpha) * 255.0f) << 24 | u32(unit(red) * 255.0f) << 16 | u32(unit(green) * 255.0f) << 8 |
           u32(unit(blue) * 255.0f);
}

bool Render2D::do_initialize(DataTree::Node*) {
    ResourceCache* cache = ResourceCache::Instance();
    if (!cache->is_initialized())
        cache->initialize();
    bool ok = cache->is_package_loaded(PackageName);
    if (!ok) {
        InMemStream stream(render2d_package, render2d_package_size);
        ok = cache->load_builtin_package(stream, PackageName);
    }
    if (ok) {
        VideoSystem* video = VideoSystem::Instance();
        _std_vdecl = video->get_vertex_decl("VDecl/r2d.xyzuvc");
        _std_vprog = video->get_vertex_prog("VProg/r2d.default");
        _std_fshader = video->get_fragment_shader("FShader/r2d.default");
        const bool decl = ASSERT_TEXT(Handle::get(_std_vdecl.handle), "_std_vdecl.staticcast<VertexDecl>()");
        const bool prog = ASSERT_TEXT(Handle::get(_std_vprog.handle), "_std_vprog.staticcast<VertexProg>()");
        const bool shader = ASSERT_TEXT(Handle::get(_std_fshader.handle), "_std_fshader.staticcast<FragmentShader>()");
        ok = decl && prog && shader;
    }
    build_circle_table();
    if (!Enum::is_registered("BlurType")) {
        Enum::register_type("BlurType");
        Enum::register_item("BlurType", 0, "None");
        Enum::register_item("BlurType", 1, "Box");
        Enum::register_item("BlurType", 2, "Gaussian");
    }
    if (ok)
        FontList::register_pool();
    _initialized = ok;
    return ok;
}

bool Render2D::do_uninitialize() {
    if (!_initialized)
        return true;
    if (_render_in_progress) // a frame left open is abandoned, so that clear may run
        _render_in_progress = false;
    clear();
    _initialized = false;
    FontList::unregister_pool();
    ResourceCache::Instance()->unload_package(PackageName);
    _std_vdecl = {};
    _std_vprog = {};
    _std_fshader = {};
    return true;
}

void Render2D::begin() {
    if (!ASSERT(_initialized) || !ASSERT(!_render_in_progress))
        return;
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render) {
        Log::error(Channel, "no render, ignoring begin()\n");
        return;
    }
    Viewport viewport{};
    if (render->get_viewport(viewport)) {
        viewport.min_z = 0.0f;
        viewport.max_z = 0.0f;
        render->set_viewport(viewport);
    }
    _render_in_progress = true;
    _frame_number = _frame_number + 1 ? _frame_number + 1 : 1;
}

void Render2D::end() {
    if (!ASSERT(_initialized) || !ASSERT(_render_in_progress))
        return;
    flush();
    restore_device_state();
    _render_in_progress = false;
    _full_reported = false;
    _texture_refusal_reported = false;
}

void Render2D::restore_device_state() {
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render)
        return;
    render->set_z_write(true);
    render->set_z_func(D3DCMP_LESSEQUAL);
    render->set_alpha_blend(false);
    render->set_cull_mode(D3DCULL_CCW);
    render->set_texture(0, Texture_ref{});
    Viewport viewport{};
    if (render->get_viewport(viewport)) {
        viewport.min_z = 0.0f;
        viewport.max_z = 1.0f;
        render->set_viewport(viewport);
    }
}

void Render2D::flush() {
    RenderDX9* render = VideoSystem::Instance()->render();
    if (!render)
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 w = f32(width), h = f32(height);
    const bool sized = ASSERT_MSG(Mathf::abs(w) > 1e-6f, "Mathf::abs(w)> 1e-6f") &&
                       ASSERT_MSG(Mathf::abs(h) > 1e-6f, "Mathf::abs(h)> 1e-6f");
    // P scales pixels to clip space, T moves the window's top left corner to the origin; R = P T.
    const Matrix4 projection =
        sized ? Matrix4(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1) : Matrix4();
    const Matrix4 translation(1, 0, 0, -w * 0.5f, 0, 1, 0, h * 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 rows;
    Matrix4::multiply(&rows, projection, translation);
    const Matrix4 identity;

    render->set_z_enable(false);
    render->set_z_write(false);
    // Triangles of either winding draw: mirrored images and anticlockwise triangles show.
    render->set_cull_mode(D3DCULL_NONE);
    u32 blend = NoBlendMode;
    Texture_ref texture{};
    for (DrawEntry& entry : _draw_list) {
        Drawable2D* batch = entry.drawable;
        if (!batch || !batch->has_content())
            continue;
        if (batch->blend_mode() != blend) {
            blend = batch->blend_mode();
            if (blend == blendOpaque) {
                render->set_alpha_blend(false);
            } else if (blend == blendAlpha) {
                render->set_alpha_blend(true);
                render->set_blend_func(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            } else if (blend == blendAdditive) {
                render->set_alpha_blend(true);
                render->set_blend_func(D3DBLEND_ONE, D3DBLEND_ONE);
            }
        }
        const Texture_ref batch_texture = batch->texture();
        if (!(batch_texture.handle == texture.handle)) {
            texture = batch_texture;
            render->set_texture(0, texture);
        }
        const u32 count = batch->primitive_count();
        if (count && sized) {
            if (batch->type() == Drawable2D::Image) {
                render->set_vertex_decl(_std_vdecl);
                render->set_fragment_shader(_std_fshader);
                render->set_vertex_prog(_std_vprog);
                render->set_vs_const_f(12, rows.m, 4);
                render->primitive_up(D3DPT_TRIANGLELIST, count, batch->vertices(), sizeof(Vertex2D));
            } else {
                render->set_vertex_decl(RenderDX9::default_marker<VertexDeclDX9>());
                render->set_vertex_prog(RenderDX9::default_marker<VertexProgDX9>());
                render->set_fragment_shader(RenderDX9::default_marker<FragmentShaderDX9>());
                render->set_world_matrix(identity);
                render->set_view_matrix(translation);
                render->set_proj_matrix(projection);
                render->primitive_up(D3DPT_LINELIST, count, batch->vertices(), sizeof(LineVertex2D));
            }
        }
        batch->after_draw();
    }
    render->set_z_enable(true);
    render->set_z_write(true);
}

void Render2D::clear() {
    if (!ASSERT(!_render_in_progress))
        return;
    for (ImageBatch* batch : _image_batches) {
        for (u32 i = _draw_list.count(); i-- > 0;)
            if (_draw_list[i].drawable == batch)
                _draw_list.erase(_draw_list.begin() + i);
        destroy_image_batch(batch);
    }
    _image_batches.clear();
    for (BatchCacheEntry& entry : _batch_cache)
        entry = {};
    for (LineBatch* batch : _line_batches) {
        batch->~LineBatch();
        MemoryManager::free(batch);
    }
    _line_batches.clear();
    _draw_list.clear();
}

// ---- look-ups ----

u32 Render2D::lower_bound(u32 key) const {
    return containers::lower_bound(_draw_list.data(), _draw_list.count(),
                                   [key](const DrawEntry& e) { return e.key < key; });
}

bool Render2D::find_slot(Texture_ref texture, u8& out) {
    out = NoTexture;
    if (texture.handle.is_null())
        return true;
    for (u32 i = 0; i < _texture_list.count(); ++i)
        if (_texture_list[i].handle == texture.handle) {
            out = u8(i);
            return true;
        }
    if (!ASSERT(_texture_list.count() < MaxTexture)) {
        if (!_texture_refusal_reported)
            Log::error(Channel, "more than %u textures, dropping the primitives of texture %08X\n", MaxTexture,
                       texture.handle.value());
        _texture_refusal_reported = true;
        return false;
    }
    if (_texture_list.push_back(texture) == Array<Texture_ref>::npos)
        return false;
    out = u8(_texture_list.count() - 1);
    return true;
}

u8 Render2D::texture_slot(Texture_ref texture) {
    u8 slot = NoTexture;
    find_slot(texture, slot);
    return slot;
}

Render2D::ImageBatch* Render2D::find_or_make_batch(u32 layer, Texture_ref texture, u32 blend) {
    if (!ASSERT_TEXT(layer <= Node2D::layerFarthest, "l <= Node2D::layerFarthest"))
        return nullptr;
    const u32 handle = texture.handle.value(), layer_blend = layer_blend_of(layer, blend);
    BatchCacheEntry* set = _batch_cache + cache_set(handle, layer_blend);
    if (set[0].batch && set[0].texture == handle && set[0].layer_blend == layer_blend)
        return set[0].batch;
    if (set[1].batch && set[1].texture == handle && set[1].layer_blend == layer_blend) {
        const BatchCacheEntry found = set[1];
        set[1] = set[0];
        set[0] = found;
        return found.batch;
    }
    u8 slot = NoTexture;
    if (!find_slot(texture, slot))
        return nullptr;
    const u32 key = Drawable2D::key_of(layer, Drawable2D::Image, blend, slot);
    const u32 at = lower_bound(key);
    if (at < _draw_list.count() && _draw_list[at].key == key) {
        Drawable2D* found = _draw_list[at].drawable;
        ASSERT_TEXT(found->type() == Drawable2D::Image, "(*d)->type() == Drawable2D::Image");
        if (found->type() == Drawable2D::Image)
            cache_batch(handle, layer_blend, static_cast<ImageBatch*>(found));
        return static_cast<ImageBatch*>(found);
    }
    // Not yet in the draw list: a batch made earlier in this frame, before any primitive registered it.
    for (ImageBatch* batch : _image_batches)
        if (batch->hash() == key) {
            cache_batch(handle, layer_blend, batch);
            return batch;
        }
    // Each batch starts at another offset within a page, so that the storages of batches filled in turn do
    // not all fall on the same cache sets.
    void* block = MemoryManager::alloc(sizeof(ImageBatch) + BatchColours * BatchColourStep);
    if (!block) {
        Log::error(Channel, "no memory for an image batch of layer %u\n", layer);
        return nullptr;
    }
    const uintptr_t target = (_image_batches.count() % BatchColours) * BatchColourStep;
    const uintptr_t offset = (target - reinterpret_cast<uintptr_t>(block)) & (BatchColours * BatchColourStep - 1);
    ImageBatch* batch = new (static_cast<u8*>(block) + offset) ImageBatch(this, layer, blend, slot);
    batch->_block = block;
    if (_image_batches.push_back(batch) == Array<ImageBatch*>::npos) {
        destroy_image_batch(batch);
        return nullptr;
    }
    cache_batch(handle, layer_blend, batch);
    return batch;
}

void Render2D::list_batch(ImageBatch* batch) {
    if (!batch || batch->owner() != this || batch->_listed)
        return;
    const u32 key = batch->hash();
    const u32 at = lower_bound(key);
    if (at < _draw_list.count() && _draw_list[at].key == key) {
        _draw_list[at].drawable = batch;
        batch->_listed = true;
        return;
    }
    const DrawEntry entry{key, batch};
    batch->_listed = _draw_list.insert_raw(at, 1, &entry) != Array<DrawEntry>::npos;
}

Render2D::LineBatch* Render2D::line_batch(u32 layer, u32 blend) {
    if (!ASSERT_TEXT(layer <= Node2D::layerFarthest, "l <= Node2D::layerFarthest"))
        return nullptr;
    const u32 key = Drawable2D::key_of(layer, Drawable2D::Line, blend, NoTexture);
    const u32 at = lower_bound(key);
    if (at < _draw_list.count() && _draw_list[at].key == key) {
        Drawable2D* found = _draw_list[at].drawable;
        ASSERT_TEXT(found->type() == Drawable2D::Line, "i->value->type() == Drawable2D::Line");
        return static_cast<LineBatch*>(found);
    }
    void* block = MemoryManager::alloc(sizeof(LineBatch));
    if (!block) {
        Log::error(Channel, "no memory for a line batch of layer %u\n", layer);
        return nullptr;
    }
    LineBatch* batch = new (block) LineBatch(layer, blend);
    ASSERT_TEXT(batch->hash() == key, "buf->hash() == hash");
    const DrawEntry entry{key, batch};
    if (_line_batches.push_back(batch) == Array<LineBatch*>::npos ||
        _draw_list.insert_raw(at, 1, &entry) == Array<DrawEntry>::npos) {
        if (_line_batches.count() && *_line_batches.last() == batch)
            _line_batches.pop_back();
        batch->~LineBatch();
        MemoryManager::free(batch);
        return nullptr;
    }
    return batch;
}

void Render2D::report_full_batch(u32 layer) {
    if (!_full_reported)
        Log::warning(Channel, "an image batch of layer %u would pass %u vertices, dropping primitives\n", layer,
                     MaxVertices);
    _full_reported = true;
}
