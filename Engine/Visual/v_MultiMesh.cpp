// The multi-part mesh: its data resource ("MultiMesh2" records of parts, skins and morphs) and the node that
// draws it.
//
// Sections: the record and its reader; the data; the pool; the node; the skeleton binding; skins and colour;
// parts and their transforms; drawing and bounds.
#include "Engine/Visual/v_MultiMesh.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- the record and its reader ----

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
    // The skins' copies that nodes gave back, owned: the skin index and the copy.
    struct SpareCopy {
        u32 skin;
        VisualMaterialGroup* group;
    };
    Array<SpareCopy> spare_copies;

    ~Record() {
        for (const SpareCopy& spare : spare_copies)
            delete spare.group;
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
        if (!ASSERT_TEXT(count != 0, "_skin.count()"))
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
            if (!ASSERT_TEXT(parent < _r.parts.count(), "parent_i < _part.count()")) {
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
        ASSERT_TEXT(box[3] - box[0] > -Mathf::Epsilon, "max_pt.x - min_pt.x > -Mathf::Epsilon");
        ASSERT_TEXT(box[4] - box[1] > -Mathf::Epsilon, "max_pt.y - min_pt.y > -Mathf::Epsilon");
        ASSERT_TEXT(box[5] - box[2] > -Mathf::Epsilon, "max_pt.z - min_pt.z > -Mathf::Epsilon");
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

// ---- the data ----

Data::Data(const char* name) : VersionedResource(name, Channel, VisualMultiMesh::Version) {
    Handle::create(_handle, this, HandleType);
}

Data::~Data() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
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

VisualMaterialGroup* Data::take_skin_copy(u32 index) const {
    if (!_record)
        return nullptr;
    Array<Record::SpareCopy>& spares = _record->spare_copies;
    for (u32 i = spares.count(); i-- > 0;) {
        if (spares[i].skin != index)
            continue;
        VisualMaterialGroup* group = spares[i].group;
        spares[i] = *spares.last();
        spares.pop_back();
        return group;
    }
    return nullptr;
}

bool Data::keep_skin_copy(u32 index, VisualMaterialGroup* copy) const {
    return _record && copy && index < skin_count() &&
           _record->spare_copies.push_back(Record::SpareCopy{index, copy}) != Array<Record::SpareCopy>::npos;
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

// ---- the pool ----

void VisualMultiMesh::register_pool() {
    s_pool.register_pool(ClassName);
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
    // The look-up borrows the name: a character's body is built every time one is made.
    HString text;
    text.borrow(name ? name : "");
    return static_cast<Data*>(ResourceCache::Instance()->find(key, text));
}

// ---- the node ----

namespace {

Matrix4 translation(const Vector3& v) {
    Matrix4 m;
    m.set_column(3, v);
    return m;
}

Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix4::multiply(&out, a, b);
    return out;
}

} // namespace

VisualMultiMesh::VisualMultiMesh() {
    _skin_materials.push_back(nullptr);
}

VisualMultiMesh::VisualMultiMesh(Array<VisualMaterialGroup*>&& skin_materials)
    : _skin_materials(static_cast<Array<VisualMaterialGroup*>&&>(skin_materials)) {
    _skin_materials.clear();
    _skin_materials.push_back(nullptr);
}

VisualMultiMesh::~VisualMultiMesh() {
    drop_skeleton();
    drop_skin_materials();
    _data = Handle();
    VisualTriMesh::destroy_instance_data(_instance);
    _instance = nullptr;
    delete _spare_skeleton;
    _spare_skeleton = nullptr;
}

void VisualMultiMesh::make_over() {
    MeshSkeleton* spare = _spare_skeleton;
    _spare_skeleton = nullptr;
    if (_owns_skeleton && _skeleton && !spare) {
        spare = _skeleton;
        _skeleton = nullptr;
        _owns_skeleton = false;
    }
    drop_skin_materials();
    Array<VisualMaterialGroup*> skins = static_cast<Array<VisualMaterialGroup*>&&>(_skin_materials);
    Array<Matrix4> part = static_cast<Array<Matrix4>&&>(_part_xform);
    Array<Matrix4> bones = static_cast<Array<Matrix4>&&>(_bone_xform);
    Array<Matrix4> full = static_cast<Array<Matrix4>&&>(_full_part_xfrm);
    Array<i32> bone_of_part = static_cast<Array<i32>&&>(_bone_of_part);
    Array<u8> valid = static_cast<Array<u8>&&>(_full_valid);
    this->~VisualMultiMesh();
    new (this) VisualMultiMesh(static_cast<Array<VisualMaterialGroup*>&&>(skins));
    part.clear();
    bones.clear();
    full.clear();
    bone_of_part.clear();
    valid.clear();
    _part_xform = static_cast<Array<Matrix4>&&>(part);
    _bone_xform = static_cast<Array<Matrix4>&&>(bones);
    _full_part_xfrm = static_cast<Array<Matrix4>&&>(full);
    _bone_of_part = static_cast<Array<i32>&&>(bone_of_part);
    _full_valid = static_cast<Array<u8>&&>(valid);
    if (spare)
        spare->make_over();
    _spare_skeleton = spare;
}

const HString& VisualMultiMesh::static_class_name() {
    static const HString name("VisualMultiMesh");
    return name;
}

const VisualMultiMesh::Data* VisualMultiMesh::data() const {
    return _data.is_null() ? nullptr : static_cast<const Data*>(Handle::get(_data));
}

void VisualMultiMesh::drop_skeleton() {
    if (_owns_skeleton)
        delete _skeleton;
    _skeleton = nullptr;
    _owns_skeleton = false;
}

void VisualMultiMesh::drop_skin_materials() {
    // The parts' meshes are shared by every node of the data: none may keep pointing at a copy that goes.
    const Data* d = data();
    const VisualMaterialGroup* shared = d ? d->skin(0).materials : nullptr;
    for (u32 s = 0; s < _skin_materials.count(); ++s) {
        VisualMaterialGroup* group = _skin_materials[s];
        if (group && shared)
            for (u32 i = 0; i < d->part_count(); ++i)
                if (VisualTriMesh* mesh = d->part(i).mesh)
                    mesh->release_materials(*group, *shared);
        // The copy waits with the data for the next node that colours the skin.
        if (group && !(d && d->keep_skin_copy(s, group)))
            delete group;
    }
    _skin_materials.clear();
}

bool VisualMultiMesh::build(const char* name) {
    drop_skeleton();
    drop_skin_materials();
    _data = Handle();
    const Data* found = find_data(name);
    _bone_xform_valid = false;
    if (!found)
        return false;
    const u32 parts = found->part_count();
    if (!found->skinned() && parts > MaxRigidParts) {
        Log::error(Channel, "\"%s\" has %u rigid parts, more than the %u a draw can place\n", found->name().text(),
                   parts, MaxRigidParts);
        return false;
    }
    if (!_part_xform.resize(parts) || !_full_part_xfrm.resize(parts) || !_full_valid.resize(parts) ||
        !_bone_of_part.resize(parts) || !_skin_materials.resize(found->skin_count())) {
        Log::error(Channel, "out of memory for the %u parts of \"%s\"\n", parts, found->name().text());
        _skin_materials.clear();
        return false;
    }
    for (u32 i = 0; i < parts; ++i) {
        _part_xform[i].set_identity();
        _full_part_xfrm[i].set_identity();
        _full_valid[i] = 1;
        _bone_of_part[i] = -1;
    }
    for (VisualMaterialGroup*& group : _skin_materials)
        group = nullptr;
    _data = found->handle();
    bind_skeleton_data(found->skeleton_name());
    _bone_xform_valid = false;
    return true;
}

// ---- the skeleton binding ----

bool VisualMultiMesh::bind_skeleton_data(const char* skeleton_name) {
    const Data* d = data();
    if (!ASSERT_TEXT(d != nullptr, "_data"))
        return false;
    drop_skeleton();
    _skeleton = _spare_skeleton ? _spare_skeleton : new MeshSkeleton();
    _spare_skeleton = nullptr;
    _owns_skeleton = true;
    if (!_skeleton->construct(skeleton_name)) {
        Log::error(SkeletonChannel, "FAILED to construct skeleton from \"%s\"\n", skeleton_name ? skeleton_name : "");
        return false;
    }
    const MeshSkeleton::Data* bones = _skeleton->data();
    for (u32 a = 0; a < d->part_count(); ++a) {
        const char* part = d->part(a).name;
        if (!part)
            continue;
        for (u32 i = 0; i < bones->bone_count(); ++i) {
            const char* bone = bones->bones[i].name;
            if (bone && std::strcmp(part, bone) == 0)
                _bone_of_part[a] = i32(i);
        }
    }
    check_binding();
    for (u32 i = 0; i < _skeleton->part_count(); ++i)
        _skeleton->set_part_local_xform(i, _skeleton->part_default_xform(i));
    return true;
}

bool VisualMultiMesh::validate_skeleton_binding() const {
    const Data* d = data();
    if (!_skeleton || !d || !d->skinned())
        return true;
    for (u32 i = 0; i < d->part_count(); ++i) {
        const VisualTriMesh* mesh = d->part(i).mesh;
        if (mesh && !mesh->validate_bone_indices(*_skeleton)) {
            Log::error(BindingChannel, "invalid skeleton-binding in mesh built from \"%s\"\n", d->name().text());
            return false;
        }
    }
    return true;
}

void VisualMultiMesh::check_binding() const {
    ASSERT_TEXT(validate_skeleton_binding(), "_validate_skeleton_binding()");
}

bool VisualMultiMesh::set_skeleton(MeshSkeleton* skeleton) {
    drop_skeleton();
    _skeleton = skeleton;
    check_binding();
    return true;
}

bool VisualMultiMesh::fill_palette() {
    const u32 count = _skeleton->part_count();
    if (!_bone_xform.resize(count))
        return false;
    // A skeleton without data has no bones, so there is nothing to fill.
    return count == 0 ? _skeleton->data() != nullptr : _skeleton->skin_xforms(_bone_xform.data(), count);
}

bool VisualMultiMesh::sync_skeleton() {
    if (!ASSERT(_skeleton))
        return false;
    const bool whole = fill_palette();
    _bone_xform_valid = true;
    return whole;
}

// ---- skins and colour ----

u32 VisualMultiMesh::skin_count() const {
    const Data* d = data();
    return d ? d->skin_count() : 0;
}

const char* VisualMultiMesh::skin_name(u32 index) const {
    return index < skin_count() ? data()->skin(index).name : nullptr;
}

void VisualMultiMesh::select_skin(u32 index) {
    const u32 count = skin_count();
    if (index < count) {
        _skin_index = index;
        return;
    }
    Log::warning(Channel, "invalid skin-index (%u>=%u), ignoring skin selection", index, count);
}

const VisualMaterialGroup* VisualMultiMesh::skin_materials(u32 index) const {
    return index < _skin_materials.count() ? _skin_materials[index] : nullptr;
}

VisualMaterialGroup* VisualMultiMesh::selected_skin_copy() {
    const Data* d = data();
    if (!ASSERT_TEXT(d != nullptr, "_data"))
        return nullptr;
    for (u32 i = 0; i < _skin_materials.count() && i < d->skin_count(); ++i) {
        const VisualMaterialGroup* source = d->skin(i).materials;
        if (_skin_materials[i] || !source)
            continue;
        VisualMaterialGroup* kept = d->take_skin_copy(i);
        if (kept && kept->count() == source->count()) {
            for (u32 m = 0; m < kept->count(); ++m)
                (*kept)[m].take_colors((*source)[m]);
            _skin_materials[i] = kept;
            continue;
        }
        delete kept;
        _skin_materials[i] = VisualMaterialGroup::create(*source);
    }
    // The selection survives a rebuild onto data of fewer skins: such an index has no copy.
    return _skin_index < _skin_materials.count() ? _skin_materials[_skin_index] : nullptr;
}

void VisualMultiMesh::set_color(f32 r, f32 g, f32 b, f32 a) {
    if (VisualMaterialGroup* group = selected_skin_copy())
        for (u32 m = 0; m < group->count(); ++m)
            (*group)[m].set_color(r, g, b, a);
}

void VisualMultiMesh::set_hsv(f32 hue, f32 saturation, f32 value) {
    VisualMaterialGroup* group = selected_skin_copy();
    if (!data())
        return;
    for (u32 m = 0; group && m < group->count(); ++m)
        (*group)[m].set_hsv(hue, saturation, value);
    _hsv = Vector3(hue, saturation, value);
}

// ---- parts and their transforms ----

i32 VisualMultiMesh::bound_bone(u32 part) const {
    if (!_skeleton || part >= _bone_of_part.count())
        return -1;
    const i32 bone = _bone_of_part[part];
    // Indices found against the data's own skeleton may not fit a shorter one that is followed later.
    return bone >= 0 && u32(bone) < _skeleton->part_count() ? bone : -1;
}

i32 VisualMultiMesh::bone_of_part(u32 part) const {
    return bound_bone(part);
}

Matrix4 VisualMultiMesh::skinning_xform(i32 bone) const {
    const Matrix4 full = _skeleton->part_xform(u32(bone));
    const MeshSkeleton::Data* d = _skeleton->data();
    if (!d || u32(bone) >= d->bone_inv_bind.count())
        return full;
    return product(full, d->bone_inv_bind[u32(bone)]);
}

u32 VisualMultiMesh::part_count() const {
    const Data* d = data();
    return d ? d->part_count() : 0;
}

const char* VisualMultiMesh::part_name(u32 index) const {
    const Data* d = data();
    if (!d)
        return nullptr;
    return index < d->part_count() ? d->part(index).name : "<non-existing part>";
}

const char* VisualMultiMesh::part_label(u32 index) const {
    const Data* d = data();
    if (!d)
        return nullptr;
    return index < d->part_count() ? d->part(index).label : "<non-existing part>";
}

Vector3 VisualMultiMesh::part_offset(u32 index) const {
    const Data* d = data();
    return d && index < d->part_count() ? d->part(index).pivot : Vector3();
}

i32 VisualMultiMesh::part_parent(u32 index) const {
    const Data* d = data();
    return d && index < d->part_count() ? d->part(index).parent : -1;
}

Matrix4 VisualMultiMesh::part_default_xform(u32 index) const {
    const i32 bone = bound_bone(index);
    if (bone < 0 || !_skeleton->data())
        return Matrix4();
    return _skeleton->data()->bones[u32(bone)].bind;
}

Matrix4 VisualMultiMesh::part_local_xform(u32 index) const {
    if (!ASSERT_MSG(index < _part_xform.count(), "part_i < _part_xform.count()"))
        return Matrix4();
    const i32 bone = bound_bone(index);
    return bone < 0 ? _part_xform[index] : _skeleton->part_local_xform(u32(bone));
}

void VisualMultiMesh::set_part_local_xform(u32 index, const Matrix4& xform) {
    if (index >= _part_xform.count())
        return;
    _part_xform[index] = xform;
    for (u8& valid : _full_valid)
        valid = 0;
    _pose_changed = true;
}

void VisualMultiMesh::set_part_local_xforms(const Matrix4* xforms, u32 count) {
    if (!ASSERT_MSG(count == _part_xform.count(), "_part_xform.count() == xform.count()") &&
        count > _part_xform.count())
        count = _part_xform.count();
    if (count && !ASSERT(xforms))
        return;
    for (u32 i = 0; i < count; ++i)
        _part_xform[i] = xforms[i];
    for (u8& valid : _full_valid)
        valid = 0;
    _pose_changed = true;
}

const Matrix4& VisualMultiMesh::update_full_xform(u32 index) const {
    const Data* d = data();
    const i32 bone = bound_bone(index);
    if (bone >= 0) {
        _full_part_xfrm[index] = skinning_xform(bone);
        _full_valid[index] = 1;
        return _full_part_xfrm[index];
    }
    // Each round computes the highest stale unbound part of the chain, whose parent is a root's place, a
    // bound part or a current one; the loader refuses cycles, and the rounds are bounded all the same.
    const u32 parts = d ? d->part_count() : 0;
    for (u32 round = 0; round <= parts && !_full_valid[index]; ++round) {
        u32 top = index;
        for (u32 step = 0; step < parts; ++step) {
            const i32 parent = d->part(top).parent;
            if (parent < 0 || u32(parent) >= parts || _full_valid[u32(parent)] || bound_bone(u32(parent)) >= 0)
                break;
            top = u32(parent);
        }
        const Vector3 pivot = d->part(top).pivot;
        Matrix4 full = product(product(translation(pivot), _part_xform[top]), translation(-pivot));
        const i32 parent = d->part(top).parent;
        if (parent >= 0 && u32(parent) < parts) {
            const i32 parent_bone = bound_bone(u32(parent));
            full = product(parent_bone >= 0 ? skinning_xform(parent_bone) : _full_part_xfrm[u32(parent)], full);
        }
        _full_part_xfrm[top] = full;
        _full_valid[top] = 1;
    }
    return _full_part_xfrm[index];
}

Matrix4 VisualMultiMesh::full_part_xform(u32 index) const {
    return index < _full_part_xfrm.count() ? update_full_xform(index) : Matrix4();
}

Matrix4 VisualMultiMesh::do_part_xform(u32 index) const {
    if (!ASSERT_MSG(index < _full_part_xfrm.count(), "part_i < _full_part_xfrm.count()"))
        return Matrix4();
    for (u32 j = 0; j < _full_part_xfrm.count(); ++j)
        if (bound_bone(j) >= 0 || !_full_valid[j])
            update_full_xform(j);
    _pose_changed = false;
    const i32 bone = bound_bone(index);
    return bone < 0 ? _full_part_xfrm[index] : _skeleton->part_xform(u32(bone));
}

// ---- drawing and bounds ----

void VisualMultiMesh::draw(RenderDX9& device, u32 pass) {
    const Data* d = data();
    if (!d || d->part_count() == 0)
        return;
    const VisualTriMesh* first = d->part(0).mesh;
    if (first && !_instance && !_instance_tried && first->needs_sorting()) {
        _instance_tried = true;
        _instance = first->create_instance_data(device);
    }
    VisualTriMesh::DrawOptions options;
    if (pass != ProxyPass) {
        if (_skin_index < _skin_materials.count() && _skin_materials[_skin_index])
            options.materials = _skin_materials[_skin_index];
        else if (_skin_index < d->skin_count())
            options.materials = d->skin(_skin_index).materials;
    }
    for (u32 c = 0; c < 4; ++c)
        options.colour[c] = _color[c];
    options.stage2_texture = _texture2;
    const u8 common = u8((_rigid ? VisualTriMesh::DrawOptions::flagRigid : 0) |
                         (quasi_trans() ? VisualTriMesh::DrawOptions::flagSeeThrough : 0));
    if (d->skinned()) {
        if (!_skeleton)
            return;
        if (!_bone_xform_valid) {
            fill_palette();
            _bone_xform_valid = true;
        }
        options.instance = _instance;
        options.xform = {_bone_xform.data(), _bone_xform.count()};
        options.flags = u8(common | VisualTriMesh::DrawOptions::flagSkinned);
        draw_parts(device, pass, *d, options);
        _bone_xform_valid = false;
        return;
    }
    const u32 parts = d->part_count();
    if (!ASSERT_MSG(parts <= MaxRigidParts, "count <= MaxSize"))
        return;
    Matrix4 placed[MaxRigidParts];
    for (u32 i = 0; i < parts; ++i)
        update_full_xform(i);
    _pose_changed = false;
    // part_xform of every unbound part, with the motive correction taken once.
    const i32 motive = motive_part();
    const bool correct = motive_correction() && motive >= 0 && u32(motive) < parts;
    Vector3 motive_offset;
    if (correct) {
        const i32 bone = bound_bone(u32(motive));
        motive_offset = (bone >= 0 ? _skeleton->part_xform(u32(bone)) : _full_part_xfrm[u32(motive)]).translation();
    }
    for (u32 i = 0; i < parts; ++i) {
        const i32 bone = bound_bone(i);
        if (bone >= 0) {
            placed[i] = skinning_xform(bone);
            continue;
        }
        placed[i] = _full_part_xfrm[i];
        if (correct && i != u32(motive))
            placed[i].set_column(3, placed[i].translation() - motive_offset);
    }
    options.morph_map = _morph_map;
    options.morph_ratio = _morph_ratio;
    options.xform = {placed, parts};
    options.flags = common;
    draw_parts(device, pass, *d, options);
}

void VisualMultiMesh::draw_parts(RenderDX9& device, u32 pass, const Data& d,
                                 const VisualTriMesh::DrawOptions& options) {
    const Matrix4& world = world_xform();
    const bool per_part = (options.flags & VisualTriMesh::DrawOptions::flagSkinned) == 0 && options.xform.count() > 0;
    for (u32 i = 0; i < d.part_count(); ++i) {
        VisualTriMesh* mesh = pass == ProxyPass ? d.part(i).proxy_mesh : d.part(i).mesh;
        if (!mesh)
            continue;
        mesh->draw(device, pass, per_part ? product(world, options.xform._data[i]) : world, options);
    }
}

void VisualMultiMesh::bounding_sphere(BoundingSphere& out) {
    const Data* d = data();
    if (!d)
        return;
    const Matrix4& world = world_xform();
    const Vector3 c = world.transform_point(d->bsphere().center);
    const Vector3 e = world.transform_point(d->bsphere().center + Vector3(d->bsphere().radius, 0.0f, 0.0f));
    const Vector3 r = e - c;
    out.center = c;
    out.radius_sq = r.x * r.x + r.y * r.y + r.z * r.z;
    out.radius = std::sqrt(out.radius_sq);
}

void VisualMultiMesh::bounding_box(AABB& out) {
    const Data* d = data();
    if (!d)
        return;
    const Matrix4& world = world_xform();
    const AABB& box = d->bbox();
    const Vector3 half = (box.max_pt - box.min_pt) * 0.5f;
    const Vector3 m = world.transform_point((box.min_pt + box.max_pt) * 0.5f);
    out.min_pt = m - half;
    out.max_pt = m + half;
}
