#include "Engine/Sound3D/a_AmbientMusic3D.h"

#include "Core/da/da_Enum.h"
#include "Core/math/Matrix3.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_System.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Sound3D/a_InstanceList.h"
#include "Engine/Sound3D/a_AmbientSound3D.h"

namespace {

InstanceList<AmbientMusic3D>& zones() {
    static InstanceList<AmbientMusic3D> list;
    return list;
}

Vector3 column(const Matrix3& m, u32 c) {
    return Vector3(m(0, c), m(1, c), m(2, c));
}

AudioDeviceAL* device() {
    return static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
}

} // namespace

const Array<AmbientMusic3D*>& AmbientMusic3D::instances() {
    return zones().items();
}

AmbientMusic3D::AmbientMusic3D() {
    zones().add(this);
}

AmbientMusic3D::~AmbientMusic3D() {
    if (_stream) {
        _stream->detach();
        if (AudioDeviceAL* d = device())
            d->destroy_music_stream(_stream, _input);
    }
    zones().remove(this);
}

bool AmbientMusic3D::open(InStream* input) {
    AudioDeviceAL* d = device();
    if (!d || _stream)
        return false;
    _stream = d->create_music_stream();
    if (!_stream)
        return false;
    _input = input;
    _stream->attach(input);
    return true;
}

void AmbientMusic3D::set_transform(const Vector3& position, const Quaternion& rotation) {
    _position = position;
    _rotation = rotation;
    _debug_transform_valid = false;
}

void AmbientMusic3D::set_volume(const Vector3& extents, i32 axis) {
    _extents = extents;
    _axis = _volume_type == volumeSphere ? SphereAxis : axis;
    _debug_transform_valid = false;
}

f32 AmbientMusic3D::segment_distance_sq(const Vector3& p, const Vector3& centre, const Vector3& axis, f32 half_length) {
    const f32 t = (p - centre).dot(axis);
    const Vector3 closest = t <= -half_length ? centre - axis * half_length
                            : t < half_length ? centre + axis * t
                                              : centre + axis * half_length;
    return (p - closest).length_sq();
}

void AmbientMusic3D::set_stream_gain(f32 gain) {
    if (gain == _stream_gain)
        return;
    _stream_gain = gain;
    _stream->set_gain(gain);
}

void AmbientMusic3D::update(const Vector3& p) {
    if (_volume_type == volumeSphere) {
        const f32 d = (p - _position).length();
        const f32 r = _extents.x;
        if (r > d) {
            set_stream_gain(1.0f - d / r);
            if (!_stream->is_playing() && _stream->is_attached())
                _stream->restart();
        } else if (_stream->is_playing()) {
            _stream->stop();
        }
    } else if (_volume_type == volumeBox) {
        Matrix3 r;
        Quaternion::to_matrix3(_rotation.x, _rotation.y, _rotation.z, _rotation.w, &r);
        const f32 e[3] = {_extents.x, _extents.y, _extents.z};
        Vector3 axis(0.0f, 0.0f, 0.0f);
        f32 h = 1.0f, c = 0.0f;
        if (_axis >= 0 && _axis <= 2) {
            const u32 k = u32(_axis);
            axis = column(r, k);
            h = e[k];
            c = e[(k + 1) % 3] * e[(k + 1) % 3] + e[(k + 2) % 3] * e[(k + 2) % 3];
        }
        const f32 s = segment_distance_sq(p, _position, axis, h);
        if (c > s) {
            set_stream_gain(1.0f - s / c);
            if (!_stream->is_playing())
                _stream->restart();
        } else if (_stream->is_playing()) {
            _stream->stop();
        }
    }
}

void AmbientMusic3D::draw() {
    if (!_stream)
        return;
    if (!_debug_transform_valid) {
        Quaternion::to_matrix4(_rotation.x, _rotation.y, _rotation.z, _rotation.w, &_debug_transform);
        _debug_transform.set_column(3, _position);
        _debug_transform_valid = true;
    }
    const u32 colour = _stream->is_playing() ? AmbientSound3D::ColourPlaying : AmbientSound3D::ColourIdle;
    if (_volume_type == volumeSphere)
        DbgDraw::sphere(_debug_transform, _extents.x, colour);
    else if (_volume_type == volumeBox)
        DbgDraw::box(_extents, _debug_transform, colour);
}

void AmbientMusic3D::update_all(const Vector3& point) {
    Array<AmbientMusic3D*>& list = zones().items();
    for (u32 i = 0; i < list.count(); ++i)
        if (list[i]->_stream)
            list[i]->update(point);
}

void AmbientMusic3D::delete_all() {
    zones().delete_all();
}

void AmbientMusic3D::draw_all() {
    Array<AmbientMusic3D*>& list = zones().items();
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->draw();
}

void AmbientMusic3D::register_enum() {
    if (Enum::is_registered(EnumName))
        return;
    Enum::register_type(EnumName);
    Enum::register_item(EnumName, volumeNone, "None");
    Enum::register_item(EnumName, volumeSphere, "Sphere");
    Enum::register_item(EnumName, volumeBox, "Box");
}
