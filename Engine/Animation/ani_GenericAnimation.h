// ani2::GenericAnimation: a handful of named float outputs that are not skeleton parts (an actor's
// position offset with the targets "pos_x", "pos_y" and "pos_z", for example), driven by the channels
// of a text channel-set file.
//
// Each file is loaded once, by name, into a table of 1024 slots that the animation module creates at
// its start-up and frees, with every data object in it, at its shutdown; every animation bound to the
// same name shares that data. The owner binds an animation to a file, binds its targets to the file's
// channels by name, rewinds it, and advances it each frame, reading the outputs from values().
//
// The file: a root node "channel_set" (an optional string "uid" replaces the file name as the data's
// id) with one "channel" child per channel: a string "name" (at most 11 characters are kept) and the
// channel's own text form. Messages go to "ani2.GenericAnimation".
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/FixedArray.h"
#include "Core/str/FixedString.h"
#include "Engine/Animation/ani_Channel.h"

namespace ani2 {

class GenericAnimation {
public:
    static constexpr const char* LogChannel = "ani2.GenericAnimation";
    static constexpr u32 RegistrySize = 1024;
    static constexpr u32 MaxSize = 32;      // outputs
    static constexpr u32 NameCapacity = 11; // characters of a channel name

    // A named output range supplied by the owner: count values (at most 4) at offset in the outputs,
    // which start at the initial values.
    struct Target {
        const char* name;
        u32 offset;
        u32 count;
        f32 initial[4];
    };

    // The keyframe data of one file, shared by every animation bound to it; only read once loaded.
    class Data {
    public:
        struct Name {
            char text[NameCapacity + 1];
        };

        Data() = default;
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        // Reads the file through the package file system. False (with an error, except for a file that
        // does not open) when it does not parse, has no "channel_set" root, no channel or a channel
        // that does not load; the data is then not to be used.
        bool load(const char* file_name);

        u32 count() const { return _count; }
        const char* name(u32 i) const { return _name[i].text; }
        const Channel& channel(u32 i) const { return _channel[i]; }
        const ShortName& id() const { return _id; }

    private:
        u32 _count = 0;
        FixedArray<Name> _name;
        FixedArray<Channel> _channel;
        ShortName _id;
    };

    // Allocates the zeroed table (a second call keeps the first).
    static void init_registry();
    // Destroys every stored data object and frees the table; afterwards there is none.
    static void shutdown_registry();
    static bool has_registry();

    // The stored data of the file name, else the file loaded and stored ("loaded \"%s\" animation\n").
    // Null, with the note "animation \"%s\" not found\n", when it does not load; null, with an error,
    // when the table has no room for it (it is then freed).
    static Data* find_data(const char* file_name);

    GenericAnimation() = default;
    ~GenericAnimation() { release(); }
    GenericAnimation(const GenericAnimation&) = delete;
    GenericAnimation& operator=(const GenericAnimation&) = delete;

    // Drops the binding: no data, no channel entries.
    void release();
    // Binds to the file's data (found or loaded), with one fresh entry per channel and no targets;
    // the previous binding is released either way. False when the data cannot be had.
    bool bind(const char* file_name);
    // Gives every channel the first target of its exact name; duration() becomes the longest of the
    // matched channels. The outputs are as many as the counts add up to, at most 32 ("count <= MaxSize"
    // beyond), set to 0 and then to the initial values. Targets that do not fit the outputs (beyond
    // the 32, an offset plus count past the outputs, more than 4 values) are left unbound.
    void bind_targets(u32 target_count, const Target* targets);
    // Every channel back to its start, its value copied to the outputs; time 0.
    void rewind();
    void set_looped(bool looped) { _flags = looped ? (_flags | FlagLooped) : (_flags & ~FlagLooped); }
    // Moves time on by dt seconds and writes the channels' values to the outputs. Looped, a time past
    // the duration wraps into (0, duration] and the channels are evaluated again from their start.
    void advance(f32 dt);

    bool is_bound() const { return _data_key != 0; }
    bool looped() const { return (_flags & FlagLooped) != 0; }
    f32 time() const { return _time; }
    f32 duration() const { return _duration; }
    u32 value_count() const { return _value_count; }
    const f32* values() const { return _value; }
    // The id of the bound data (its file name or "uid"); null when unbound.
    const ShortName* data_id() const { return _data_id; }

private:
    static constexpr u32 FlagLooped = 1;

    struct Entry {
        u32 channel_index = 0;
        Channel::State state;
        u32 target_offset = 0;
        u32 target_count = 0;
        f32 initial[4] = {};
    };

    // The data stored under the key, or null (no table, no such key).
    static Data* stored_data(u32 key);
    // Stores the data under the key; false when the key is 0 or the table has no room.
    static bool store_data(u32 key, Data* data);
    // The bound data while it is still in the table.
    const Data* bound_data() const;
    void copy_value(const Entry& entry);

    u32 _data_key = 0;
    FixedArray<Entry> _channel;
    u32 _channel_count = 0;
    f32 _value[MaxSize] = {};
    u32 _value_count = 0;
    u32 _flags = 0;
    f32 _time = 0.0f;
    f32 _duration = 0.0f;
    const ShortName* _data_id = nullptr;
};

} // namespace ani2
