#include "Engine/Visual/v_MultiMesh.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"

#include <cstring>
#include <new>

namespace {

using Data = VisualMultiMesh::Data;
constexpr const char* Channel = Data::Channel;

// The fewest bytes that each item can take: a skin (a "VMGR" tag and count, its name index), a part entry
// (its fixed fields, the fixed fields of the smallest "VMSH" block, the has-proxy word) and a morph index.
constexpr u32 MinSkinBytes = 12;
constexpr u32 MinMeshBytes = 60;
constexpr u32 MinPartBytes = 24 + MinMeshBytes + 4;
// Sphere, box and skeleton index; then the morph count and the flags that follow them at the least.
constexpr u32 BoundsBytes = 4 * 4 + 6 * 4 + 4;
constexpr u32 TailBytes = BoundsBytes + 4 + 4;

OwnedPool<Data> s_pool;
static_assert(sizeof(const char*) >= 4, "morph names are turned into texts in place");

} // namespace

struct Data::Record {
    NameTable names;
    Array<VisualMultiMesh::Part> parts;
    BoundingSphere bsphere;
    AABB bbox;
    const char* skeleton_name = nullptr;
    Array<VisualMultiMesh::Skin> skins;
    VisualMaterialGroup* proxy_material_group = nullptr;
    const char** morph_names = nullptr; // morph_count entries, MemoryManager
    u32 morph_count = 0;
    u32 flags = 0;

    ~Record() {
        for (VisualMultiMesh::Part& p : parts) {
            if (p.mesh)
                p.mesh->unload();
            delete p.mesh;
            if (p.proxy_mesh)
                p.proxy_mesh->unload();
            delete p.proxy_mesh;
        }
        for (VisualMultiMesh::Skin& s : skins)
            delete s.materials;
        delete proxy_material_group;
        MemoryManager::free(morph_names);
    }

    const char* text(u32 index) const { return index < names.count() ? names.name(index) : nullptr; }
};

namespace {

// Reads the record after the header into r; false with the reason logged when it is refused.
class RecordReader {
public:
    RecordReader(InStream& stream, const char* name, Data::Record& record) : _s(stream), _name(name), _r(record) {}

    bool run() {
        if (!_r.names.read(_s))
            return refuse("its name table is damaged");
        return skins() && proxy_group() && parts() && bounds() && morphs();
    }

private:
    bool refuse(const char* reason) {
        Log::error(Channel, "\"%s\" refused: %s\n", _name, reason);
        return false;
    }
    // A count of items of at least item_bytes each that fits in what is left.
    bool read_count(const char* what, u32 item_bytes, u32 trailing, u32& count) {
        if (_s.remaining() < 4)
            return refuse("it ends before a count");
        count = _s.read_uint32();
        if (u64(count) * item_bytes + trailing > _s.remaining()) {
            Log::error(Channel, "\"%s\" refused: %u %s cannot fit in the %u bytes left\n", _name, count, what,
                       _s.remaining());
            return false;
        }
        return true;
    }
    bool read_group(VisualMaterialGroup*& group) {
        group = new (std::nothrow) VisualMaterialGroup();
        if (!group)
            return refuse("out of memory");
        if (!group->load(_s))
            return refuse("a material group is damaged");
        return true;
    }

    bool skins() {
        u32 count = 0;
        if (!read_count("skins", MinSkinBytes, 0, count))
            return false;
        if (!TV_CHECK_TEXT(count != 0, "_skin.count()"))
            return refuse("it has no skin");
        if (!_r.skins.resize(count))
            return refuse("out of memory");
        for (VisualMultiMesh::Skin& skin : _r.skins) {
            if (!read_group(skin.materials))
                return false;
            if (_s.remaining() < 4)
                return refuse("it ends inside a skin");
            skin.name = _r.text(_s.read_uint32());
        }
        return true;
    }

    bool proxy_group() {
        if (_s.remaining() < 4)
            return refuse("it ends before the proxy group");
        return _s.read_uint32() == 0 || read_group(_r.proxy_material_group);
    }

    bool read_mesh(VisualTriMesh& mesh, const VisualMaterialGroup& group) {
        // A failing device leaves the mesh empty and the stream behind its block; a block its loader
        // refuses leaves no trustworthy position to read on from.
        if (!mesh.load(_s) && mesh.refused())
            return refuse("a mesh block is damaged");
        mesh.bind_materials(group);
        return true;
    }

