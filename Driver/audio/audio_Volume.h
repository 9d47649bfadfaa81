// The three process-wide volumes and the registry of gain objects (the music streams), through which a
// volume change reaches every stream.
//
// The effective gain of a voice is its own gain times its category's factor: master x sfx for effects,
// master x music for music. The voices apply the factor themselves; this file stores the volumes and
// triggers the re-application. The volumes are atomics: the music worker reads them on its own thread.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"

#include <atomic>

namespace Audio {

namespace detail {
// The stored volumes: written by the setters below, read through the getters.
extern std::atomic<f32> master_volume;
extern std::atomic<f32> sfx_volume;
extern std::atomic<f32> music_volume;
} // namespace detail

// 1.0 until set; they keep their values for the life of the process and may be set before the audio
// system is initialised. Inline: every voice of a frame's pass reads them.
inline f32 master_volume() {
    return detail::master_volume.load();
}
inline f32 sfx_volume() {
    return detail::sfx_volume.load();
}
inline f32 music_volume() {
    return detail::music_volume.load();
}

// A value at or below -0.001 becomes 0, one at least 0.001 above 1 becomes 1; anything else is kept, so
// values up to 0.001 outside [0, 1] pass as they are.
f32 clamp_volume(f32 value);

// A value that is not a number is refused with the error "%s is not a number, keeping %f\n" (name of the
// volume, kept value) on the channel "Audio".
// Clamp, store, then re-apply the gains of the playing voices and of every registered gain object. There
// is no setter of the master volume besides load_volume_config.
void set_sfx_volume(f32 value);
void set_music_volume(f32 value);

// Reads "master_volume", "sfx_volume" and "music_volume" (each optional) of the node (null: nothing) and,
// for each present in that order, clamps, stores and re-applies as the setters do. An attribute of
// another type fires the number getter's assertion and its value field is read as a number all the same.
void load_volume_config(const DataTree::Node* node);

} // namespace Audio

// An object with a gain of its own that follows the volumes (the music streams). Objects register
// themselves on construction and leave on destruction; apply_all reaches them in creation order.
class GainObject {
public:
    GainObject();
    virtual ~GainObject();
    GainObject(const GainObject&) = delete;
    GainObject& operator=(const GainObject&) = delete;

    // Stores the object's own gain and applies it.
    void set_gain(f32 gain);
    f32 gain() const { return _gain; }

    virtual bool is_playing() = 0;
    virtual bool is_attached() = 0;
    virtual bool play() = 0;
    virtual bool stop() = 0;
    virtual bool pause() = 0;
    virtual bool attach(class InStream* stream) = 0;
    // The name of what is attached (its file), for messages; set before the attach. Ignored by default.
    virtual void set_source_name(const char*) {}
    virtual bool detach() = 0;
    virtual bool restart() = 0;
    // Applies the own gain together with the current volumes.
    virtual void apply_gain(f32 gain) = 0;

    // A gain that apply_all hands on after leaving the registry's lock: post (object, serial, gain).
    struct DeferredGain {
        void (*post)(GainObject* object, u32 serial, f32 gain) = nullptr;
        GainObject* object = nullptr;
        u32 serial = 0;
        f32 gain = 0.0f;
    };
    // An object whose apply_gain may wait must not be reached under the lock: it fills in post and its
    // serial and answers true. The others answer false and get apply_gain under the lock.
    virtual bool defer_gain(DeferredGain& out) {
        (void)out;
        return false;
    }

    // Under the registry's lock: apply_gain (own gain) on every registered object, in registry order; the
    // deferred gains are handed on after the lock, in the same order.
    static void apply_all();
    // The registry's lock; the music worker guards its hand-over lists with it too. Recursive.
    static void lock_registry();
    static void unlock_registry();
    // The number of registered objects.
    static u32 registered_count();

private:
    f32 _gain = 1.0f;
};
