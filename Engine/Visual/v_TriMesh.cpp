#include "Engine/Visual/v_TriMesh.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/v_MaterialGroup.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ---- the vertex-declaration cache: one entry per descriptor list that built a declaration ----

struct DeclEntry {
    u32 count;
    u32 desc[VisualTriMesh::MaxDescriptors][4];
    VertexDeclDX9* decl;
};

struct DeclCache {
    Array<DeclEntry> entries{MemoryManager::tmp_allocator()};
    ~DeclCache() {
        for (DeclEntry& e : entries)
            delete e.decl;
    }
};

DeclCache& decl_cache() {
    static DeclCache cache;
    return cache;
}

VertexDeclDX9* find_or_build_decl(RenderDX9* render, const u32 (*desc)[4], u32 count) {
    DeclCache& cache = decl_cache();
    for (const DeclEntry& e : cache.entries) {
        if (e.count == count && std::memcmp(e.desc, desc, count * sizeof(desc[0])) == 0) {
            if (e.decl)
                return e.decl;
            break;
        }
    }
    if (!render)
        return nullptr;
    VertexDeclDX9* decl = render->create_vertex_decl(":");
    if (!decl)
        return nullptr;
    if (!decl->build(desc, count)) {
        delete decl;
        return nullptr;
    }
    DeclEntry entry = {};
    entry.count = count;
    std::memcpy(entry.desc, desc, count * sizeof(desc[0]));
    entry.decl = decl;
    cache.entries.insert_raw(cache.entries.count(), 1, &entry, 8);
    return decl;
}

// ---- the block reader ----

// The largest of count little-endian 16-bit indices. Blocks of 16 lanes without an exit, which the compiler
// turns into vector maxima (on a little-endian host the bytes are the values as they lie), then the rest.
u32 largest_index(const u8* bytes, u32 count) {
    constexpr u32 Lanes = 16;
    u32 m = 0;
    u32 largest = 0;
    if constexpr (std::endian::native == std::endian::little) {
        u16 lanes[Lanes] = {};
        for (; m + Lanes <= count; m += Lanes) {
            u16 block[Lanes];
            std::memcpy(block, bytes + 2 * m, sizeof(block));
            for (u32 k = 0; k < Lanes; ++k)
                lanes[k] = block[k] > lanes[k] ? block[k] : lanes[k];
        }
        for (u16 lane : lanes)
            largest = lane > largest ? lane : largest;
    }
    for (; m < count; ++m) {
        const u32 index = u32(bytes[2 * m]) | u32(bytes[2 * m + 1]) << 8;
        largest = index > largest ? index : largest;
    }
    return largest;
}

template <class Buffer> void release_and_destroy(Buffer*& buffer) {
    if (buffer)
        buffer->unload();
    delete buffer;
    buffer = nullptr;
}

} // namespace

// Reads a block in one pass. The first broken rule found sticks as the reason; from then on nothing more is
// made or kept and the reading goes on while the sizes still tell where the block ends, so that the stream
// is left after the block (at the stream's end when a size passes it).
class VisualTriMesh::Reader {
public:
    explicit Reader(InStream& stream) : s(stream) {}

    bool failed() const { return _reason[0] != 0; }
    bool cut() const { return _cut; }
    const char* reason() const { return _reason; }
    // Buffers are made while no rule is broken and no buffer has failed.
    bool making() const { return _making && !failed(); }
    void stop_making() { _making = false; }

    // The bytes are there; otherwise the block is cut short.
    bool need(u64 bytes, const char* what) {
        if (bytes <= s.remaining())
            return true;
        fault("%s: %llu bytes, %u left", what, (unsigned long long)bytes, s.remaining());
        _cut = true;
        return false;
    }
    void fault(const char* format, ...) TV_PRINTF_FORMAT(2, 3);

    // Checks the count indices of element i at bytes against the vertex count.
    void check_indices(u32 i, const u8* bytes, u32 count, u32 vertex_count) {
        if (!count || largest_index(bytes, count) < vertex_count)
            return;
        u32 j = 0;
        while ((u32(bytes[2 * j]) | u32(bytes[2 * j + 1]) << 8) < vertex_count)
            ++j;
        fault("element %u: index %u is not below the %u vertices", i, u32(bytes[2 * j]) | u32(bytes[2 * j + 1]) << 8,
              vertex_count);
    }