    bool parts() {
        u32 count = 0;
        if (!read_count("parts", MinPartBytes, TailBytes, count))
            return false;
        if (!_r.parts.resize(count))
            return refuse("out of memory");
        for (VisualMultiMesh::Part& p : _r.parts) {
            p = VisualMultiMesh::Part();
            p.mesh = new (std::nothrow) VisualTriMesh();
            if (!p.mesh)
                return refuse("out of memory");
        }
        for (u32 j = 0; j < count; ++j)
            if (!part(j))
                return false;
        return acyclic();
    }

    bool part(u32 j) {
        VisualMultiMesh::Part& p = _r.parts[j];
        if (_s.remaining() < 24)
            return refuse("it ends inside a part");
        p.name = _r.text(_s.read_uint32());
        p.label = _r.text(_s.read_uint32());
        const u32 parent = _s.read_uint32();
        if (parent != VisualMultiMesh::NoParent) {
            if (!TV_CHECK_TEXT(parent < _r.parts.count(), "parent_i < _part.count()")) {
                Log::error(Channel, "\"%s\" refused: part %u names the parent %u of %u parts\n", _name, j, parent,
                           _r.parts.count());
                return false;
            }
            p.parent = i32(parent);
            p.parent_mesh = _r.parts[parent].mesh;
        }
        p.pivot.x = _s.read_float();
        p.pivot.y = _s.read_float();
        p.pivot.z = _s.read_float();
        if (!read_mesh(*p.mesh, *_r.skins[0].materials))
            return false;
        if (_s.remaining() < 4)
            return refuse("it ends inside a part");
        if (i32(_s.read_uint32()) == 0)
            return true;
        if (!_r.proxy_material_group) {
            Log::error(Channel, "\"%s\" refused: part %u has a proxy mesh but there is no proxy group\n", _name, j);
            return false;
        }
        p.proxy_mesh = new (std::nothrow) VisualTriMesh();
        if (!p.proxy_mesh)
            return refuse("out of memory");
        return read_mesh(*p.proxy_mesh, *_r.proxy_material_group);
    }

    // Every chain of parents ends at a root within the part count.
    bool acyclic() {
        const u32 count = _r.parts.count();
        for (u32 j = 0; j < count; ++j) {
            i32 at = _r.parts[j].parent;
            for (u32 steps = 0; at >= 0; ++steps) {
                if (steps >= count) {
                    Log::error(Channel, "\"%s\" refused: the parents of part %u form a cycle\n", _name, j);
                    return false;
                }
                at = _r.parts[u32(at)].parent;
            }
        }
        return true;
    }

    bool bounds() {
        if (_s.remaining() < BoundsBytes)
            return refuse("it ends inside its bounds");
        Vector3 centre;
        centre.x = _s.read_float();
        centre.y = _s.read_float();
        centre.z = _s.read_float();
        _r.bsphere = BoundingSphere(centre, _s.read_float());
        f32 box[6];
        for (f32& v : box)
            v = _s.read_float();
        // An inverted box is reported and kept as stored.
        TV_CHECK_TEXT(box[3] - box[0] > -Mathf::Epsilon, "max_pt.x - min_pt.x > -Mathf::Epsilon");
        TV_CHECK_TEXT(box[4] - box[1] > -Mathf::Epsilon, "max_pt.y - min_pt.y > -Mathf::Epsilon");
        TV_CHECK_TEXT(box[5] - box[2] > -Mathf::Epsilon, "max_pt.z - min_pt.z > -Mathf::Epsilon");
        _r.bbox = AABB(Vector3(box[0], box[1], box[2]), Vector3(box[3], box[4], box[5]));
        _r.skeleton_name = _r.text(_s.read_uint32());
        return true;
    }

    bool morphs() {
        u32 count = 0;
        if (!read_count("morph names", 4, 4, count))
            return false;
        if (count) {
            _r.morph_names = static_cast<const char**>(MemoryManager::alloc(u64(count) * sizeof(const char*)));
            if (!_r.morph_names)
                return refuse("out of memory");
            // The indices are read in one block and turned into texts in place, from the last one down (a
            // text pointer takes at least the room of an index, so no index is overwritten before its turn).
            u8* bytes = reinterpret_cast<u8*>(_r.morph_names);
            _s.read(count * 4, bytes);
            for (u32 i = count; i-- > 0;) {
                u32 index = 0;
                std::memcpy(&index, bytes + u64(i) * 4, 4);
                _r.morph_names[i] = _r.text(index);
            }
        }
        _r.morph_count = count;
        _r.flags = _s.read_uint32();
        return true;
    }

