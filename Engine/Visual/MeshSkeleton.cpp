#include "Engine/Visual/MeshSkeleton.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* Channel = MeshSkeleton::ClassName;
// Radians to the degrees of the dump.
constexpr f32 Degrees = 57.29579f;

OwnedPool<MeshSkeleton::Data> s_pool;

const char* printable(const char* name) {
    return name ? name : "(null)";
}

// Sixteen floats stored column by column.
Matrix4 read_columns(InStream& stream) {
    Matrix4 m;
    for (u32 c = 0; c < 4; ++c)
        for (u32 r = 0; r < 4; ++r)
            m.m[4 * r + c] = stream.read_float_ordered();
    return m;
}

// Rx(rx) Ry(ry) Rz(rz) with the translation t.
Matrix4 locator_xform(const Vector3& t, f32 rx, f32 ry, f32 rz) {
    Matrix4 out = Matrix4::rotation_xyz(rx, ry, rz);
    out.set_column(3, t);
    return out;
}

// a b over the upper three rows; the last row (0, 0, 0, 1).
void affine_multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 c = 0; c < 4; ++c)
            r.m[4 * i + c] = a.m[4 * i] * b.m[c] + a.m[4 * i + 1] * b.m[4 + c] + a.m[4 * i + 2] * b.m[8 + c];
        r.m[4 * i + 3] += a.m[4 * i + 3];
    }
    *out = r;
}

// True when following parents from any bone reaches a root: every chain is walked once, and a chain
// that comes back to a bone of its own walk is a cycle. Parents are known to be -1 or below the count.
bool parents_reach_roots(const Array<MeshSkeleton::Bone>& bones) {
    const u32 count = bones.count();
    Array<u32> walk_of; // 0: not walked yet, otherwise 1 + the bone the walk started from
    if (!walk_of.resize(count))
        return false;
    for (u32 i = 0; i < count; ++i)
        walk_of[i] = 0;
    for (u32 start = 0; start < count; ++start) {
        for (i32 b = i32(start); b >= 0; b = bones[u32(b)].parent) {
            if (walk_of[u32(b)] == start + 1)
                return false;
            if (walk_of[u32(b)] != 0)
                break;
            walk_of[u32(b)] = start + 1;
        }
    }
    return true;
}

struct Contents {
    NameTable names;
    Array<MeshSkeleton::Bone> bones;
    Array<Matrix4> inv_bind;
    FixedArray<MeshSkeleton::Alias> aliases;
    Array<MeshSkeleton::Locator> locators;
    bool ordered = true;
};

bool read_bones(InStream& stream, const char* name, Contents& out) {
    const u32 name_count = out.names.count();
    auto name_at = [&](u32 index) { return index < name_count ? out.names.name(index) : nullptr; };
    u32 count = 0;
    if (!stream.read_record_count(Channel, name, "bones", MeshSkeleton::BoneBytes, count))
        return false;
    if (!out.bones.resize(count) || !out.inv_bind.resize(count)) {
        Log::error(Channel, "no memory for the %u bones of \"%s\"\n", count, name);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        MeshSkeleton::Bone& bone = out.bones[i];
        bone.name = name_at(stream.read_uint32_ordered());
        bone.label = name_at(stream.read_uint32_ordered());
        bone.parent = i32(stream.read_uint32_ordered());
        bone.mirror = i32(stream.read_uint32_ordered());
        bone.length = stream.read_float_ordered();
        out.inv_bind[i] = read_columns(stream);
        bone.bind = read_columns(stream);
        if (bone.parent != -1 && (bone.parent < 0 || u32(bone.parent) >= count || u32(bone.parent) == i)) {
            Log::error(Channel, "\"%s\": bone %u has the parent %d, which is not a bone before or after it\n", name, i,
                       bone.parent);
            return false;
        }
        if (bone.parent != -1 && u32(bone.parent) > i)
            out.ordered = false;
    }
    for (u32 i = 0; i < count; ++i) {
        const i32 mirror = out.bones[i].mirror;
        if (mirror != -1 && (mirror < 0 || u32(mirror) >= count)) {
            Log::error(Channel, "\"%s\": bone %u has the mirror %d of %u bones\n", name, i, mirror, count);
            return false;
        }
    }
    if (!out.ordered && !parents_reach_roots(out.bones)) {
        Log::error(Channel, "\"%s\": the parents of its bones form a cycle\n", name);
        return false;
    }
    return true;
}

