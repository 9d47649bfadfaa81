// AmbientSound3D: a zone of a level that plays a looping 3D sound while the ambient reference point (the
// player's position) is inside it. The zone owns its Sound3D, started when the point enters and stopped
// when it leaves.
//   Sphere (1): inside when the point is nearer to the centre than the radius (size x); the sound stays at
//     the centre and the device's distance model attenuates it up to the radius.
//   Box (2): the axis-aligned box centre +- size (its upper bounds admitting 1e-6). The sound moves onto
//     the point's projection onto the box's middle plane across the axis (0 x, 1 y, 2 z; any other value:
//     the direction from the sound to the point, with size x as half size), at the centre's height for
//     axes 0 and 2, with the gain 1 - distance / half size: full on the middle plane, 0 on the faces.
//   Any other type: the whole level.
// Every live zone is in one list that AudioWorld3D drives once per frame. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

class Sound3D;

class AmbientSound3D {
public:
    enum VolumeType : i32 { volumeSphere = 1, volumeBox = 2 };
    static constexpr const char* EnumName = "audio.AmbientSound3D.VolumeType";
    // Debug-sphere colours while the sound plays and while it does not.
    static constexpr u32 ColourPlaying = 0xFFFF9900u;
    static constexpr u32 ColourIdle = 0xFFBFBFBFu;

    // Zero sizes, no sound, the identity transform; enters the list.
    AmbientSound3D();
    // Stops and deletes the sound; leaves the list (keeping the order of the others).
    ~AmbientSound3D();
    AmbientSound3D(const AmbientSound3D&) = delete;
    AmbientSound3D& operator=(const AmbientSound3D&) = delete;

    // Makes the sound when there is none and binds the named buffer to it (a missing buffer leaves the
    // sound without one: it then never starts).
    void set_buffer(const char* name);
    // The zone's centre; the sound is placed there.
    void set_position(f32 x, f32 y, f32 z);
    void set_volume_type(i32 type) { _volume_type = type; }
    // Sizes (size x is a sphere's radius, and the sound's maximum distance) and the box's axis.
    void set_volume(f32 size_x, f32 size_y, f32 size_z, i32 axis);

    // Starts or stops the sound for the reference point (a box also places and fades it).
    void update(const Vector3& point);

    i32 volume_type() const { return _volume_type; }
    i32 axis() const { return _axis; }
    const Vector3& size() const { return _size; }
    const Matrix4& transform() const { return _transform; }
    Sound3D* sound() const { return _sound; }

    static void update_all(f32 x, f32 y, f32 z);
    // Destroys every zone; the list ends empty.
    static void delete_all();
    // Wire spheres of the sphere zones that have a sound, orange while it plays, else grey.
    static void draw_all();
    // "audio.AmbientSound3D.VolumeType": 1 "Sphere", 2 "Box" (once).
    static void register_enum();
    static const Array<AmbientSound3D*>& instances();

private:
    bool inside_box(const Vector3& point);

    i32 _volume_type = 0;
    i32 _axis = 0;
    Vector3 _size{0.0f, 0.0f, 0.0f};
    Sound3D* _sound = nullptr;
    Matrix4 _transform;
};
