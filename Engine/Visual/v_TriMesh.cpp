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

// ---- the check of a whole block before anything is made ----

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

// Walks a block from the stream's position, reading only. The first fault found is kept as the reason; the
// walk goes on while the sizes still tell where the block ends.
class BlockCheck {
public:
    explicit BlockCheck(InStream& stream) : _s(stream) {}

    // True when the block can be loaded; end is where it ends (the stream's end when a size passes it).
    bool run(u32& end) {
        const u32 start = _s.position();
        walk();
        end = _cut ? _s.size() : _s.position();
        _s.seek(start);
        if (_reason[0])
            Log::error(VisualTriMesh::Channel, "block refused: %s\n", _reason);
        return _reason[0] == 0;
    }

private:
    // The bytes are there; otherwise the block is cut short.
    bool need(u64 bytes, const char* what) {
        if (bytes <= _s.remaining())
            return true;
        fault("%s: %llu bytes, %u left", what, (unsigned long long)bytes, _s.remaining());
        _cut = true;
        return false;
    }
    void fault(const char* format, ...) TV_PRINTF_FORMAT(2, 3);

    void walk() {
        if (!need(16, "header"))
            return;
        _s.skip(12);
        const u32 descriptors = _s.read_uint32();
        if (descriptors > VisualTriMesh::MaxDescriptors)
            fault("%u vertex element descriptors, at most %u", descriptors, VisualTriMesh::MaxDescriptors);
        if (!need(u64(descriptors) * 4 + 24, "vertex element descriptors"))
            return;
        _s.skip(descriptors * 4 + 4);
        const u32 size = _s.read_uint32(), stride = _s.read_uint32();
        _vertex_count = _s.read_uint32();
        const u32 position = _s.read_uint32();
        _s.skip(4);
        if (stride == 0)
            fault("vertex stride 0");
        else if (u64(position) + 12 > stride)
            fault("position offset %u + 12 passes the stride %u", position, stride);
        if (u64(_vertex_count) * stride != size)
            fault("vertex data of %u bytes is not %u vertices of %u bytes", size, _vertex_count, stride);
        if (!need(u64(size) + 4, "vertex data"))
            return;
        _s.skip(size);
        const u32 elements = _s.read_uint32();
        for (u32 i = 0; i < elements; ++i)
            if (!element(i))
                return;
        if (!need(12, "morph fields"))
            return;
        const u32 maps = _s.read_uint32(), morph_size = _s.read_uint32(), morph_stride = _s.read_uint32();
        if (maps == 0)
            return;
        if (u64(maps) * _vertex_count * morph_stride != morph_size)
            fault("morph data of %u bytes is not %u maps of %u vertices of %u bytes", morph_size, maps, _vertex_count,
                  morph_stride);
        if (need(morph_size, "morph data"))
            _s.skip(morph_size);
    }

    bool element(u32 i) {
        if (!need(16, "element"))
            return false;
        _s.skip(4);
        const u32 tris = _s.read_uint32(), first = _s.read_uint32(), groups = _s.read_uint32();
        if (groups > VisualTriMesh::MaxSortGroups)
            fault("element %u: %u sort groups, at most %u", i, groups, VisualTriMesh::MaxSortGroups);
        if (!need(u64(groups) * 4 + 4, "sort groups"))
            return false;
        for (u32 g = 0; g < groups; ++g) {
            const u32 group_first = _s.read_uint16(), group_count = _s.read_uint16();
            if (group_first + group_count > tris)
                fault("element %u: sort group %u (%u + %u) passes its %u triangles", i, g, group_first, group_count,
                      tris);
        }
        const u32 indices = _s.read_uint32();
        if (indices == 0 && u64(first) + u64(tris) * 3 > _vertex_count)
            fault("element %u: %u triangles from vertex %u pass the %u vertices", i, tris, first, _vertex_count);
        if (indices != 0 && u64(tris) * 3 != indices)
            fault("element %u: %u indices for %u triangles", i, indices, tris);
        if (!need(u64(indices) * 2 + 4, "indices"))
            return false;
        // The indices are checked where the stream holds them, else a chunk at a time: a call per index would
        // cost more than the load itself.
        u8 chunk[2048];
        for (u32 k = 0; k < indices;) {
            const u32 n = indices - k < sizeof(chunk) / 2 ? indices - k : u32(sizeof(chunk) / 2);
            const u8* in_place = _s.peek((indices - k) * 2 - 1);
            const u32 count = in_place ? indices - k : n;
            const u8* bytes = in_place ? in_place : chunk;
            if (in_place)
                _s.skip(count * 2);
            else
                _s.read(count * 2, chunk);
            // The largest index first, the culprit only when there is one.
            const u32 largest = largest_index(bytes, count);
            u32 j = count;
            if (count && largest >= _vertex_count)
                for (j = 0; (u32(bytes[2 * j]) | u32(bytes[2 * j + 1]) << 8) < _vertex_count;)
                    ++j;
            if (j < count) {
                fault("element %u: index %u is not below the %u vertices", i,
                      u32(bytes[2 * j]) | u32(bytes[2 * j + 1]) << 8, _vertex_count);
                _s.skip((indices - k - count) * 2);
                break;
            }
            k += count;
        }
        const u32 bones = _s.read_uint32();
        if (bones > VisualTriMesh::MaxBones)
            fault("element %u: %u bone indices, at most %u", i, bones, VisualTriMesh::MaxBones);
        if (!need(u64(bones) * 4, "bone indices"))
            return false;
        _s.skip(bones * 4);
        return true;
    }

