#include "Engine/Animation/ani_Clip.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Matrix3.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ani2 {

namespace {

OwnedPool<Clip> s_pool;

// The smallest node record: its name index and an empty channel set (tag, empty name table, count).
constexpr u32 MinNodeBytes = 4 + 4 + 8 + 4;
// What follows the nodes: the motive index and offset.
constexpr u32 TailBytes = 4 + 12;

} // namespace

Clip::Clip(const char* name) : VersionedResource(name, LogChannel, Version) {
    Handle::create(_handle, this, HandleType);
}

Clip::~Clip() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

bool Clip::load_payload(InStream& stream, const ResourceHeader&) {
    const char* clip = name().text();
    // Read aside, so that a damaged record leaves the clip as it was.
    NameTable names(MemoryManager::string_allocator());
    if (!names.read(stream)) {
        Log::error(LogChannel, "\"%s\": the node names are damaged\n", clip);
        return false;
    }
    if (stream.remaining() < 8) {
        Log::error(LogChannel, "\"%s\" is truncated before its node count\n", clip);
        return false;
    }
    const u32 layout = stream.read_uint32_ordered();
    const u32 count = stream.read_uint32_ordered();
    if (u64(count) * MinNodeBytes + TailBytes > stream.remaining()) {
        Log::error(LogChannel, "\"%s\" states %u nodes, but only %u bytes are left\n", clip, count, stream.remaining());
        return false;
    }
    FixedArray<ChannelSet> sets;
    FixedArray<u32> name_index;
    if (!sets.allocate(count) || !name_index.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u nodes of \"%s\"\n", count, clip);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 index = stream.remaining() >= 4 ? stream.read_uint32_ordered() : 0;
        name_index[i] = index;
        const char* node = index < names.count() ? names.name(index) : "";
        if (!sets[i].read(stream)) {
            Log::error(LogChannel, "\"%s\": node [%u] \"%s\" has a damaged channel set\n", clip, i, node);
            return false;
        }
    }
    if (stream.remaining() < TailBytes) {
        Log::error(LogChannel, "\"%s\" is truncated before its motive node\n", clip);
        return false;
    }
    const u32 motive = stream.read_uint32_ordered();
    f32 xyz[3];
    for (f32& v : xyz) {
        const u32 bits = stream.read_uint32_ordered();
        std::memcpy(&v, &bits, 4);
    }
    const Vector3 offset(xyz[0], xyz[1], xyz[2]);

    FixedArray<const char*> node_name;
    if (!node_name.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u nodes of \"%s\"\n", count, clip);
        return false;
    }
    do_unload();
    for (u32 i = 0; i < count; ++i) {
        const i32 kept = name_index[i] < names.count() ? _node_names.add(names.name(name_index[i])) : -1;
        node_name[i] = kept >= 0 ? _node_names.name(u32(kept)) : nullptr;
    }
    _channel_layout = layout;
    _num_nodes = count;
    _node_set = static_cast<FixedArray<ChannelSet>&&>(sets);
    _node_name = static_cast<FixedArray<const char*>&&>(node_name);
    _motive_node = motive < count ? i32(motive) : -1;
    _motive_offset = offset;
    return true;
}

bool Clip::do_unload() {
    _node_set.release();
    _node_name.release();
    _node_names.clear();
    _num_nodes = 0;
    return true;
}

i32 Clip::find_node(const char* text) const {
    if (!text || !*text)
        return -1;
    for (u32 i = 0; i < _num_nodes; ++i)
        if (_node_name[i] && std::strcmp(_node_name[i], text) == 0)
            return i32(i);
    return -1;
}

f32 Clip::duration() const {
    f32 longest = 0.0f;
    for (const ChannelSet& set : _node_set)
        if (set.duration() > longest)
            longest = set.duration();
    return longest;
}