    // Moves past the count indices of element i that are not kept, checking them while no rule is broken:
    // where the stream holds them in place, else a chunk at a time (a call per index would cost more than
    // the load itself).
    void pass_indices(u32 i, u32 count, u32 vertex_count) {
        if (failed()) {
            s.skip(count * 2);
            return;
        }
        u8 chunk[2048];
        for (u32 k = 0; k < count;) {
            const u32 n = count - k < sizeof(chunk) / 2 ? count - k : u32(sizeof(chunk) / 2);
            const u8* in_place = s.peek((count - k) * 2 - 1);
            const u32 taken = in_place ? count - k : n;
            const u8* bytes = in_place ? in_place : chunk;
            if (in_place)
                s.skip(taken * 2);
            else
                s.read(taken * 2, chunk);
            check_indices(i, bytes, taken, vertex_count);
            if (failed()) {
                s.skip((count - k - taken) * 2);
                return;
            }
            k += taken;
        }
    }

    InStream& s;

private:
    bool _cut = false;
    bool _making = true;
    char _reason[160] = {};
};

void VisualTriMesh::Reader::fault(const char* format, ...) {
    if (_reason[0])
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(_reason, sizeof(_reason), format, args);
    va_end(args);
}

VisualTriMesh::VisualTriMesh() : _elem(MemoryManager::tmp_allocator()) {}

VisualTriMesh::~VisualTriMesh() {
    unload();
}

bool VisualTriMesh::load(InStream& stream) {
    VideoSystem* video = VideoSystem::Instance();
    return load(stream, video ? video->render() : nullptr);
}

bool VisualTriMesh::load(InStream& stream, RenderDX9* render) {
    unload();
    _refused = true;
    const u32 tag = stream.read_uint32();
    if (tag != Tag) {
        const char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        Log::error(Channel, "invalid bin-tag: expected \"%s\", got \"%s\"\n", "VMSH", text);
        _materials_bound = false;
        return false;
    }
    Reader in(stream);
    bool lock_failed = false;
    const bool made = read_block(in, render, lock_failed);
    if (in.cut())
        stream.seek(stream.size());
    if (in.failed()) {
        Log::error(Channel, "block refused: %s\n", in.reason());
        unload();
        return false;
    }
    _refused = false;
    if (made) {
        _materials_bound = false;
        return true;
    }
    // A buffer that could not be made or locked: nothing half-built stays, and the next block reads right.
    const bool bound = _materials_bound;
    unload();
    _materials_bound = lock_failed ? bound : false;
    return false;
}

bool VisualTriMesh::read_block(Reader& in, RenderDX9* render, bool& lock_failed) {
    InStream& s = in.s;
    if (!in.need(16, "header"))
        return false;
    Vector3 p;
    p.x = s.read_float();
    p.y = s.read_float();
    p.z = s.read_float();
    const u32 descriptors = s.read_uint32();
    if (descriptors > MaxDescriptors)
        in.fault("%u vertex element descriptors, at most %u", descriptors, MaxDescriptors);
    if (!in.need(u64(descriptors) * 4 + 24, "vertex element descriptors"))
        return false;
    u8 desc[MaxDescriptors][4] = {};
    if (in.failed())
        s.skip(descriptors * 4);
    else
        s.read(descriptors * 4, desc);
    const f32 read_scale = s.read_float();
    const u32 size = s.read_uint32(), stride = s.read_uint32(), count = s.read_uint32();
    const u32 position = s.read_uint32(), reserved = s.read_uint32();
    if (stride == 0)
        in.fault("vertex stride 0");
    else if (u64(position) + 12 > stride)
        in.fault("position offset %u + 12 passes the stride %u", position, stride);
    if (u64(count) * stride != size)
        in.fault("vertex data of %u bytes is not %u vertices of %u bytes", size, count, stride);
    if (!in.need(u64(size) + 4, "vertex data"))
        return false;

    if (in.making()) {
        pivot = p;
        has_pivot = std::sqrt(pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z) > 1e-6f;
        _vdecl_elem_count = descriptors;
        for (u32 i = 0; i < descriptors; ++i)
            for (u32 b = 0; b < 4; ++b)
                _vdecl_desc[i][b] = desc[i][b];
        _vdecl = find_or_build_decl(render, _vdecl_desc, _vdecl_elem_count);
        scale = read_scale;
        _vertex_data_size = size;
        vertex_stride = stride;
        vertex_count = count;
        position_offset = position;
        _reserved = reserved;
        _vb = render ? render->create_vertex_buffer(":") : nullptr;
        if (!_vb || !_vb->create(_vertex_data_size, usageStatic)) {
            Log::error(Channel, "failed to construct VB\n");
            in.stop_making();
        }
    }
    void* vertices = in.making() ? _vb->lock(0, 0) : nullptr;
    if (in.making() && !vertices) {
        lock_failed = true;
        in.stop_making();
    }
    if (vertices) {
        s.read(size, vertices);
        _vb->unlock();
    } else {
        s.skip(size);
    }

    if (!read_elements(in, render, count, lock_failed))
        return false;

    if (!in.need(12, "morph fields"))
        return false;
    const u32 maps = s.read_uint32(), morph_size = s.read_uint32(), read_morph_stride = s.read_uint32();
    if (in.making()) {
        morph_map_count = maps;
        _morph_data_size = morph_size;
        morph_stride = read_morph_stride;
    }
    if (maps == 0)
        return in.making();
    if (u64(maps) * count * read_morph_stride != morph_size)
        in.fault("morph data of %u bytes is not %u maps of %u vertices of %u bytes", morph_size, maps, count,
                 read_morph_stride);
    if (!in.need(morph_size, "morph data"))
        return false;
    if (!in.making()) {
        s.skip(morph_size);
        return false;
    }
    // A morph buffer the device cannot make leaves the mesh without morph maps.
    _morph_vb = render->create_vertex_buffer(":");
    if (!_morph_vb || !_morph_vb->create(_morph_data_size, usageStatic)) {
        delete _morph_vb;
        _morph_vb = nullptr;
        s.skip(_morph_data_size);
        return true;
    }
    void* data = _morph_vb->lock(0, 0);
    if (!data) {
        lock_failed = true;
        s.skip(_morph_data_size);
        return false;
    }
    s.read(_morph_data_size, data);
    _morph_vb->unlock();
    return true;
}

