// ani2::Channel: one animated value (a float, a Vector3, a rotation quaternion or an integer) as a
// time-sorted array of keys, each naming the interpolation of the segment that ends at it. A channel
// is read from its binary "A2CH" record or its text form, or built in code by appending keys, and is
// evaluated through a State that each player owns: the search for the current segment resumes where
// the last one ended, so playing forward costs constant work per frame and allocates nothing.
//
// Before the first key a channel yields its pre-mode result, after the last its post-mode result:
// 1 holds that key's value, 0 gives the type's zero value, any other mode leaves the output as it is.
// Errors are logged on "ani2.Channel".
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Quaternion.h"

class InStream;

namespace ani2 {

class Channel {
public:
    static constexpr const char* LogChannel = "ani2.Channel";

    enum DataType : u32 {
        dataFloat1 = 1,
        dataFloat3 = 3,
        dataFloat4 = 4, // a quaternion x, y, z, w
        dataInt1 = 11,
    };

    // The declared interpolation: stored and read, never consulted by evaluation.
    enum InterpType : u32 {
        interpLinear = 1,
        interpSpherical = 2,
        interpLinearBlend = 3,
        interpStep = 7,
    };

    // One key, 24 bytes, in the layout of the binary record.
    struct Key {
        enum Type : u32 {
            typeTCB = 0,
            typeSpline = 1,
            typeStep = 2,
            typeLinear = 3,
            typeBezier = 5,
            typeSlerp = 77,
            typeLinearBlend = 88,
        };

        u32 type; // the interpolation of the segment that ends at this key
        f32 time; // seconds
        // float1: value[0]; float3: x, y, z; float4: x, y, z, w; int1: value[0]'s bits as an i32.
        // A float1 TCB key holds value, tension, continuity, bias; a Spline key its tangent in value[1].
        f32 value[4];

        i32 int_value() const;
        // The dump's name of the type: "TCB", "Spline", ..., "<unknown>".
        static const char* type_name(u32 type);
    };
    static_assert(sizeof(Key) == 24, "a key is a 24-byte record");

    // A player's evaluation state for one channel; never shared between players.
    struct State {
        u32 key1 = 0; // the key at or before the current time
        u32 key2 = 0; // the key after it
        f32 time = 0.0f;
        f32 value[4] = {}; // the evaluated value, read through the accessor of the channel's data type

        f32 float1() const { return value[0]; }
        Vector3 float3() const { return {value[0], value[1], value[2]}; }
        Quaternion float4() const { return {value[0], value[1], value[2], value[3]}; }
        i32 int1() const;
    };

    // A float1, linear channel without keys, stride 0 (appending asserts until reset or a load), both
    // modes 1.
    Channel() = default;
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Frees owned keys and leaves no keys, the two types, stride 24 and no ownership; the modes stay.
    void reset(u32 data_type, u32 interp_type);

    // The last key's time; 0 without keys.
    f32 duration() const;

    // Appends a Linear key to a float1 channel; false (nothing appended) for another data type, a
    // stride of 0 (the assertion "_data_stride") or no memory. Keys go in increasing time; this is not
    // checked. A channel that does not own its keys forgets them first and owns the new block, which
    // grows by one key per call on "StdMem".
    bool add_float_key(f32 time, f32 value);
    // The same for a Linear key of a float3 channel; other data types append nothing.
    void add_vector_key(f32 time, const Vector3& value);

    // key1 = 0, key2 = 1 (0 with fewer than two keys), the time of the first key; then the value at
    // that time, which counts as before the first key (int1 values are left as they are).
    void reset_state(State* state) const;
    // Advances the state's time by dt (which may be 0), moves its search forward (never back) and
    // evaluates its value. An empty channel is the assertion "_key_count".
    void evaluate(f32 dt, State* state) const;
    // evaluate for count channels and their states side by side (a channel set's), in one call.
    static void evaluate_all(const Channel* channels, State* states, u32 count, f32 dt);

    // Reads an "A2CH" record in the stream's byte order, replacing the keys and the header fields.
    // A wrong tag, a header cut short, a stride below 24, a key block larger than the bytes left, or
    // key times that decrease or are not finite are refused: logged, false, and the channel keeps what
    // it had. Keys are kept packed at 24 bytes whatever the record's stride.
    bool read(InStream& in);
    // Reads the text form (a node with "data_type", "interp_type" and "key" children). Errors before
    // the keys leave the channel as it was; an error in a key leaves it reset with the keys before it.
    bool load(const DataTree::Node* cfg);
    // Writes the keys to the log, each line led by indent spaces (at most 64).
    void dump(u32 indent) const;

    u32 data_type() const { return _data_type; }
    u32 interp_type() const { return _interp_type; }
    u32 data_stride() const { return _data_stride; }
    u32 key_count() const { return _key_count; }
    const Key* keys() const { return _key; }
    bool owns_keys() const { return _owns_keys; }
    u32 pre_mode() const { return _pre_mode; }
    u32 post_mode() const { return _post_mode; }

private:
    // The four numbers divided by their length when that exceeds 1e-6.
    static void normalise(f32* q);
    static void slerp(const f32* a, const f32* b, f32 u, f32* out);
    static void nlerp(const f32* q1, const f32* q2, f32 u, f32* out);
    bool append_key(f32 time, const f32* value, u32 width);
    void release_keys();
    // The unit copies of the keys from first on, for a float4 channel; otherwise (or without memory) none.
    void extend_unit(u32 first);
    void release_unit();
    // The value at the state's time and keys, without moving the search.
    void evaluate_value(State& s) const;
    // evaluate without its checks: the channel has keys.
    void advance_state(f32 dt, State& s) const;
    void apply_mode(u32 mode, const Key& key, State& s) const;
    f32 hermite(u32 i1, f32 u) const;
    bool load_key(u32 index, const DataTree::Node* node, f32& previous_time);

    u32 _data_type = dataFloat1;
    u32 _interp_type = interpLinear;
    Key* _key = nullptr;
    Key* _last_key = nullptr;
    // A float4 key's value normalised, and what the slerp of the segment from it to the next key takes from
    // the two keys alone (their sign, angle and its inverse sine); the last key's segment is unused.
    struct UnitKey {
        f32 q[4];
        f32 sign;
        f32 angle;
        f32 inv_sin;
        u32 near; // 1: the keys are too close for the spherical weights
    };
    // Made with the keys of a float4 channel, so that a slerp does not work out the key pair's part every
    // frame; null when the memory could not be had (evaluation then works from the keys).
    UnitKey* _unit = nullptr;
    u32 _data_stride = 0;
    u32 _key_count = 0;
    bool _owns_keys = false;
    u32 _pre_mode = 1;
    u32 _post_mode = 1;
};

} // namespace ani2