void Clip::other_node_translation(Vector3* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout) {
    if (!ASSERT(out))
        return;
    *out = Vector3(0.0f, 0.0f, 0.0f);
    const u32 n = set_values(set, state);
    if (layout == layoutEuler) {
        f32 v[3] = {};
        for (u32 i = 0; i < 3 && i < n; ++i)
            v[i] = state._chan_state[i].float1();
        *out = Vector3(v[0], v[1], v[2]);
    } else if (layout == layoutQuaternion) {
        if (n > 0)
            *out = state._chan_state[0].float3();
    } else {
        ASSERT_MSG(false, "unsupported channel-layout");
    }
}

void Clip::other_node_rotation(Quaternion* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout) {
    if (!ASSERT(out))
        return;
    *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    const u32 n = set_values(set, state);
    if (layout == layoutEuler) {
        f32 a[3] = {};
        for (u32 i = 3; i < 6 && i < n; ++i)
            a[i - 3] = state._chan_state[i].float1();
        const f32 cy = std::cos(a[0]), sy = std::sin(a[0]);
        const f32 cx = std::cos(a[1]), sx = std::sin(a[1]);
        const f32 cz = std::cos(a[2]), sz = std::sin(a[2]);
        // Ry * Rx, then times Rz.
        const Matrix3 yx(cy, sy * sx, sy * cx, 0.0f, cx, -sx, -sy, cy * sx, cy * cx);
        const Matrix3 m(yx(0, 0) * cz + yx(0, 1) * sz, -yx(0, 0) * sz + yx(0, 1) * cz, yx(0, 2),
                        yx(1, 0) * cz + yx(1, 1) * sz, -yx(1, 0) * sz + yx(1, 1) * cz, yx(1, 2),
                        yx(2, 0) * cz + yx(2, 1) * sz, -yx(2, 0) * sz + yx(2, 1) * cz, yx(2, 2));
        Quaternion::from_matrix(&m, out);
    } else if (layout == layoutQuaternion) {
        if (n > 1)
            *out = state._chan_state[1].float4();
    } else {
        ASSERT_MSG(false, "unsupported channel-layout");
    }
}

void Clip::dump(u32 mode) {
    Log::write("%s:\n", name().text());
    Log::write("  duration    : %.4fs\n", double(duration()));
    if (_motive_node < 0) {
        Log::write("  motive-node : NONE\n");
    } else {
        const char* motive = node_name(u32(_motive_node));
        Log::write("  motive-node : \"%s\" offset= {%.4f %.4f %.4f}\n", motive ? motive : "", double(_motive_offset.x),
                   double(_motive_offset.y), double(_motive_offset.z));
    }
    for (u32 i = 0; i < _num_nodes; ++i) {
        const char* node = node_name(i) ? node_name(i) : "";
        const ChannelSet& set = _node_set[i];
        if (mode == 1) {
            Log::write("  node [%02u] \"%s\":\n", i, node);
            set.dump(2);
            continue;
        }
        char line[252];
        int used = std::snprintf(line, sizeof(line), "node [%02u] \"%s\"  channels:  ", i, node);
        for (u32 c = 0; c < set.channel_count() && used >= 0 && used < int(sizeof(line)) - 1; ++c) {
            const char* channel = set.channel_name(c);
            used += std::snprintf(line + used, sizeof(line) - size_t(used), "\"%s\" (%u keys)  ",
                                  channel ? channel : "", set.channel(c).key_count());
        }
        Log::write("%s\n", line);
    }
}

const ShortName& Clip::class_key() {
    static const ShortName key(ClassName);
    return key;
}

Handle Clip::find_handle(const char* text) {
    if (!s_pool)
        return Handle();
    // The look-up borrows the name: an action looks its clips up every time it starts.
    HString name;
    name.borrow(text ? text : "");
    Resource* found = ResourceCache::Instance()->find(class_key(), name);
    return found ? static_cast<Clip*>(found)->_handle : Handle();
}

void Clip::register_pool() {
    s_pool.register_pool(ClassName);
}

void Clip::unregister_pool() {
    s_pool.unregister_pool();
}

bool Clip::is_pool_registered() {
    return s_pool.registered();
}

} // namespace ani2
