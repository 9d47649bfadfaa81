// ani2::Channel's data forms: the binary "A2CH" record, the text form and the dump.
#include "Engine/Animation/ani_Channel.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace ani2 {

namespace {

constexpr u32 HeaderSize = 24;
constexpr u32 MaxIndent = 64;

// Key times must be finite and must not go down; equal times are accepted.
bool check_time(u32 index, f32 time, f32 previous) {
    if (!std::isfinite(time)) {
        Log::error(Channel::LogChannel, "time of key [%u] is not finite\n", index);
        return false;
    }
    if (index > 0 && time < previous) {
        Log::error(Channel::LogChannel, "time of key [%u] goes back (%.4f after %.4f)\n", index, double(time),
                   double(previous));
        return false;
    }
    return true;
}

// Decodes count keys laid out at the stride in the byte order, in place and packed at 24 bytes each
// (a key never moves up, and is read whole before it is written).
void decode_keys(u8* bytes, u32 count, u32 stride, bool big_endian) {
    Channel::Key* keys = reinterpret_cast<Channel::Key*>(bytes);
    for (u32 i = 0; i < count; ++i) {
        const u8* src = bytes + u64(i) * stride;
        u32 words[6];
        for (u32 w = 0; w < 6; ++w)
            words[w] = big_endian ? streambytes::load_be32(src + 4 * w) : streambytes::load_le32(src + 4 * w);
        std::memcpy(&keys[i], words, sizeof(words));
    }
}

const DataTree::Attribute* typed_attribute(const DataTree::Node* node, const char* name, i32 type) {
    const DataTree::Attribute* a = node->find_attribute(name);
    if (!a)
        return nullptr;
    if (type == DataTree::typeNumber)
        return a->type() == DataTree::typeNumber || a->type() == DataTree::typeBinaryFloat ? a : nullptr;
    return a->type() == type ? a : nullptr;
}

const char* string_attribute(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = typed_attribute(node, name, DataTree::typeString);
    return a ? a->get_string() : nullptr;
}

bool number_attribute(const DataTree::Node* node, const char* name, f32& value) {
    const DataTree::Attribute* a = typed_attribute(node, name, DataTree::typeNumber);
    if (a)
        value = a->get_number();
    return a != nullptr;
}

struct Word {
    const char* text;
    u32 value;
};

// The value of the word matched without regard to case; false when none matches.
template <u32 N> bool match(const Word (&words)[N], const char* text, u32& value) {
    for (const Word& w : words)
        if (strcasecmp(w.text, text) == 0) {
            value = w.value;
            return true;
        }
    return false;
}

constexpr Word DataTypes[] = {{"float1", Channel::dataFloat1},
                              {"float3", Channel::dataFloat3},
                              {"float4", Channel::dataFloat4},
                              {"int1", Channel::dataInt1}};
constexpr Word InterpTypes[] = {{"linear", Channel::interpLinear},
                                {"spherical", Channel::interpSpherical},
                                {"linear_blend", Channel::interpLinearBlend},
                                {"step", Channel::interpStep}};
constexpr Word KeyTypes[] = {{"linear", Channel::Key::typeLinear},     {"tcb", Channel::Key::typeTCB},
                             {"slerp", Channel::Key::typeSlerp},       {"linearblend", Channel::Key::typeLinearBlend},
                             {"nlerp", Channel::Key::typeLinearBlend}, {"step", Channel::Key::typeStep}};

constexpr const char* ValueNames[] = {"val_0", "val_1", "val_2", "val_3"};

// TCB parameters outside [0, 1] by more than 0.001 are clamped.
f32 clamp_unit(f32 v) {
    if (v < -0.001f)
        return 0.0f;
    if (v > 1.001f)
        return 1.0f;
    return v;
}

} // namespace

bool Channel::read(InStream& in) {
    u8 tag[4] = {};
    if (in.read(4, tag) != 4 || std::memcmp(tag, "A2CH", 4) != 0) {
        Log::error(LogChannel, "no \"A2CH\" channel record\n");
        return false;
    }
    in.back(4);
    in.read(4, tag);
    if (in.remaining() < HeaderSize - 4) {
        Log::error(LogChannel, "channel record cut short in its header (%u bytes left)\n", in.remaining());
        return false;
    }
    const u32 data_type = in.read_uint32_ordered();
    const u32 interp_type = in.read_uint32_ordered();
    const u16 pre_mode = in.read_uint16_ordered();
    const u16 post_mode = in.read_uint16_ordered();
    const u32 stride = in.read_uint32_ordered();
    const u32 block_size = in.read_uint32_ordered();
    if (stride < sizeof(Key)) {
        Log::error(LogChannel, "key stride %u is below %u bytes\n", stride, u32(sizeof(Key)));
        return false;
    }
    const u32 left = in.remaining();
    if (block_size > left) {
        Log::error(LogChannel, "key block of %u bytes is larger than the %u bytes left\n", block_size, left);
        return false;
    }
    const u32 count = block_size / stride;
    u8* block = nullptr;
    if (count) {
        block = static_cast<u8*>(MemoryManager::std_allocator()->alloc_aligned(block_size, 16));
        if (!block) {
            Log::error(LogChannel, "no memory for a key block of %u bytes\n", block_size);
            return false;
        }
        if (in.read(block_size, block) != block_size) {
            Log::error(LogChannel, "key block of %u bytes ends early\n", block_size);
            MemoryManager::std_allocator()->free(block);
            return false;
        }
        decode_keys(block, count, stride, in._byte_order == byteOrderBigEndian);
        const Key* keys = reinterpret_cast<const Key*>(block);
        for (u32 i = 0; i < count; ++i)
            if (!check_time(i, keys[i].time, i ? keys[i - 1].time : 0.0f)) {
                MemoryManager::std_allocator()->free(block);
                return false;
            }
    } else {
        in.skip(block_size);
    }

    release_keys();
    _data_type = data_type;
    _interp_type = interp_type;
    _pre_mode = pre_mode;
    _post_mode = post_mode;
    _data_stride = sizeof(Key);
    if (count) {
        _key = reinterpret_cast<Key*>(block);
        _last_key = _key + (count - 1);
        _key_count = count;
        _owns_keys = true;
        extend_unit(0);
    }
    return true;
}

