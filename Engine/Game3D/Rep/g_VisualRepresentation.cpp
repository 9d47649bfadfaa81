// VisualRepresentation: the load from a descriptor (one builder per part type), destruction, scene
// membership, attachment, priorities and part look-up. The descriptor's tables: g_VisualRepresentation_desc.cpp.
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/math/Random.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpareList.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_Playback.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Particles/ps_TextureManager.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_SegmentBillboard.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_Trail.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <strings.h>

namespace game3d {

namespace {

constexpr f32 DegToRad = 0.017453288f;
constexpr i32 BlendingOpaque = 1;
constexpr i32 BlendingAlpha = 2;
constexpr u32 AnimationLoop = 2;
constexpr u32 NeverEndingMs = 86400000;
constexpr u32 PartsReserved = 8;

// ---- name lists ----

// The no-repeat generator of the picks from name lists, and the one of the sounds' start indices.
RandomNoRepeat& pick_random() {
    static RandomNoRepeat r{1, 2, 3, 0, 0};
    return r;
}
RandomNoRepeat& sound3d_random() {
    static RandomNoRepeat r{1, 2, 3, 0, 0};
    return r;
}
RandomTinyMT& sound_random() {
    static RandomTinyMT r;
    return r;
}

// The names of a list cut at commas and semicolons in the process-wide scratch buffer: valid until the next
// split.
struct NameList {
    static constexpr u32 MaxNames = 16;
    char* names[MaxNames] = {};
    u32 count = 0;
};
NameList split_names(const char* text) {
    static char scratch[260];
    NameList list;
    StringUtil::tokenize(text ? text : "", ",;", sizeof(scratch), scratch, NameList::MaxNames, list.names, &list.count);
    return list;
}
// One name of the list, drawn at random; "<empty>" for an empty list.
const char* pick_name(const char* text) {
    const NameList list = split_names(text);
    if (list.count == 0)
        return "<empty>";
    return list.names[pick_random().next(list.count - 1)];
}

// ---- transforms and colours ----

const ScriptableBase::TypeInfo& script_type_info() {
    static const ScriptableBase::Entry entries[] = {{ScriptableBase::kindEnd, nullptr, 0, nullptr}};
    static const ScriptableBase::TypeInfo info{"VisualRepresentation", entries};
    return info;
}

Matrix4 rotation_xyz(const VisualRepresentation::Xyz& degrees) {
    return Matrix4::rotation_xyz(degrees.x * DegToRad, degrees.y * DegToRad, degrees.z * DegToRad);
}
// M: the offset translation after the rotation.
Matrix4 offset_xform(const VisualRepresentation::DescriptorPart& d) {
    Matrix4 m = rotation_xyz(d.rotation);
    m.set_column(3, Vector3(d.offset.x, d.offset.y, d.offset.z));
    return m;
}
Matrix4 scaled(const Matrix4& m, const VisualRepresentation::Xyz& s) {
    const Matrix4 diag(s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1);
    Matrix4 out;
    Matrix4::multiply(&out, m, diag);
    return out;
}
Matrix4 translation_of(const VisualRepresentation::Xyz& t) {
    Matrix4 m;
    m.set_column(3, Vector3(t.x, t.y, t.z));
    return m;
}
void color_of(u32 argb, f32 out[4]) {
    out[0] = f32((argb >> 16) & 0xFF) / 255.0f;
    out[1] = f32((argb >> 8) & 0xFF) / 255.0f;
    out[2] = f32(argb & 0xFF) / 255.0f;
    out[3] = f32(argb >> 24) / 255.0f;
}

} // namespace

// What one load works with: the descriptor part, the root, the current skeleton and the first multi-mesh.
struct VisualRepresentation::Build {
    const DescriptorPart* d = nullptr;
    u32 index = 0;
    i32 sort_priority = 0; // base + p
    Node3D* root = nullptr;
    MeshSkeleton* skeleton = nullptr;
    VisualMultiMesh* first_mm = nullptr;
    Node3D* made[MaxObjectsPerPart] = {};
    u32 count = 0;
    // A segment billboard between two bones follows them.
    i32 follow_a = -1;
    i32 follow_b = -1;

