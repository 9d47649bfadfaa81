// AmbientMusic3D: a zone of a level that streams music while the ambient reference point is inside it.
// The zone owns a music stream and the input stream it reads; its gain follows the point:
//   Sphere (1): 1 - d / r for the distance d from the centre, inside while d < r (r = extents x).
//   Box (2): a capsule around the zone's axis (0, 1, 2: that column of the rotation, half length the
//     extent along it; any other value: never inside): 1 - s / c for the squared distance s from the
//     axis segment, with c the sum of the squares of the two other extents, inside while s < c.
//   None (0) and any other type: never sounds.
// The stream restarts from its beginning whenever the point enters (a Sphere only when its input is
// attached) and stops when the point leaves. A zone whose stream could not be made stays in the list and
// is never updated or drawn. Every live zone is in one list that AudioWorld3D drives once per frame.
// Main thread only; the music worker carries out the stream's commands.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"

class InStream;
class MusicStreamOGG;

class AmbientMusic3D {
public:
    enum VolumeType : i32 { volumeNone = 0, volumeSphere = 1, volumeBox = 2 };
    static constexpr const char* EnumName = "audio.AmbientMusic3D.VolumeType";
    // The axis a Sphere zone holds.
    static constexpr i32 SphereAxis = 4;

    // Type None, at the origin, no rotation, zero extents, axis 4, no stream; enters the list.
    AmbientMusic3D();
    // Detaches the stream and hands it, with the input stream, to the device's destroy command (the
    // worker deletes the stream and closes the input); leaves the list (keeping the order of the others).
    ~AmbientMusic3D();
    AmbientMusic3D(const AmbientMusic3D&) = delete;
    AmbientMusic3D& operator=(const AmbientMusic3D&) = delete;

    // Makes the stream and attaches the input, which the zone then owns (it was opened by the disk file
    // system, whose close it reaches through the destroy command). False without a device or when no
    // stream can be made; the input is then the caller's still.
    bool open(InStream* input);
    void set_transform(const Vector3& position, const Quaternion& rotation);
    void set_volume_type(i32 type) { _volume_type = type; }
    // A Sphere zone (the type set before) stores axis 4 whatever is given.
    void set_volume(const Vector3& extents, i32 axis);

    void update(const Vector3& point);
    // Wire sphere or box of the zone, orange while the stream plays, else grey; nothing without a stream.
    void draw();

    // The squared distance from p to the segment centre +- axis * half_length (axis of unit length).
    static f32 segment_distance_sq(const Vector3& p, const Vector3& centre, const Vector3& axis, f32 half_length);

    i32 volume_type() const { return _volume_type; }
    i32 axis() const { return _axis; }
    const Vector3& position() const { return _position; }
    const Quaternion& rotation() const { return _rotation; }
    const Vector3& extents() const { return _extents; }
    MusicStreamOGG* stream() const { return _stream; }
    InStream* input() const { return _input; }

    // Zones without a stream are skipped.
    static void update_all(const Vector3& point);
    // Destroys every zone; the list ends empty.
    static void delete_all();
    static void draw_all();
    // "audio.AmbientMusic3D.VolumeType": 0 "None", 1 "Sphere", 2 "Box" (once).
    static void register_enum();
    static const Array<AmbientMusic3D*>& instances();

private:
    // Each gain given to the stream is a command for the worker: an unchanged gain is not posted again.
    void set_stream_gain(f32 gain);

    i32 _volume_type = volumeNone;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    Quaternion _rotation;
    Vector3 _extents{0.0f, 0.0f, 0.0f};
    i32 _axis = SphereAxis;
    Matrix4 _debug_transform;
    bool _debug_transform_valid = false;
    MusicStreamOGG* _stream = nullptr;
    InStream* _input = nullptr;
    f32 _stream_gain = -1.0f;
};