bool read_aliases_and_locators(InStream& stream, const char* name, Contents& out) {
    const u32 bone_count = out.bones.count();
    u32 count = 0;
    if (!stream.read_record_count(Channel, name, "aliases", MeshSkeleton::AliasBytes, count))
        return false;
    if (count && !out.aliases.allocate(count)) {
        Log::error(Channel, "no memory for the %u aliases of \"%s\"\n", count, name);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        MeshSkeleton::Alias& alias = out.aliases[i];
        alias.name = stream.read_uint32_ordered();
        alias.bone = stream.read_uint32_ordered();
        if (alias.bone >= bone_count) {
            Log::error(Channel, "\"%s\": alias %u names bone %u of %u\n", name, i, alias.bone, bone_count);
            return false;
        }
    }
    if (!stream.read_record_count(Channel, name, "locators", MeshSkeleton::LocatorBytes, count))
        return false;
    if (!out.locators.resize(count)) {
        Log::error(Channel, "no memory for the %u locators of \"%s\"\n", count, name);
        return false;
    }
    const u32 name_count = out.names.count();
    for (u32 i = 0; i < count; ++i) {
        MeshSkeleton::Locator& locator = out.locators[i];
        const u32 name_index = stream.read_uint32_ordered();
        locator.name = name_index < name_count ? out.names.name(name_index) : nullptr;
        locator.bone = i32(stream.read_uint32_ordered());
        f32 v[6];
        for (f32& f : v)
            f = stream.read_float_ordered();
        if (locator.bone != MeshSkeleton::NoBone && (locator.bone < 0 || u32(locator.bone) >= bone_count)) {
            Log::error(Channel, "\"%s\": locator %u hangs on bone %d of %u\n", name, i, locator.bone, bone_count);
            return false;
        }
        locator.xform = locator_xform(Vector3(v[0], v[1], v[2]), v[3], v[4], v[5]);
    }
    return true;
}

} // namespace

// ---- data ----

MeshSkeleton::Data::Data(const char* name) : VersionedResource(name, Channel, Version) {}

bool MeshSkeleton::Data::load_payload(InStream& stream, const ResourceHeader&) {
    // Read aside, so that a damaged record leaves the resource as it was.
    Contents fresh;
    if (!fresh.names.read(stream) || !read_bones(stream, name().text(), fresh) ||
        !read_aliases_and_locators(stream, name().text(), fresh))
        return false;
    names.swap(fresh.names);
    bones = std::move(fresh.bones);
    bone_inv_bind = std::move(fresh.inv_bind);
    aliases = std::move(fresh.aliases);
    locators = std::move(fresh.locators);
    ordered = fresh.ordered;
    return true;
}

bool MeshSkeleton::Data::do_unload() {
    names.clear();
    bones.clear();
    // The locators' names pointed into the names just freed.
    locators.clear();
    return true;
}

i32 MeshSkeleton::Data::find_bone(const char* name) const {
    if (!name || !*name)
        return -2;
    for (u32 i = 0; i < bones.count(); ++i) {
        if (bones[i].name && std::strcmp(bones[i].name, name) == 0)
            return i32(i);
    }
    const i32 index = names.find(name);
    if (index < 0)
        return -1;
    for (const Alias& alias : aliases) {
        if (alias.name == u32(index))
            return i32(alias.bone);
    }
    return -1;
}