    InStream& _s;
    u32 _vertex_count = 0;
    bool _cut = false;
    char _reason[160] = {};
};

void BlockCheck::fault(const char* format, ...) {
    if (_reason[0])
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(_reason, sizeof(_reason), format, args);
    va_end(args);
}

template <class Buffer> void release_and_destroy(Buffer*& buffer) {
    if (buffer)
        buffer->unload();
    delete buffer;
    buffer = nullptr;
}

} // namespace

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
    u32 end = 0;
    if (!BlockCheck(stream).run(end)) {
        stream.seek(end);
        _materials_bound = false;
        return false;
    }
    _refused = false;
    bool lock_failed = false;
    if (read_checked(stream, render, lock_failed)) {
        _materials_bound = false;
        return true;
    }
    // A buffer that could not be made or locked: nothing half-built stays, and the next block reads right.
    const bool bound = _materials_bound;
    unload();
    _materials_bound = lock_failed ? bound : false;
    stream.seek(end);
    return false;
}

bool VisualTriMesh::read_checked(InStream& stream, RenderDX9* render, bool& lock_failed) {
    pivot.x = stream.read_float();
    pivot.y = stream.read_float();
    pivot.z = stream.read_float();
    has_pivot = std::sqrt(pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z) > 1e-6f;
    _vdecl_elem_count = stream.read_uint32();
    for (u32 i = 0; i < _vdecl_elem_count; ++i)
        for (u32 b = 0; b < 4; ++b)
            _vdecl_desc[i][b] = stream.read_uint8();
    _vdecl = find_or_build_decl(render, _vdecl_desc, _vdecl_elem_count);
    scale = stream.read_float();
    _vertex_data_size = stream.read_uint32();
    vertex_stride = stream.read_uint32();
    vertex_count = stream.read_uint32();
    position_offset = stream.read_uint32();
    _reserved = stream.read_uint32();

    _vb = render ? render->create_vertex_buffer(":") : nullptr;
    if (!_vb || !_vb->create(_vertex_data_size, usageStatic)) {
        Log::error(Channel, "failed to construct VB\n");
        return false;
    }
    void* vertices = _vb->lock(0, 0);
    if (!vertices) {
        lock_failed = true;
        return false;
    }
    stream.read(_vertex_data_size, vertices);
    _vb->unlock();

    if (!_elem.resize(stream.read_uint32()))
        return false;
    for (Element& e : _elem) {
        e.material_index = stream.read_uint32();
        e.tri_count = stream.read_uint32();
        e.first_vertex = stream.read_uint32();
        e.material = nullptr;
        e.sort_groups.set_count(stream.read_uint32());
        for (SortGroup& g : e.sort_groups) {
            g.first_tri = stream.read_uint16();
            g.tri_count = stream.read_uint16();
        }
        const u32 indices = stream.read_uint32();
        if (indices) {
            e.index_buffer = render->create_index_buffer(":");
            if (!e.index_buffer || !e.index_buffer->create(indices, usageStatic))
                return false;
            void* data = e.index_buffer->lock(0, 0, false);
            if (!data) {
                lock_failed = true;
                return false;
            }
            stream.read(indices * 2, data);
            e.index_buffer->unlock();
        }
        e.bone_index.set_count(stream.read_uint32());
        for (u32& bone : e.bone_index)
            bone = stream.read_uint32();
    }

    morph_map_count = stream.read_uint32();
    _morph_data_size = stream.read_uint32();
    morph_stride = stream.read_uint32();
    if (morph_map_count) {
        _morph_vb = render->create_vertex_buffer(":");
        if (!_morph_vb || !_morph_vb->create(_morph_data_size, usageStatic)) {
            delete _morph_vb;
            _morph_vb = nullptr;
            stream.skip(_morph_data_size);
            return true;
        }
        void* data = _morph_vb->lock(0, 0);
        if (!data) {
            lock_failed = true;
            return false;
        }
        stream.read(_morph_data_size, data);
        _morph_vb->unlock();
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