bool VisualTriMesh::read_elements(Reader& in, RenderDX9* render, u32 vertices, bool& lock_failed) {
    InStream& s = in.s;
    const u32 elements = s.read_uint32();
    // The list is made only for a count whose smallest elements fit in the bytes left; a larger count is cut
    // short by the element that does not fit.
    constexpr u32 MinElementBytes = 24;
    if (elements > s.remaining() / MinElementBytes)
        in.stop_making();
    if (in.making() && !_elem.resize(elements)) {
        Log::error(Channel, "no memory for %u elements\n", elements);
        in.stop_making();
    }
    for (u32 i = 0; i < elements; ++i) {
        if (!in.need(16, "element"))
            return false;
        const u32 material = s.read_uint32(), tris = s.read_uint32(), first = s.read_uint32();
        const u32 groups = s.read_uint32();
        if (groups > MaxSortGroups)
            in.fault("element %u: %u sort groups, at most %u", i, groups, MaxSortGroups);
        if (!in.need(u64(groups) * 4 + 4, "sort groups"))
            return false;
        Element* e = in.making() ? &_elem[i] : nullptr;
        if (e) {
            e->material_index = material;
            e->tri_count = tris;
            e->first_vertex = first;
            e->material = nullptr;
            e->sort_groups.set_count(groups);
        }
        for (u32 g = 0; g < groups; ++g) {
            const u32 group_first = s.read_uint16(), group_count = s.read_uint16();
            if (group_first + group_count > tris)
                in.fault("element %u: sort group %u (%u + %u) passes its %u triangles", i, g, group_first, group_count,
                         tris);
            if (e && in.making()) {
                e->sort_groups[g].first_tri = u16(group_first);
                e->sort_groups[g].tri_count = u16(group_count);
            }
        }
        const u32 indices = s.read_uint32();
        if (indices == 0 && u64(first) + u64(tris) * 3 > vertices)
            in.fault("element %u: %u triangles from vertex %u pass the %u vertices", i, tris, first, vertices);
        if (indices != 0 && u64(tris) * 3 != indices)
            in.fault("element %u: %u indices for %u triangles", i, indices, tris);
        if (!in.need(u64(indices) * 2 + 4, "indices"))
            return false;
        void* data = nullptr;
        if (indices && in.making()) {
            e->index_buffer = render->create_index_buffer(":");
            if (!e->index_buffer || !e->index_buffer->create(indices, usageStatic))
                in.stop_making();
            else if (!(data = e->index_buffer->lock(0, 0, false))) {
                lock_failed = true;
                in.stop_making();
            }
        }
        if (data) {
            s.read(indices * 2, data);
            in.check_indices(i, static_cast<const u8*>(data), indices, vertices);
            e->index_buffer->unlock();
        } else {
            in.pass_indices(i, indices, vertices);
        }
        const u32 bones = s.read_uint32();
        if (bones > MaxBones)
            in.fault("element %u: %u bone indices, at most %u", i, bones, MaxBones);
        if (!in.need(u64(bones) * 4, "bone indices"))
            return false;
        if (in.making()) {
            e->bone_index.set_count(bones);
            for (u32& bone : e->bone_index)
                bone = s.read_uint32();
        } else {
            s.skip(bones * 4);
        }
    }
    return true;
}