i32 MeshSkeleton::Data::find_locator(const char* name) const {
    if (!name || !*name)
        return -1;
    for (u32 i = 0; i < locators.count(); ++i) {
        if (locators[i].name && std::strcmp(locators[i].name, name) == 0)
            return i32(i);
    }
    return -1;
}

void MeshSkeleton::Data::dump(u32) {
    const u32 count = bones.count();
    auto bone_text = [&](i64 index) {
        return index >= 0 && index < i64(count) ? printable(bones[u32(index)].name) : "(null)";
    };
    Log::write("%s (%u bones) :\n", name().text(), count);
    // Depth first from each root, children in index order; the walk keeps, per level, the bone printed
    // and the next index to look at for its children.
    struct Level {
        u32 bone;
        u32 next;
    };
    Array<Level> path;
    for (u32 root = 0; root < count; ++root) {
        if (bones[root].parent != -1)
            continue;
        Log::write("%s    [%02u] \"%s\"   (%s)\n", "", root, printable(bones[root].name), printable(bones[root].label));
        path.clear();
        path.push_back({root, 0});
        while (!path.empty()) {
            Level& top = path[path.count() - 1];
            u32 child = top.next;
            while (child < count && bones[child].parent != i32(top.bone))
                ++child;
            if (child >= count) {
                path.pop_back();
                continue;
            }
            top.next = child + 1;
            Log::write("%*s    [%02u] \"%s\"   (%s)\n", int(2 * path.count()), "", child, printable(bones[child].name),
                       printable(bones[child].label));
            if (path.push_back({child, 0}) == Array<Level>::npos)
                return;
        }
    }
    if (count)
        Log::write("  motive-bone : [%02u] \"%s\"\n", count - 1, printable(bones[count - 1].name));
    Log::write("  aliases (%u) :\n", aliases.count());
    for (const Alias& alias : aliases)
        Log::write("  \"%s\" -> \"%s\"\n", alias.name < names.count() ? names.name(alias.name) : "(null)",
                   bone_text(alias.bone));
    Log::write("  mirroring :\n");
    for (const Bone& bone : bones) {
        if (bone.mirror != -1)
            Log::write("    %s - %s\n", printable(bone.name), bone_text(bone.mirror));
    }
    Log::write("  sockets (%u) :\n", locators.count());
    for (u32 i = 0; i < locators.count(); ++i) {
        const Locator& locator = locators[i];
        Log::write("    [%u] \"%s\"\n", i, printable(locator.name));
        Log::write("      bone     : \"%s\"\n", locator.bone == NoBone ? "<none>" : bone_text(locator.bone));
        const Vector3 t = locator.xform.translation();
        Log::write("      offset   : {%.3f %.3f %.3f}\n", t.x, t.y, t.z);
        Vector3 angles;
        Matrix4::euler_angles(&angles, &locator.xform, false);
        // Adding 0 turns a negative zero into zero, so that no angle reads "-0.000".
        Log::write("      rotation : {%.3f %.3f %.3f}\n", angles.x * Degrees + 0.0f, angles.y * Degrees + 0.0f,
                   angles.z * Degrees + 0.0f);
    }
}

// ---- pool ----

void MeshSkeleton::register_pool() {
    s_pool.register_pool(ClassName);
}

void MeshSkeleton::unregister_pool() {
    s_pool.unregister_pool();
}

bool MeshSkeleton::is_pool_registered() {
    return s_pool.registered();
}

const ShortName& MeshSkeleton::class_key() {
    static const ShortName key(ClassName);
    return key;
}

// ---- posed object ----

MeshSkeleton::MeshSkeleton() {
    reset_trackers();
}

