// RepAni: the registry of channel sets, binding, playback, application to the parts and the reload.
#include "Engine/Game3D/Rep/g_RepAni.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_SegmentBillboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace game3d {

namespace {

constexpr f32 DegToRad = 0.017453288f;
constexpr u32 NameBytes = 60;

struct Entry {
    u32 key = 0;
    u32 name_hash = 0;
    char name[NameBytes] = {};
    Date write_time;
    ani2::ChannelSet* set = nullptr;
};

struct Registry {
    Entry entries[RepAni::RegistrySize];
    u32 count = 0;
    f32 countdown = 0.0f;
    ~Registry() { clear(); }
    void clear() {
        for (Entry& e : entries) {
            delete e.set;
            e = Entry{};
        }
        count = 0;
        countdown = 0.0f;
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

const char* const PropertyNames[RepAni::propCount] = {
    "rotation.x", "rotation.y", "rotation.z", "position.x", "position.y", "position.z", "scale.x",
    "scale.y",    "scale.z",    "opacity",    "width",      "height",     "activity"};

u32 property_hash(u32 p) {
    static u32 hashes[RepAni::propCount] = {};
    static bool made = false;
    if (!made) {
        for (u32 i = 0; i < RepAni::propCount; ++i)
            hashes[i] = StringUtil::hash(PropertyNames[i]);
        made = true;
    }
    return hashes[p];
}

// The properties bound for a part type, in binding order.
struct PropertyList {
    const u8* items;
    u32 count;
};

PropertyList properties_of(i32 type) {
    using R = RepAni;
    static const u8 mesh[] = {R::propRotationX, R::propRotationY, R::propRotationZ, R::propPositionX, R::propPositionY,
                              R::propPositionZ, R::propScaleX,    R::propScaleY,    R::propScaleZ};
    static const u8 billboard[] = {R::propOpacity,   R::propWidth,     R::propHeight,
                                   R::propPositionX, R::propPositionY, R::propPositionZ};
    static const u8 segment[] = {R::propOpacity, R::propPositionX, R::propPositionY, R::propPositionZ};
    static const u8 particles[] = {R::propOpacity, R::propActivity};
    static const u8 sound[] = {R::propActivity};
    switch (type) {
    case VisualRepresentation::partStaticMesh:
        return {mesh, 9};
    case VisualRepresentation::partMultiMesh:
        return {mesh, 6};
    case VisualRepresentation::partBillboard:
        return {billboard, 6};
    case VisualRepresentation::partSegmentBillboard:
        return {segment, 4};
    case VisualRepresentation::partParticleSystem:
        return {particles, 2};
    case VisualRepresentation::partSound3D:
    case VisualRepresentation::partSound:
        return {sound, 1};
    default:
        return {nullptr, 0};
    }
}

// The slots in probe order from key mod 512: the first holding the key, else the first empty one (-1 for neither).
i32 probe(u32 key, bool empty_too) {
    Registry& r = registry();
    const u32 start = key % RepAni::RegistrySize;
    for (u32 n = 0; n < RepAni::RegistrySize; ++n) {
        const u32 slot = (start + n) % RepAni::RegistrySize;
        const u32 k = r.entries[slot].key;
        if (k == key || (empty_too && k == 0))
            return i32(slot);
    }
    return -1;
}

// The file's tree; false, silently, when it cannot be opened or parsed.
bool read_tree(const char* name, DataTree& tree) {
    FileSystem* fs = FileSystem::Instance(3);
    InStream* in = fs ? fs->open_input(name) : nullptr;
    if (!in)
        return false;
    DataParser parser;
    const bool parsed = parser.parse(in, name, &tree);
    fs->close(in);
    return parsed;
}

bool later(const Date& a, const Date& b) {
    return a.high() > b.high() || (a.high() == b.high() && a.low() > b.low());
}

Matrix4 rotation_xyz(const Vector3& degrees) {
    return Matrix4::rotation_xyz(degrees.x * DegToRad, degrees.y * DegToRad, degrees.z * DegToRad);
}

} // namespace

// ---- the registry ----

ani2::ChannelSet* RepAni::load(const char* name) {
    if (!name)
        return nullptr;
    Registry& r = registry();
    const u32 key = StringUtil::hash(name);
    if (key != 0) {
        const i32 at = probe(key, false);
        if (at >= 0)
            return r.entries[at].set;
    }
    DataTree tree;
    if (!read_tree(name, tree))
        return nullptr;
    ani2::ChannelSet* set = new (std::nothrow) ani2::ChannelSet();
    if (!set)
        return nullptr;
    if (!set->load(tree.get_node("/channel_set"))) {
        Log::error(Channel, "failed to construct animation from \"%s\"\n", name);
        delete set;
        return nullptr;
    }
    if (!ASSERT_TEXT(key != 0, "key != 0")) {
        delete set;
        return nullptr;
    }
    const i32 slot = probe(key, true);
    if (slot < 0) {
        Log::error(Channel, "animation registry is full (%u), \"%s\" not added\n", RegistrySize, name);
        delete set;
        return nullptr;
    }
    Entry& e = r.entries[slot];
    e.key = key;
    std::snprintf(e.name, sizeof(e.name), "%s", name);
    e.name_hash = StringUtil::hash(e.name);
    FileSystem* fs = FileSystem::Instance(3);
    e.write_time = fs ? fs->file_time(name, 2) : Date(0, 0);
    e.set = set;
    ++r.count;
    Log::note(Channel, "added \"%s\" animation\n", name);
    return set;
}

void RepAni::auto_reload(f32 dt) {
    if (!Core::Instance()->is_auto_reload())
        return;
    Registry& r = registry();
    r.countdown -= dt;
    if (!(r.countdown < 0.0f))
        return;
    FileSystem* fs = FileSystem::Instance(3);
    for (Entry& e : r.entries) {
        if (e.key == 0 || !e.set || !fs)
            continue;
        const Date now = fs->file_time(e.name, 2);
        if (!later(now, e.write_time))
            continue;
        DataTree tree;
        if (read_tree(e.name, tree)) {
            // A scratch set first: a file that no longer loads must not take the old channels with it.
            ani2::ChannelSet scratch;
            const DataTree::Node* node = tree.get_node("/channel_set");
            if (scratch.load(node) && e.set->load(node))
                Log::note(Channel, "re-loaded \"%s\" animation\n", e.name);
            else
                Log::error(Channel, "failed to construct animation from \"%s\"\n", e.name);
        }
        e.write_time = now;
    }
    r.countdown = 1.0f;
}

u32 RepAni::registry_count() {
    return registry().count;
}

void RepAni::reset_registry() {
    registry().clear();
}

const char* RepAni::property_name(u32 property) {
    return property < propCount ? PropertyNames[property] : "";
}

// ---- binding and playback ----

bool RepAni::bind(const char* name, VisualRepresentation& rep) {
    ani2::ChannelSet* set = load(name);
    if (!set)
        return false;
    _target_count = 0;
    for (u32 p = 0; p < rep.part_count(); ++p) {
        const VisualRepresentation::Part& record = *rep.part(p);
        const PropertyList list = properties_of(record.type);
        if (list.count == 0)
            continue;
        if (!ASSERT_TEXT(_target_count < MaxTargets, "_size < MaxSize"))
            break;
        Target& t = _targets[_target_count++];
        t = Target{};
        t.uid_hash = record.uid_hash;
        t.part = u32(rep.find_part_record(record.uid_hash) - rep.part_record(0));
        std::memcpy(t.uid, record.uid, sizeof(t.uid));
        t.uid[sizeof(t.uid) - 1] = '\0';
        for (u32 k = 0; k < list.count; ++k) {
            char channel_name[59];
            std::snprintf(channel_name, sizeof(channel_name), "%s'%s", t.uid, PropertyNames[list.items[k]]);
            for (u32 c = 0; c < set->channel_count(); ++c) {
                const char* n = set->channel_name(c);
                if (!n || std::strcmp(n, channel_name) != 0)
                    continue;
                if (ASSERT_TEXT(t.binding_count < MaxBindings, "_size < MaxSize")) {
                    t.bindings[t.binding_count++] = {c, property_hash(list.items[k]), list.items[k]};
                    t.last_channel = c > t.last_channel ? c : t.last_channel;
                    t.channel_of[list.items[k]] = c;
                    t.mask |= 1u << list.items[k];
                }
                break;
            }
        }
        if (t.binding_count == 0)
            --_target_count;
    }
    _last_channel = 0;
    _compact = true;
    for (u32 ti = 0; ti < _target_count; ++ti) {
        const Target& t = _targets[ti];
        Applied& a = _applied[ti];
        a = Applied{};
        const VisualRepresentation::Part* record = rep.part_record(t.part);
        a.object = record ? record->object : nullptr;
        a.type = record ? u8(record->type) : u8(VisualRepresentation::partNone);
        a.mask = u16(t.mask);
        for (u32 p = 0; p < propCount; ++p)
            a.channel_of[p] = u16(t.channel_of[p]);
        _last_channel = t.last_channel > _last_channel ? t.last_channel : _last_channel;
        _compact = _compact && t.last_channel <= MaxCompactChannel;
    }
    _set = set;
    _generation = rep.generation();
    _duration = set->duration();
    _name = ShortName(name);
    return true;
}

void RepAni::start(VisualRepresentation& rep) {
    if (!_set)
        return;
    _set->reset_state(&_states);
    _time = 0.0f;
    apply(rep);
}

void RepAni::update(f32 dt, VisualRepresentation& rep) {
    if (!_set)
        return;
    _time += dt;
    f32 step = dt;
    if (_looping && _time > _duration) {
        _set->reset_state(&_states);
        // Without a duration there is nothing to loop over: the animation stays at its start.
        if (!(_duration > 0.0f))
            _time = 0.0f;
        while (_time > _duration)
            _time -= _duration;
        step = _time;
    }
    // A reload may have changed the channel count under the states: they start again at the current time.
    if (_states._chan_state.count() != _set->channel_count()) {
        _set->reset_state(&_states);
        step = _time;
    }
    _set->evaluate(step, &_states);
    apply(rep);
}

template <class T>
[[gnu::always_inline]] inline void RepAni::apply_billboard(const T& t, DynamicBillboard* bb,
                                                           const ani2::Channel::State* state_of) {
    const u32 mask = t.mask;
    const auto* channel_of = t.channel_of;
    if (mask & (1u << propOpacity))
        bb->set_opacity(state_of[channel_of[propOpacity]].float1());
    // Width and height together shape the quad once.
    constexpr u32 SizeMask = (1u << propWidth) | (1u << propHeight);
    if ((mask & SizeMask) == SizeMask) {
        bb->set_size(state_of[channel_of[propWidth]].float1(), state_of[channel_of[propHeight]].float1());
    } else if (mask & (1u << propWidth)) {
        bb->set_width(state_of[channel_of[propWidth]].float1());
    } else if (mask & (1u << propHeight)) {
        bb->set_height(state_of[channel_of[propHeight]].float1());
    }
    if (mask & PositionMask) {
        Vector3 position(0, 0, 0);
        if ((mask & PositionMask) == PositionMask) {
            position =
                Vector3(state_of[channel_of[propPositionX]].float1(), state_of[channel_of[propPositionY]].float1(),
                        state_of[channel_of[propPositionZ]].float1());
        } else {
            if (mask & (1u << propPositionX))
                position.x = state_of[channel_of[propPositionX]].float1();
            if (mask & (1u << propPositionY))
                position.y = state_of[channel_of[propPositionY]].float1();
            if (mask & (1u << propPositionZ))
                position.z = state_of[channel_of[propPositionZ]].float1();
        }
        Matrix4 m;
        m.set_column(3, position);
        bb->set_local_xform(m);
    }
}

void RepAni::apply(VisualRepresentation& rep) {
    // Bindings beyond the channels (a reload may have removed some) are skipped.
    const u32 states = _states._chan_state.count();
    const u32 channels = _set->channel_count() < states ? _set->channel_count() : states;
    const ani2::Channel::State* state_of = _states._chan_state.data();
    const bool same_parts = rep.generation() == _generation;
    // While the parts are those of the binding and every bound channel is there, billboards take their values
    // from the compact targets without a look at their records: only part animations of multi-meshes force
    // activity, so a billboard's record has nothing to clear.
    const bool compact = same_parts && _compact && _last_channel < channels;
    for (u32 ti = 0; ti < _target_count; ++ti) {
        if (compact) {
            const Applied& a = _applied[ti];
            if (a.type == VisualRepresentation::partBillboard) {
                if (a.object)
                    apply_billboard(a, static_cast<DynamicBillboard*>(a.object), state_of);
                continue;
            }
        }
        const Target& t = _targets[ti];
        // The part found at binding while the representation has not been rebuilt, else the search by uid.
        VisualRepresentation::Part* record = same_parts ? rep.part_record(t.part) : nullptr;
        if (!record || record->uid_hash != t.uid_hash)
            record = rep.find_part_record(t.uid_hash);
        if (!record || !record->object)
            continue;
        const bool all_present = t.last_channel < channels;
        u32 mask = t.mask;
        if (all_present && record->type == VisualRepresentation::partBillboard) {
            apply_billboard(t, static_cast<DynamicBillboard*>(record->object), state_of);
            record->flags = u8(record->flags & ~VisualRepresentation::partForceActivity);
            continue;
        }
        // The channel state of a bound property, or null.
        auto state = [&](u32 p) -> const ani2::Channel::State* {
            const u32 c = t.channel_of[p];
            return all_present || c < channels ? &state_of[c] : nullptr;
        };
        // The pending transform: rotation, position, scale in the order of the properties, and the groups set.
        f32 pending[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
        u32 groups = 0;
        for (u32 p = 0; p < propOpacity && (mask & TransformMask); ++p)
            if (mask & (1u << p)) {
                mask &= ~(1u << p);
                if (const ani2::Channel::State* st = state(p)) {
                    pending[p] = st->float1();
                    groups |= 1u << (p / 3);
                }
            }
        if (mask & (1u << propOpacity))
            if (const ani2::Channel::State* st = state(propOpacity)) {
                const f32 v = st->float1();
                if (record->type == VisualRepresentation::partBillboard)
                    static_cast<DynamicBillboard*>(record->object)->set_opacity(v);
                else if (record->type == VisualRepresentation::partSegmentBillboard)
                    static_cast<SegmentBillboard*>(record->object)->set_opacity(v);
                else if (record->type == VisualRepresentation::partParticleSystem)
                    static_cast<vfx::ParticleSystem*>(record->object)->set_opacity(v);
            }
        if (mask & (1u << propWidth))
            if (const ani2::Channel::State* st = state(propWidth))
                static_cast<DynamicBillboard*>(record->object)->set_width(st->float1());
        if (mask & (1u << propHeight))
            if (const ani2::Channel::State* st = state(propHeight))
                static_cast<DynamicBillboard*>(record->object)->set_height(st->float1());
        if (mask & (1u << propActivity))
            if (const ani2::Channel::State* st = state(propActivity))
                apply_activity(rep, *record, st->int1());

        const bool rotation_set = groups & 1, position_set = groups & 2, scale_set = groups & 4;
        const Vector3 position(pending[3], pending[4], pending[5]);
        const bool mesh = record->type == VisualRepresentation::partStaticMesh;
        if (mesh || record->type == VisualRepresentation::partMultiMesh) {
            Matrix4 m = rotation_set ? rotation_xyz(Vector3(pending[0], pending[1], pending[2])) : Matrix4();
            if (mesh && scale_set) {
                const Matrix4 s(pending[6], 0, 0, 0, 0, pending[7], 0, 0, 0, 0, pending[8], 0, 0, 0, 0, 1);
                Matrix4 rs;
                Matrix4::multiply(&rs, m, s);
                m = rs;
            }
            if (position_set)
                m.set_column(3, position);
            record->object->set_local_xform(m);
        } else if (record->type == VisualRepresentation::partBillboard && position_set) {
            Matrix4 m;
            m.set_column(3, position);
            record->object->set_local_xform(m);
        }
        record->flags = u8(record->flags & ~VisualRepresentation::partForceActivity);
    }
}

void RepAni::apply_activity(VisualRepresentation& rep, VisualRepresentation::Part& record, i32 a) {
    const i32 current = (record.flags & VisualRepresentation::partActivity) ? 1 : 0;
    if (!(record.flags & VisualRepresentation::partForceActivity) && a == current)
        return;
    if (a != 0) {
        record.flags = u8(record.flags & ~VisualRepresentation::partDeactivating);
        VisualRepresentation::switch_on(record);
    } else {
        // A fade already running keeps its delay.
        rep.deactivate_part_delayed(u32(&record - rep.part_record(0)), ActivityFade);
    }
    record.flags = (a & 1) ? u8(record.flags | VisualRepresentation::partActivity)
                           : u8(record.flags & ~VisualRepresentation::partActivity);
}

} // namespace game3d