bool Channel::load(const DataTree::Node* cfg) {
    if (!ASSERT(cfg))
        return false;
    const char* data_text = string_attribute(cfg, "data_type");
    if (!data_text) {
        Log::error(LogChannel, "'data_type' missing\n");
        return false;
    }
    const char* interp_text = string_attribute(cfg, "interp_type");
    if (!interp_text) {
        Log::error(LogChannel, "'interp_type' missing\n");
        return false;
    }
    u32 data_type = 0, interp_type = 0;
    if (!match(DataTypes, data_text, data_type)) {
        Log::error(LogChannel, "unknown data_type \"%s\"\n", data_text);
        return false;
    }
    if (!match(InterpTypes, interp_text, interp_type)) {
        Log::error(LogChannel, "unknown interp_type \"%s\"\n", interp_text);
        return false;
    }
    if (data_type == dataInt1)
        interp_type = interpStep;
    reset(data_type, interp_type);

    Array<DataTree::Node*> keys;
    cfg->find_children("key", keys);
    f32 previous_time = 0.0f;
    for (u32 i = 0; i < keys.count(); ++i)
        if (!load_key(i, keys[i], previous_time))
            return false;
    return true;
}

bool Channel::load_key(u32 index, const DataTree::Node* node, f32& previous_time) {
    const char* type_text = string_attribute(node, "type");
    if (!type_text) {
        Log::error(LogChannel, "'type' misssing in key [%u]\n", index);
        return false;
    }
    f32 time = 0.0f;
    if (!number_attribute(node, "time", time)) {
        Log::error(LogChannel, "'time' misssing in key [%u]\n", index);
        return false;
    }
    u32 type = 0;
    if (!match(KeyTypes, type_text, type)) {
        Log::error(LogChannel, "unknown type \"%s\" in key [%u]\n", type_text, index);
        return false;
    }
    if (!check_time(index, time, previous_time))
        return false;
    previous_time = time;

    // A TCB key of a vector or rotation would need more values than the four attributes hold.
    if (type == Key::typeTCB && _data_type != dataFloat1 && _data_type != dataInt1)
        return true;
    u32 width = _data_type == dataFloat3 ? 3 : _data_type == dataFloat4 ? 4 : 1;
    if (type == Key::typeTCB && _data_type == dataFloat1)
        width += 3; // value, tension, continuity, bias
    f32 value[4] = {};
    for (u32 v = 0; v < width; ++v)
        if (!number_attribute(node, ValueNames[v], value[v])) {
            Log::error(LogChannel, "missing \"%s\" in key [%u]\n", ValueNames[v], index);
            return false;
        }

    if (_data_type == dataInt1) {
        const i32 step = Mathf::truncate_to_int(value[0]);
        std::memcpy(&value[0], &step, sizeof(step));
        type = Key::typeStep;
    } else if (type == Key::typeTCB) {
        for (u32 v = 1; v < 4; ++v)
            value[v] = clamp_unit(value[v]);
    } else if (type == Key::typeSlerp && _data_type == dataFloat4) {
        normalise(value);
    } else if (type != Key::typeLinear) {
        return true; // read and not stored
    }
    if (!append_key(time, value, 4))
        return false;
    _last_key->type = type;
    return true;
}

void Channel::dump(u32 indent) const {
    char pad[MaxIndent + 1];
    const u32 n = indent < MaxIndent ? indent : MaxIndent;
    std::memset(pad, ' ', n);
    pad[n] = '\0';
    Log::write("%skeys (%u) :\n", pad, _key_count);
    for (u32 i = 0; i < _key_count; ++i) {
        const Key& k = _key[i];
        const f64 x = k.value[0], y = k.value[1], z = k.value[2], w = k.value[3];
        Log::write("%s  [%02u] %s\n", pad, i, Key::type_name(k.type));
        Log::write("%s      time       : %.2f\n", pad, double(k.time));
        if (_data_type == dataFloat1) {
            Log::write("%s      value      : %.2f\n", pad, x);
        } else if (_data_type == dataFloat3) {
            Log::write("%s      value      : %.2f %.2f %.2f\n", pad, x, y, z);
        } else if (_data_type == dataFloat4) {
            Log::write("%s      value      : %.2f %.2f %.2f %.2f\n", pad, x, y, z, w);
            f32 attitude = 0.0f, heading = 0.0f, bank = 0.0f;
            Quaternion::to_euler(k.value[0], k.value[1], k.value[2], k.value[3], &attitude, &heading, &bank);
            Log::write("%s                   %.2f %.2f %.2f\n", pad, double(attitude), double(heading), double(bank));
        }
        if (k.type == Key::typeTCB) {
            Log::write("%s      tension    : %.2f\n", pad, y);
            Log::write("%s      bias       : %.2f\n", pad, w);
            Log::write("%s      continuity : %.2f\n", pad, z);
        }
    }
}

} // namespace ani2