void MeshSkeleton::make_over() {
    Array<Matrix4> part = static_cast<Array<Matrix4>&&>(_part_xform);
    Array<Matrix4> full = static_cast<Array<Matrix4>&&>(_full_part_xfrm);
    Array<const Matrix4*> parents = static_cast<Array<const Matrix4*>&&>(_parent_full_xfrm);
    part.clear();
    full.clear();
    parents.clear();
    this->~MeshSkeleton();
    new (this) MeshSkeleton();
    _part_xform = static_cast<Array<Matrix4>&&>(part);
    _full_part_xfrm = static_cast<Array<Matrix4>&&>(full);
    _parent_full_xfrm = static_cast<Array<const Matrix4*>&&>(parents);
}

bool MeshSkeleton::construct(const char* name) {
    // The look-up borrows the name: a skeleton is made for every new character.
    HString text;
    text.borrow(name ? name : "");
    Resource* found = ResourceCache::Instance()->find(class_key(), text);
    if (!found)
        return false;
    return construct(static_cast<const Data*>(found));
}

bool MeshSkeleton::construct(const Data* data) {
    if (!data)
        return false;
    const u32 count = data->bones.count();
    if (!_part_xform.resize(count) || !_full_part_xfrm.resize(count) || !_parent_full_xfrm.resize(count)) {
        Log::error(Channel, "no memory for the pose of \"%s\"\n", data->name().text());
        _data = nullptr;
        _part_xform.clear();
        _full_part_xfrm.clear();
        _parent_full_xfrm.clear();
        return false;
    }
    _data = data;
    for (u32 i = 0; i < count; ++i) {
        const i32 parent = data->bones[i].parent;
        _part_xform[i] = data->bones[i].bind;
        _full_part_xfrm[i].set_identity();
        _parent_full_xfrm[i] = parent >= 0 && u32(parent) < count ? &_full_part_xfrm[u32(parent)] : nullptr;
    }
    _dirty = true;
    return true;
}

const char* MeshSkeleton::data_name() const {
    return _data ? _data->name().text() : nullptr;
}

i32 MeshSkeleton::find_bone(const char* name) const {
    return _data ? _data->find_bone(name) : -1;
}

const char* MeshSkeleton::bone_name(u32 index) const {
    if (!_data || index >= _data->bones.count() || !_data->bones[index].name)
        return "";
    return _data->bones[index].name;
}

void MeshSkeleton::update() const {
    if (!_dirty)
        return;
    if (!ASSERT(_data))
        return;
    const u32 count = _full_part_xfrm.count();
    if (_data->ordered) {
        for (u32 i = 0; i < count; ++i) {
            if (const Matrix4* parent = _parent_full_xfrm[i])
                affine_multiply(&_full_part_xfrm[i], *parent, _part_xform[i]);
            else
                _full_part_xfrm[i] = _part_xform[i];
        }
    } else {
        // Each bone's chain anew, from the bone up to its root; the load refused chains that do not end.
        for (u32 i = 0; i < count; ++i) {
            Matrix4 full = _part_xform[i];
            u32 steps = 0;
            for (i32 p = _data->bones[i].parent; p >= 0 && u32(p) < count && steps < count;
                 p = _data->bones[u32(p)].parent) {
                Matrix4::multiply(&full, _part_xform[u32(p)], full);
                ++steps;
            }
            _full_part_xfrm[i] = full;
        }
    }
    _dirty = false;
}

Vector3 MeshSkeleton::motive_offset() const {
    const i32 motive = motive_part();
    if (!motive_correction() || motive < 0 || u32(motive) >= _full_part_xfrm.count())
        return Vector3();
    return _full_part_xfrm[u32(motive)].translation();
}

void MeshSkeleton::full_part_xform(u32 index, Matrix4* out) const {
    if (!ASSERT(out))
        return;
    if (!ASSERT_TEXT(index < _full_part_xfrm.count(), "part_i < _full_part_xfrm.count()")) {
        out->set_identity();
        return;
    }
    update();
    *out = _full_part_xfrm[index];
    out->set_column(3, out->translation() - motive_offset());
}