bool VisualTriMesh::bind_materials(const VisualMaterialGroup& group) {
    bool bound = true;
    for (Element& e : _elem) {
        if (e.material_index >= group.count()) {
            bound = false;
            break;
        }
        e.material = &group[e.material_index];
    }
    _materials_bound = bound;
    return bound;
}

void VisualTriMesh::release_materials(const VisualMaterialGroup& going, const VisualMaterialGroup& shared) {
    bool bound = false;
    for (Element& e : _elem)
        if (going.contains(e.material)) {
            if (!bound)
                bind_materials(shared);
            bound = true;
            // An element the shared group cannot bind draws nothing rather than a destroyed material.
            if (going.contains(e.material))
                e.material = nullptr;
        }
}

i32 VisualTriMesh::element_past_group(const VisualMaterialGroup& group) const {
    for (u32 i = 0; i < _elem.count(); ++i)
        if (_elem[i].material_index >= group.count())
            return i32(i);
    return -1;
}

void VisualTriMesh::unload() {
    release_and_destroy(_vb);
    MemoryManager::free(_positions);
    _positions = nullptr;
    _vertex_data_size = 0;
    vertex_stride = 0;
    for (Element& e : _elem)
        release_and_destroy(e.index_buffer);
    _elem.clear();
    morph_map_count = 0;
    _morph_data_size = 0;
    morph_stride = 0;
    position_offset = 0;
    _reserved = 0;
    release_and_destroy(_morph_vb);
    _materials_bound = false;
}

bool VisualTriMesh::needs_sorting() const {
    for (const Element& e : _elem)
        if (e.material && (e.material->flags() & VisualMaterial::flagPerPolySort))
            return true;
    return false;
}

VisualTriMesh::InstanceData* VisualTriMesh::create_instance_data(RenderDX9& render) const {
    if (!ASSERT_TEXT(_elem.count() <= MaxInstanceElements, "count <= MaxSize"))
        return nullptr;
    InstanceData* data = new InstanceData();
    data->last_view_dir = Vector3(0.0f, 0.0f, 0.0f);
    data->first_sort = true;
    data->elements.set_count(_elem.count());
    for (u32 i = 0; i < _elem.count(); ++i) {
        IndexBufferDX9* ib = render.create_index_buffer(":");
        data->elements[i].sorted_ib = ib;
        if (!ib || !ib->create(_elem[i].tri_count * 3, usageDynamic)) {
            destroy_instance_data(data);
            return nullptr;
        }
    }
    return data;
}

void VisualTriMesh::destroy_instance_data(InstanceData* data) {
    if (!data)
        return;
    for (InstanceElement& e : data->elements)
        release_and_destroy(e.sorted_ib);
    delete data;
}

bool VisualTriMesh::validate_bone_indices(const MultiPartObject3D& skeleton) const {
    const u32 parts = skeleton.part_count();
    bool valid = true;
    for (u32 i = 0; i < _elem.count(); ++i) {
        for (u32 bone : _elem[i].bone_index) {
            if (bone >= parts) {
                Log::error(BoneChannel, "bone-index exceeds skeleton-part-cnt : %u >= %u (elem#%u)\n", bone, parts, i);
                valid = false;
            }
        }
    }
    return valid;
}

void VisualTriMesh::dump(u32 indent) const {
    if (indent > MaxDumpIndent)
        indent = MaxDumpIndent;
    char s[MaxDumpIndent + 1];
    std::memset(s, ' ', indent);
    s[indent] = 0;
    u32 tris = 0;
    for (const Element& e : _elem)
        tris += e.tri_count;
    Log::write("%s%u morph-maps\n", s, morph_map_count);
    Log::write("%s%u tris, %u vertices, %u element(s) :\n", s, tris,
               vertex_stride ? _vertex_data_size / vertex_stride : 0, _elem.count());
    for (u32 i = 0; i < _elem.count(); ++i) {
        const Element& e = _elem[i];
        Log::write("%s  [%u] : %u tris  %u bones\n", s, i, e.tri_count, e.bone_index.count());
        Log::write("%s    material :\n", s);
        if (_materials_bound && e.material)
            e.material->dump(indent + 4);
        else
            Log::write("%s    #%u\n", s, e.material_index);
        Log::write("%s    bones    :", s);
        for (u32 bone : e.bone_index)
            Log::write(" %u", bone);
        Log::write("\n");
    }
}