    InStream& _s;
    const char* _name;
    Data::Record& _r;
};

const char* printable(const char* text) {
    return text ? text : "(null)";
}

} // namespace

Data::Data(const char* name) : VersionedResource(name, Channel, VisualMultiMesh::Version) {}

Data::~Data() {
    do_unload();
}

bool Data::load_payload(InStream& stream, const ResourceHeader&) {
    // Read aside, so that a refused record leaves the resource as it was.
    Record* fresh = new (std::nothrow) Record();
    if (!fresh) {
        Log::error(Channel, "out of memory for \"%s\"\n", name().text());
        return false;
    }
    if (!RecordReader(stream, name().text(), *fresh).run()) {
        delete fresh;
        return false;
    }
    delete _record;
    _record = fresh;
    return true;
}

bool Data::do_unload() {
    delete _record;
    _record = nullptr;
    return true;
}

u32 Data::part_count() const {
    return _record ? _record->parts.count() : 0;
}

const VisualMultiMesh::Part& Data::part(u32 index) const {
    static const Part none;
    return index < part_count() ? _record->parts[index] : none;
}

u32 Data::skin_count() const {
    return _record ? _record->skins.count() : 0;
}

const VisualMultiMesh::Skin& Data::skin(u32 index) const {
    static const Skin none;
    return index < skin_count() ? _record->skins[index] : none;
}

const VisualMaterialGroup* Data::proxy_material_group() const {
    return _record ? _record->proxy_material_group : nullptr;
}

const BoundingSphere& Data::bsphere() const {
    static const BoundingSphere none;
    return _record ? _record->bsphere : none;
}

const AABB& Data::bbox() const {
    static const AABB none;
    return _record ? _record->bbox : none;
}

const char* Data::skeleton_name() const {
    return _record ? _record->skeleton_name : nullptr;
}

u32 Data::morph_name_count() const {
    return _record ? _record->morph_count : 0;
}

const char* Data::morph_name(u32 index) const {
    return index < morph_name_count() ? _record->morph_names[index] : nullptr;
}

u32 Data::flags() const {
    return _record ? _record->flags : 0;
}

void Data::dump(u32) {
    const u32 parts = part_count();
    Log::write("\"%s\" (%u parts):\n", name().text(), parts);
    const BoundingSphere& sphere = bsphere();
    for (u32 i = 0; i < parts; ++i) {
        const Part& p = part(i);
        Log::write("  skinned : %s\n", skinned() ? "yes" : "no");
        Log::write("  part [%02u] \"%s\" (%s) :\n", i, printable(p.name), printable(p.label));
        Log::write("    pivot  : {%.3f %.3f %.3f}\n", p.pivot.x, p.pivot.y, p.pivot.z);
        Log::write("   bound   : (%.3f %.3f %.3f), %.3f ", sphere.center.x, sphere.center.y, sphere.center.z,
                   sphere.radius);
        Log::write("    parent : %i \"%s\"\n", p.parent, p.parent < 0 ? "<none>" : printable(part(u32(p.parent)).name));
        Log::write("  mesh:\n");
        p.mesh->dump(4);
        if (p.proxy_mesh) {
            Log::write("  proxy-mesh:\n");
            p.proxy_mesh->dump(4);
        }
    }
    Log::write("  skins (%u) :\n", skin_count());
    for (u32 i = 0; i < skin_count(); ++i)
        Log::write("    [%02u] \"%s\"\n", i, printable(skin(i).name));
    const u32 morphs = parts ? part(0).mesh->morph_map_count : 0;
    Log::write("  morphs (%u) :\n", morphs);
    for (u32 i = 0; i < morphs; ++i)
        Log::write("    [%02u] \"%s\"\n", i,
                   i < morph_name_count() ? printable(morph_name(i)) : "<non-existing morph>");
}

bool VisualMultiMesh::register_pool() {
    s_pool.register_pool(ClassName);
    return true;
}

void VisualMultiMesh::unregister_pool() {
    s_pool.unregister_pool();
}

bool VisualMultiMesh::is_pool_registered() {
    return s_pool.registered();
}

VisualMultiMesh::Data* VisualMultiMesh::find_data(const char* name) {
    if (!s_pool)
        return nullptr;
    static const ShortName key(ClassName);
    return static_cast<Data*>(ResourceCache::Instance()->find(key, HString(name ? name : "")));
}