bool MeshSkeleton::skin_xforms(Matrix4* out, u32 count) const {
    if (!ASSERT(_data))
        return false;
    bool whole = true;
    if (!ASSERT_TEXT(count <= _part_xform.count(), "xform_count <= _part_xform.count()")) {
        count = _part_xform.count();
        whole = false;
    }
    if (!ASSERT_TEXT(_data->bone_inv_bind.count() == count, "bone_inv_bind.count() == xform_count")) {
        if (count > _data->bone_inv_bind.count())
            count = _data->bone_inv_bind.count();
        whole = false;
    }
    if (count && !ASSERT(out))
        return false;
    update();
    const Vector3 motive = motive_offset();
    for (u32 i = 0; i < count; ++i) {
        Matrix4 full = _full_part_xfrm[i];
        full.set_column(3, full.translation() - motive);
        affine_multiply(&out[i], full, _data->bone_inv_bind[i]);
    }
    return whole;
}

void MeshSkeleton::bone_position(Vector3* out, i32 index) const {
    if (!ASSERT(out))
        return;
    *out = index == NoBone ? Vector3() : part_xform(u32(index)).translation();
}

void MeshSkeleton::bone_tip(Vector3* out, i32 index) const {
    if (!ASSERT(out))
        return;
    if (index == NoBone) {
        *out = Vector3(0.0f, 0.0f, 1.0f);
        return;
    }
    const f32 length =
        _data && index >= 0 && u32(index) < _data->bones.count() ? _data->bones[u32(index)].length : 0.0f;
    *out = part_xform(u32(index)).column(2) * length;
}

u32 MeshSkeleton::part_count() const {
    return _data ? _data->bones.count() : 0;
}

const char* MeshSkeleton::part_name(u32 index) const {
    return _data && index < _data->bones.count() ? _data->bones[index].name : nullptr;
}

i32 MeshSkeleton::find_part(const char* name) const {
    return _data ? _data->find_bone(name) : -1;
}

const char* MeshSkeleton::part_label(u32 index) const {
    return _data && index < _data->bones.count() ? _data->bones[index].label : nullptr;
}

Vector3 MeshSkeleton::part_offset(u32) const {
    static const Vector3 zero;
    return zero;
}

const MeshSkeleton::Bone* MeshSkeleton::checked_bone(u32 index) const {
    if (!_data || !ASSERT_TEXT(index < _data->bones.count(), "i < _used"))
        return nullptr;
    return &_data->bones[index];
}

i32 MeshSkeleton::part_parent(u32 index) const {
    const Bone* bone = checked_bone(index);
    return bone ? bone->parent : -1;
}

i32 MeshSkeleton::part_mirror(u32 index) const {
    const Bone* bone = checked_bone(index);
    return bone ? bone->mirror : -1;
}

Matrix4 MeshSkeleton::part_default_xform(u32 index) const {
    const Bone* bone = checked_bone(index);
    return bone ? bone->bind : Matrix4();
}

Matrix4 MeshSkeleton::part_local_xform(u32 index) const {
    if (!ASSERT_TEXT(index < _part_xform.count(), "part_i < _part_xform.count()"))
        return Matrix4();
    return _part_xform[index];
}

void MeshSkeleton::set_part_local_xform(u32 index, const Matrix4& xform) {
    if (index >= _part_xform.count())
        return;
    _part_xform[index] = xform;
    _dirty = true;
}

void MeshSkeleton::set_part_local_xforms(const Matrix4* xforms, u32 count) {
    ASSERT_TEXT(count == _part_xform.count(), "xform.count() == _part_xform.count()");
    if (count > _part_xform.count())
        count = _part_xform.count();
    if (count && !ASSERT(xforms))
        return;
    for (u32 i = 0; i < count; ++i)
        _part_xform[i] = xforms[i];
    _dirty = true;
}

Matrix4 MeshSkeleton::do_part_xform(u32 index) const {
    if (!ASSERT_TEXT(index < _full_part_xfrm.count(), "part_i < _full_part_xfrm.count()"))
        return Matrix4();
    update();
    return _full_part_xfrm[index];
}
