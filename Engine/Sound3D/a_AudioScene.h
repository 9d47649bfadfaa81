// AudioScene: the compiled audio description of a level (class "AudioScene", payload version 2): the
// level's ambient sound zones and its music zones, which AudioWorld3D::load_scene turns into ambient
// objects. The scene itself is not referred to once those are built.
//
// Payload after the 20-byte record header, little-endian: the names as a stored NameTable; u32 ambient
// count A and A records of 36 bytes (u32 buffer-name index, u32 volume type, u32 axis, 3 x f32 position,
// 3 x f32 size); u32 music count M and M records of 52 bytes (u32 music-path index, u32 volume type,
// u32 axis, 3 x f32 position, 4 x f32 rotation quaternion x, y, z, w, 3 x f32 extents). Each record is
// read field by field into a native record whose name points into the scene's name table (null for an
// index outside it).
//
// A version other than 2 logs "version mismatch ..." and fails before the name table is read. A damaged
// name table, a count larger than the bytes left or a truncated record fails the load with an error on
// "AudioScene", and the scene keeps what it held. Main thread only.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/io/NameTable.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_VersionedResource.h"

class AudioScene : public VersionedResource {
public:
    static constexpr const char* ClassName = "AudioScene";
    static constexpr const char* LogChannel = "AudioScene";
    static constexpr u8 Version = 2;
    // The stored sizes of the two records.
    static constexpr u32 AmbientRecordBytes = 36;
    static constexpr u32 MusicRecordBytes = 52;

    struct Ambient {
        const char* name = nullptr; // the AudioBuffer's name
        u32 volume_type = 0;
        u32 axis = 0;
        Vector3 position;
        Vector3 size;
    };
    struct Music {
        const char* name = nullptr; // the music file's path
        u32 volume_type = 0;
        u32 axis = 0;
        Vector3 position;
        Quaternion rotation;
        Vector3 extents;
    };

    explicit AudioScene(const char* name);
    ~AudioScene() override;

    // "  [AudioScene] "name":", the ambient count and one line per ambient record, then the music count
    // and one line per music record.
    void dump(u32 detail) override;

    u32 ambient_count() const { return _ambients.count(); }
    const Ambient& ambient(u32 i) const { return _ambients[i]; }
    u32 music_count() const { return _music.count(); }
    const Music& music(u32 i) const { return _music[i]; }
    const NameTable& names() const { return _names; }

    // Creates the "AudioScene" pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (which unloads and destroys its scenes) and deletes it; nothing without one.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Frees both record arrays; the name table stays until destruction.
    bool do_unload() override;

private:
    NameTable _names{MemoryManager::string_allocator()};
    FixedArray<Ambient> _ambients;
    FixedArray<Music> _music;
};