    bool bone_mode() const { return !d->bone_name.empty() && skeleton; }
    bool skeleton_has_bones() const { return skeleton->data() && skeleton->part_count() > 0; }
    // The bones named like the text, ignoring case, at most 16 (the last one asserting).
    u32 bones_named(const char* name, i32 (&bones)[MaxObjectsPerPart], const char* limit_text) const {
        u32 n = 0;
        for (u32 i = 0; i < skeleton->part_count() && n < MaxObjectsPerPart; ++i)
            if (strcasecmp(skeleton->bone_name(i), name) == 0) {
                bones[n++] = i32(i);
                if (n == MaxObjectsPerPart)
                    ASSERT_TEXT(false, limit_text);
            }
        return n;
    }
    void attach_to_root(Node3D* object) const { root->adopt_child(object); }
    void attach_to_bone(Node3D* object, i32 bone) const {
        first_mm->attach_child(object, skeleton, skeleton->bone_name(u32(bone)));
    }
    void set_priority(Node3D* object) const { object->set_sort_order(sort_priority); }
    void hide(Node3D* object) const { object->set_hidden(!d->initially_visible); }
};

VisualRepresentation::VisualRepresentation()
    : _parts(MemoryManager::tmp_allocator()), _shadow_vertices(MemoryManager::tmp_allocator()) {
    // Room for the parts of a shot or a blast: a representation kept from an owner with fewer parts takes no block
    // for the next owner's.
    _parts.reserve(PartsReserved);
}

VisualRepresentation::~VisualRepresentation() {
    clear();
    _parts = Array<Part>(MemoryManager::tmp_allocator());
    _shadow_vertices = Array<ShadowVertex>(MemoryManager::tmp_allocator());
}

namespace {

// The representations of owners that have gone, kept for the process so that an actor made after another (a shot
// after a shot) builds its parts in storage already made. Main thread only, as the representations.
SpareList<VisualRepresentation, VisualRepresentation::MaxSpares> s_spare_reps;

// The static-mesh and multi-mesh parts of representations that were cleared, each made over into a new node, kept
// for the process so that a part built after another (a shot's ball, a summons' body) takes one already made. Main
// thread only.
SpareList<VisualStaticMesh, 64> s_spare_meshes;
SpareList<VisualMultiMesh, 64> s_spare_multi_meshes;

template <class Mesh> Mesh* take_mesh(SpareList<Mesh, 64>& spares) {
    Mesh* mesh = spares.take();
    return mesh ? mesh : new (std::nothrow) Mesh();
}

// The node is kept made over into a new one while the list has room, else deleted.
template <class Mesh, class MakeOver> void give_back_mesh(SpareList<Mesh, 64>& spares, Mesh* mesh, MakeOver make_over) {
    if (spares.full()) {
        delete mesh;
        return;
    }
    make_over(*mesh);
    spares.keep(mesh);
}

template <class Mesh> void release_meshes(SpareList<Mesh, 64>& spares) {
    while (Mesh* mesh = spares.take())
        delete mesh;
}

VisualStaticMesh* take_static_mesh() {
    return take_mesh(s_spare_meshes);
}

// The node leaves its parent, children and scene binding as at its destruction, and is a new node afterwards.
void give_back_static_mesh(VisualStaticMesh* mesh) {
    give_back_mesh(s_spare_meshes, mesh, [](VisualStaticMesh& m) {
        m.~VisualStaticMesh();
        new (&m) VisualStaticMesh();
    });
}

VisualMultiMesh* take_multi_mesh() {
    return take_mesh(s_spare_multi_meshes);
}

void give_back_multi_mesh(VisualMultiMesh* mesh) {
    give_back_mesh(s_spare_multi_meshes, mesh, [](VisualMultiMesh& m) { m.make_over(); });
}

} // namespace

VisualRepresentation* VisualRepresentation::take() {
    if (VisualRepresentation* rep = s_spare_reps.take())
        return rep;
    return new (std::nothrow) VisualRepresentation();
}

void VisualRepresentation::give_back(VisualRepresentation* rep) {
    if (!rep)
        return;
    if (s_spare_reps.full()) {
        delete rep;
        return;
    }
    rep->reset_to_new();
    s_spare_reps.keep(rep);
}

void VisualRepresentation::keep_room(u32 count) {
    while (s_spare_reps.count() < count) {
        VisualRepresentation* rep = new (std::nothrow) VisualRepresentation();
        if (!rep || !s_spare_reps.keep(rep)) {
            delete rep;
            return;
        }
    }
}

void VisualRepresentation::release_spares() {
    while (VisualRepresentation* rep = s_spare_reps.take())
        delete rep;
    release_meshes(s_spare_meshes);
    release_meshes(s_spare_multi_meshes);
}

void VisualRepresentation::reset_to_new() {
    clear();
    _step_signal = nullptr;
    _stepping = false;
    _root_bone = 0;
    _shadow_vertices.clear();
    std::memset(_shadow_color, 0, sizeof(_shadow_color));
    _shadow_opacity = 0.0f;
    _shadow_texture_size = 0;
    _shadow_size = 0.0f;
    _shadow_thickness = 0.0f;
    _shadow_enabled = false;
}

// ---- load ----

bool VisualRepresentation::load(const Descriptor& descriptor, Node3D* root) {
    if (!ASSERT(root))
        return false;
    clear();
    Build b;
    b.root = root;
    bool any = false;
    for (u32 n = 0; n < descriptor.part.count() && n < MaxDescriptorParts; ++n) {
        const DescriptorPart& d = descriptor.part.data()[n];
        const i32 type = i32(d.type.value());
        if (type < partStaticMesh || type > partSound)
            continue;
        b.d = &d;
        b.index = n;
        b.sort_priority = descriptor.base_priority + d.priority;
        b.count = 0;
        b.follow_a = b.follow_b = -1;
        bool counts = true;
        switch (type) {
        case partStaticMesh:
            counts = build_static_mesh(b);
            break;
        case partMultiMesh:
            counts = build_multi_mesh(b);
            break;
        case partBillboard:
            build_billboards(b);
            break;
        case partSegmentBillboard:
            build_segments(b);
            break;
        case partParticleSystem:
            build_particles(b);
            break;
        case partSound3D:
            make_sounds<Sound3D>(b);
            break;
        case partSound:
            make_sounds<Sound>(b);
            break;
        default:
            build_trails(b, type == partBillboardTrail);
        }
        any = any || counts;
        for (u32 i = 0; i < b.count; ++i) {
            Part record;
            record.type = type;
            record.object = b.made[i];
            if (type == partParticleSystem)
                record.life_time = d.life_time;
            if (type == partSound || type == partSound3D)
                keep_sound_names(record, d, type);
            if (b.follow_a >= 0) {
                record.skeleton = b.skeleton;
                record.bone_a = b.follow_a;
                record.bone_b = b.follow_b;
            }
            std::strncpy(record.uid, d.uid.text(), UidTextBytes - 1);
            record.uid_hash = StringUtil::hash(d.uid.text());
            if (_parts.push_back(record) == Array<Part>::npos) {
                Log::error(Channel, "no memory for part #%u, ignoring it\n", n);
                destroy_object(record);
            } else if (type == partSegmentBillboard) {
                set_stepping(true);
            }
        }
    }
    const DynamicShadow& s = descriptor.dynamic_shadow;
    _shadow_enabled = s.is_enabled;
    _shadow_size = s.decal_size;
    _shadow_texture_size = u32(s.decal_texture_size);
    _shadow_thickness = s.thickness;
    f32 rgba[4];
    color_of(s.color, rgba);
    std::memcpy(_shadow_color, rgba, sizeof(_shadow_color));
    _shadow_opacity = s.opacity < 0.0f ? 0.0f : s.opacity > 1.0f ? 1.0f : s.opacity;
    return any;
}

// ---- the builders ----

bool VisualRepresentation::build_static_mesh(Build& b) {
    VisualStaticMesh* mesh = take_static_mesh();
    if (!ASSERT_TEXT(mesh, "sm"))
        return false;
    if (!mesh->set_mesh(pick_name(b.d->rc_name.text()))) {
        give_back_static_mesh(mesh);
        return false;
    }
    mesh->set_local_xform(scaled(offset_xform(*b.d), b.d->scale));
    b.hide(mesh);
    b.set_priority(mesh);
    if (b.bone_mode())
        b.first_mm->attach_child(mesh, b.skeleton, b.d->bone_name.text());
    else
        b.attach_to_root(mesh);
    b.made[b.count++] = mesh;
    return true;
}

bool VisualRepresentation::build_multi_mesh(Build& b) {
    VisualMultiMesh* mesh = take_multi_mesh();
    if (!ASSERT_TEXT(mesh, "mm"))
        return false;
    if (!mesh->build(pick_name(b.d->rc_name.text()))) {
        give_back_multi_mesh(mesh);
        return false;
    }
    b.hide(mesh);
    b.set_priority(mesh);
    mesh->set_local_xform(offset_xform(*b.d));
    b.attach_to_root(mesh);
    b.made[b.count++] = mesh;
    if (b.first_mm) {
        mesh->set_skeleton(b.skeleton);
    } else {
        b.first_mm = mesh;
        b.skeleton = const_cast<MeshSkeleton*>(mesh->skeleton());
        if (b.skeleton)
            _root_bone = root_bone_of(*b.skeleton);
    }
    return true;
}

void VisualRepresentation::build_billboards(Build& b) {
    const DescriptorPart& d = *b.d;
    auto make = [&]() {
        DynamicBillboard* bb = new (std::nothrow) DynamicBillboard();
        if (!bb)
            return bb;
        b.hide(bb);
        b.set_priority(bb);
        bb->set_local_xform(scaled(translation_of(d.offset), d.scale));
        bb->set_anchor(d.pivot.y);
        bb->set_extent_z(d.scale.z);
        return bb;
    };
    if (b.bone_mode()) {
        if (!b.skeleton_has_bones())
            return;
        i32 bones[MaxObjectsPerPart];
        const u32 n = b.bones_named(d.bone_name.text(), bones, "bb_count<(sizeof(bb)/sizeof(bb[0]))");
        for (u32 i = 0; i < n; ++i)
            if (DynamicBillboard* bb = make()) {
                b.attach_to_bone(bb, bones[i]);
                b.made[b.count++] = bb;
            }
    } else if (DynamicBillboard* bb = make()) {
        b.made[b.count++] = bb;
    }
    f32 rgba[4];
    color_of(d.image_color, rgba);
    for (u32 i = 0; i < b.count; ++i) {
        DynamicBillboard* bb = static_cast<DynamicBillboard*>(b.made[i]);
        bb->set_image(pick_name(d.rc_name.text()));
        bb->set_size(d.scale.x, d.scale.y);
        bb->set_color(rgba, i32(d.image_overbright.value()));
        bb->set_blending(i32(d.image_blending.value()));
        bb->set_animation(i32(d.image_animation_type.value()), d.image_animation_fps);
        bb->start_animation();
    }
    if (!b.bone_mode() && b.count == 1)
        b.attach_to_root(b.made[0]);
}

void VisualRepresentation::build_segments(Build& b) {
    const DescriptorPart& d = *b.d;
    if (b.bone_mode()) {
        const NameList tokens = split_names(d.bone_name.text());
        if (tokens.count == 1) {
            if (!b.skeleton_has_bones())
                return;
            i32 bones[MaxObjectsPerPart];
            const u32 n = b.bones_named(d.bone_name.text(), bones, "sb_count<(sizeof(sb)/sizeof(sb[0]))");
            for (u32 i = 0; i < n; ++i)
                if (SegmentBillboard* sb = new (std::nothrow) SegmentBillboard()) {
                    Vector3 start, tip;
                    b.skeleton->bone_position(&start, bones[i]);
                    b.skeleton->bone_tip(&tip, bones[i]);
                    sb->set_segment(start, start + tip, d.scale.x);
                    b.made[b.count++] = sb;
                }
        } else if (tokens.count == 2) {
            // The tokens live in the scratch buffer: copied before anything else splits a list.
            FixedString<64> names[2] = {FixedString<64>(tokens.names[0]), FixedString<64>(tokens.names[1])};
            const i32 a = b.skeleton->find_bone(names[0].text());
            const i32 c = b.skeleton->find_bone(names[1].text());
            if (a < 0 || c < 0) {
                if (a < 0)
                    Log::error(Channel, "skeleton has no bone named \"%s\", (SegmentBillboard) part #%u ignored\n",
                               names[0].text(), b.index);
                if (c < 0)
                    Log::error(Channel, "skeleton has no bone named \"%s\", (SegmentBillboard) part #%u ignored\n",
                               names[1].text(), b.index);
                return;
            }
            if (SegmentBillboard* sb = new (std::nothrow) SegmentBillboard()) {
                Vector3 pa, pb;
                b.skeleton->bone_position(&pa, a);
                b.skeleton->bone_position(&pb, c);
                sb->set_segment(pa, pb, d.scale.x);
                b.made[b.count++] = sb;
                b.follow_a = a;
                b.follow_b = c;
            }
        } else {
            return;
        }
    } else if (SegmentBillboard* sb = new (std::nothrow) SegmentBillboard()) {
        const Vector3 p = b.root->world_position();
        sb->set_segment(p + Vector3(0, 0, d.offset.x), p + Vector3(0, 0, d.offset.x + d.scale.y), d.scale.x);
        b.made[b.count++] = sb;
    }
    f32 rgba[4];
    color_of(d.image_color, rgba);
    for (u32 i = 0; i < b.count; ++i) {
        SegmentBillboard* sb = static_cast<SegmentBillboard*>(b.made[i]);
        sb->set_image(pick_name(d.rc_name.text()), d.image_animation_fps);
        sb->set_color(rgba, i32(d.image_overbright.value()));
        sb->set_blending(i32(d.image_blending.value()));
        b.hide(sb);
        sb->set_sort_order(b.sort_priority);
        b.attach_to_root(sb);
    }
}

void VisualRepresentation::build_particles(Build& b) {
    const DescriptorPart& d = *b.d;
    const Matrix4 m = offset_xform(d);
    ps_Manager* manager = ps_Manager::Instance();
    auto spawn = [&]() { return manager->spawn(d.rc_name.text(), pick_name(d.subcls_name.text()), m); };
    if (b.bone_mode()) {
        if (!b.skeleton_has_bones())
            return;
        i32 bones[MaxObjectsPerPart];
        const u32 n = b.bones_named(d.bone_name.text(), bones, "ps_count<(sizeof(ps)/sizeof(ps[0]))");
        for (u32 i = 0; i < n; ++i)
            if (vfx::ParticleSystem* ps = spawn()) {
                b.hide(ps);
                b.attach_to_bone(ps, bones[i]);
                b.made[b.count++] = ps;
            }
    } else if (vfx::ParticleSystem* ps = spawn()) {
        b.made[b.count++] = ps;
    }
    u32 ms = u32(d.life_time * 1000.0f);
    if (ms == 0)
        ms = NeverEndingMs;
    for (u32 i = 0; i < b.count; ++i) {
        vfx::ParticleSystem* ps = static_cast<vfx::ParticleSystem*>(b.made[i]);
        if (b.skeleton)
            ps->call_set_host_mesh(static_cast<MultiPartObject3D*>(b.skeleton));
        b.hide(ps);
        ps->set_running(d.initially_visible, ms);
        b.set_priority(ps);
    }
    if (!b.bone_mode() && b.count == 1)
        b.attach_to_root(b.made[0]);
}

// The sound objects of a Sound or Sound3D part on their buffer: one at each bone of the part's bone name, or one
// placed at its offset under the root; each is counted in b. A sound whose buffer cannot be had is not made.
template <class S> void VisualRepresentation::make_sounds(Build& b) {
    const DescriptorPart& d = *b.d;
    const auto made = [&d]() -> S* {
        S* sound = new (std::nothrow) S();
        if (sound && !sound->set_buffer(pick_name(d.rc_name.text()))) {
            delete sound;
            return nullptr;
        }
        return sound;
    };
    if (b.bone_mode()) {
        if (!b.skeleton_has_bones())
            return;
        i32 bones[MaxObjectsPerPart];
        const u32 n = b.bones_named(d.bone_name.text(), bones, "snd_count<(sizeof(snd)/sizeof(snd[0]))");
        for (u32 i = 0; i < n; ++i)
            if (S* sound = made()) {
                sound->set_world_matrix(b.skeleton->part_xform(u32(bones[i])));
                b.made[b.count++] = sound;
            }
    } else if (S* sound = made()) {
        // A 3D sound is a node placed by its local transform; a plain sound keeps its own world matrix.
        if constexpr (std::is_same_v<S, Sound3D>)
            sound->set_local_xform(translation_of(d.offset));
        else
            sound->set_world_matrix(translation_of(d.offset));
        b.made[b.count++] = sound;
    }
    for (u32 i = 0; i < b.count; ++i) {
        S* sound = static_cast<S*>(b.made[i]);
        b.attach_to_root(sound);
        sound->set_looping(d.image_animation_type.value() == AnimationLoop);
        if constexpr (std::is_same_v<S, Sound>) {
            sound->set_positional(true, 1);
            if (d.scale.x > d.scale.y)
                sound->set_distances(d.scale.y, d.scale.x);
            else
                sound->set_distances(1.0f, 50.0f);
        }
        if (d.initially_visible)
            sound->play();
    }
}

void VisualRepresentation::build_trails(Build& b, bool billboard) {
    const DescriptorPart& d = *b.d;
    i32 blending = i32(d.image_blending.value());
    if (blending == BlendingOpaque)
        blending = BlendingAlpha;
    const Matrix4 m = offset_xform(d);
    if (b.bone_mode()) {
        if (!b.skeleton_has_bones())
            return;
        i32 bones[MaxObjectsPerPart];
        const u32 n = b.bones_named(d.bone_name.text(), bones, "trail_count<(sizeof(trail)/sizeof(trail[0]))");
        for (u32 i = 0; i < n; ++i)
            if (VisualTrail* trail = new (std::nothrow) VisualTrail()) {
                trail->set_local_xform(m);
                b.attach_to_bone(trail, bones[i]);
                b.made[b.count++] = trail;
            }
    } else if (VisualTrail* trail = new (std::nothrow) VisualTrail()) {
        trail->set_local_xform(m);
        b.attach_to_root(trail);
        b.made[b.count++] = trail;
    }
    f32 rgba[4];
    color_of(d.image_color, rgba);
    for (u32 i = 0; i < b.count; ++i) {
        VisualTrail* trail = static_cast<VisualTrail*>(b.made[i]);
        trail->set_width(d.scale.x);
        trail->set_head_extension(d.scale.y);
        trail->set_color(rgba);
        trail->set_overbright(i32(d.image_overbright.value()));
        if (!d.rc_name.empty())
            trail->set_image(d.rc_name.text());
        trail->set_blend_mode(blending);
        trail->set_duration(d.life_time, 0);
        trail->set_fade_time(d.scale.z);
        trail->set_billboard_trail(billboard);
        b.hide(trail);
        trail->set_sort_order(b.sort_priority);
        trail->set_emitting(d.initially_visible);
    }
}

void VisualRepresentation::keep_sound_names(Part& record, const DescriptorPart& d, i32 type) {
    const NameList names = split_names(d.rc_name.text());
    record.name_count = 0;
    for (u32 i = 0; i < names.count && i < 4; ++i)
        record.name_hashes[record.name_count++] = StringUtil::hash(names.names[i]);
    if (record.name_count == 0)
        record.name_count = 1;
    record.name_index = type == partSound3D ? sound3d_random().next(record.name_count - 1)
                                            : u32(sound_random().next_int(i32(record.name_count)));
}

i32 VisualRepresentation::root_bone_of(const MeshSkeleton& skeleton) {
    for (u32 i = 0; i < skeleton.part_count(); ++i)
        if (skeleton.part_parent(i) < 0)
            return i32(i);
    return 0;
}

// ---- destruction ----

void VisualRepresentation::destroy_object(Part& record) {
    switch (record.type) {
    case partSound: {
        Sound* sound = static_cast<Sound*>(record.object);
        sound->stop();
        delete sound;
        break;
    }
    case partSound3D: {
        Sound3D* sound = static_cast<Sound3D*>(record.object);
        sound->stop();
        delete sound;
        break;
    }
    case partStaticMesh:
        give_back_static_mesh(static_cast<VisualStaticMesh*>(record.object));
        break;
    case partMultiMesh:
        give_back_multi_mesh(static_cast<VisualMultiMesh*>(record.object));
        break;
    case partParticleSystem: {
        vfx::ParticleSystem* ps = static_cast<vfx::ParticleSystem*>(record.object);
        ps->call_set_host_mesh(nullptr);
        ps->detach();
        ps->set_running(false, 0);
        ps->set_released(true);
        break;
    }
    default:
        delete record.object;
    }
    delete record.animation;
    record.animation = nullptr;
    record.object = nullptr;
    record.type = partNone;
}

void VisualRepresentation::clear() {
    for (Part& record : _parts)
        if (record.object)
            destroy_object(record);
    _parts.clear();
    set_stepping(false);
    ++_generation;
    if (Handle::get(_shadow_texture.handle))
        vfx::TextureManager::Instance()->free_render_target(_shadow_texture);
    _shadow_texture = Texture_ref{};
}

// ---- scene, attachment, priorities ----

void VisualRepresentation::set_skeleton(MeshSkeleton* skeleton) {
    for (Part& record : _parts)
        if (record.type == partMultiMesh && record.object)
            static_cast<VisualMultiMesh*>(record.object)->set_skeleton(skeleton);
}

void VisualRepresentation::link_trails(Updatable* updatable) {
    for (Part& record : _parts)
        if ((record.type == partTrail || record.type == partBillboardTrail) && record.object)
            Updatable::link(updatable, static_cast<VisualTrail*>(record.object));
}

void VisualRepresentation::insert_into_scene(VisualWorld3D::Scene* scene) {
    if (!scene)
        return;
    for (Part& record : _parts)
        if (record.object)
            scene->insert(record.object);
}

void VisualRepresentation::remove_from_scene(VisualWorld3D::Scene* scene, bool detach_particles) {
    for (Part& record : _parts) {
        if (!record.object)
            continue;
        if (record.type != partParticleSystem) {
            if (scene)
                scene->remove(record.object);
            continue;
        }
        vfx::ParticleSystem* ps = static_cast<vfx::ParticleSystem*>(record.object);
        if (detach_particles)
            ps->detach();
        ps->set_running(false, 0);
    }
}

namespace {

// The part's placement from the matrix, by its type.
void place_part(VisualRepresentation::Part& record, const Matrix4& matrix) {
    switch (record.type) {
    case VisualRepresentation::partSegmentBillboard:
        static_cast<SegmentBillboard*>(record.object)->place(matrix);
        break;
    case VisualRepresentation::partSound3D:
        static_cast<Sound3D*>(record.object)->set_world_matrix(matrix);
        break;
    case VisualRepresentation::partSound:
        static_cast<Sound*>(record.object)->set_world_matrix(matrix);
        break;
    default:
        record.object->set_local_xform(matrix);
    }
}

} // namespace

void VisualRepresentation::attach_parts_to_node(Node3D* node, const Matrix4& matrix) {
    if (!node)
        return;
    for (Part& record : _parts) {
        if (!record.object)
            continue;
        record.object->detach();
        place_part(record, matrix);
        node->adopt_child(record.object);
    }
}

void VisualRepresentation::attach_parts(Node3D* node, MultiPartObject3D* skeleton, const char* bone,
                                        const Matrix4& matrix) {
    if (!node)
        return;
    for (Part& record : _parts) {
        if (!record.object)
            continue;
        record.object->detach();
        place_part(record, matrix);
        node->attach_child(record.object, skeleton, bone);
    }
}

void VisualRepresentation::add_priority(i32 delta) {
    for (Part& record : _parts) {
        if (!record.object)
            continue;
        const i64 moved = i64(record.object->sort_order()) + delta;
        record.object->set_sort_order(i32((moved < 0 ? 0 : moved) - i64(Node3D::DefaultSortOrder)));
    }
}

// ---- look-up ----

i32 VisualRepresentation::find_part(const char* uid) const {
    if (!uid)
        return -1;
    const u32 hash = StringUtil::hash(uid);
    for (u32 i = 0; i < _parts.count(); ++i)
        if (_parts[i].uid_hash == hash)
            return i32(i);
    return -1;
}

VisualRepresentation::Part* VisualRepresentation::find_part_record(u32 uid_hash) {
    for (Part& record : _parts)
        if (record.uid_hash == uid_hash)
            return &record;
    return nullptr;
}

VisualMultiMesh* VisualRepresentation::first_multi_mesh() const {
    for (const Part& record : _parts)
        if (record.type == partMultiMesh && record.object)
            return static_cast<VisualMultiMesh*>(record.object);
    return nullptr;
}

// ---- registration ----

void VisualRepresentation::register_enums() {
    if (!Enum::is_registered(PartTypeName)) {
        Enum::register_type(PartTypeName);
        static const char* const names[] = {
            "None",           "StaticMesh", "MultiMesh", "Billboard",      "SegmentBillboard",
            "ParticleSystem", "Sound3D",    "Trail",     "BillboardTrail", "Sound"};
        // Registered in the order None ... SegmentBillboard, ParticleSystem, Sound3D, Sound, Trail, BillboardTrail.
        static const u32 order[] = {0, 1, 2, 3, 4, 5, 6, 9, 7, 8};
        for (u32 value : order)
            Enum::register_item(PartTypeName, value, names[value]);
    }
}

void VisualRepresentation::register_script_shadow() {
    static bool created = false;
    if (created)
        return;
    created = true;
    static bool registered = false;
    ScriptableBase::register_once(&script_type_info(), registered);
    ScriptableBase::create_shadow(script_type_info());
}

} // namespace game3d
