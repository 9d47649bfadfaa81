#include "Engine/Sound3D/a_AmbientSound3D.h"

#include "Core/base/Debug.h"
#include "Core/da/da_Enum.h"
#include "Core/math/Plane.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Sound3D/a_InstanceList.h"
#include "Engine/Sound3D/a_Sound3D.h"

namespace {

constexpr f32 Epsilon = 1e-6f;

InstanceList<AmbientSound3D>& zones() {
    static InstanceList<AmbientSound3D> list;
    return list;
}

Matrix4 translation(const Vector3& t) {
    Matrix4 m;
    m.set_column(3, t);
    return m;
}

} // namespace

const Array<AmbientSound3D*>& AmbientSound3D::instances() {
    return zones().items();
}

AmbientSound3D::AmbientSound3D() {
    zones().add(this);
}

AmbientSound3D::~AmbientSound3D() {
    if (_sound) {
        _sound->stop();
        delete _sound;
    }
    zones().remove(this);
}

void AmbientSound3D::set_buffer(const char* name) {
    if (!_sound)
        _sound = new Sound3D();
    if (_sound)
        _sound->set_buffer(name ? name : "");
}

void AmbientSound3D::set_position(f32 x, f32 y, f32 z) {
    _transform = translation(Vector3(x, y, z));
    if (_sound)
        _sound->set_world_matrix(_transform);
}

void AmbientSound3D::set_volume(f32 size_x, f32 size_y, f32 size_z, i32 axis) {
    _size = Vector3(size_x, size_y, size_z);
    _axis = axis;
    if (_sound)
        _sound->set_max_distance(size_x);
}

bool AmbientSound3D::inside_box(const Vector3& p) {
    const Vector3 c = _transform.translation();
    Vector3 n;
    f32 e = _size.x;
    if (_axis >= 0 && _axis <= 2) {
        n = _sound->world_xform().column(u32(_axis));
        e = _axis == 0 ? _size.x : _axis == 1 ? _size.y : _size.z;
    } else {
        n = p - _sound->world_position();
    }
    if ((p - c).dot(n) < 0.0f)
        n = -n;
    if (n.length() > Epsilon)
        n = n.normalized();
    const f32 d = Plane(c, n).distance(p.x, p.y, p.z);
    Vector3 q = p - n * d;
    if (_axis == 0 || _axis == 2)
        q.y = c.y;
    // A zero half size has no inside; its sound is silent rather than given an infinite gain.
    _sound->set_gain(e > 0.0f ? 1.0f - d / e : 0.0f);
    _sound->set_world_matrix(translation(q));

    const Vector3 low = p - (c - _size);
    const Vector3 high = p - (c + _size);
    return low.x > Epsilon && low.y > Epsilon && low.z > Epsilon && high.x < Epsilon && high.y < Epsilon &&
           high.z < Epsilon;
}

void AmbientSound3D::update(const Vector3& p) {
    if (!Debug::check(_sound != nullptr, "_sound", "", "a_AmbientSound3D", __LINE__, false))
        return;
    bool inside = true;
    if (_volume_type == volumeSphere)
        inside = (p - _transform.translation()).length() < _size.x;
    else if (_volume_type == volumeBox)
        inside = inside_box(p);
    const bool playing = _sound->is_playing();
    if (inside && !playing) {
        _sound->set_looping(true);
        _sound->play();
    } else if (!inside && playing) {
        _sound->stop();
    }
}

void AmbientSound3D::update_all(f32 x, f32 y, f32 z) {
    const Vector3 point(x, y, z);
    Array<AmbientSound3D*>& list = zones().items();
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->update(point);
}

void AmbientSound3D::delete_all() {
    zones().delete_all();
}

void AmbientSound3D::draw_all() {
    Array<AmbientSound3D*>& list = zones().items();
    for (u32 i = 0; i < list.count(); ++i) {
        AmbientSound3D* zone = list[i];
        if (!zone->_sound || zone->_volume_type != volumeSphere)
            continue;
        DbgDraw::sphere(zone->_sound->world_xform(), zone->_size.x,
                        zone->_sound->is_playing() ? ColourPlaying : ColourIdle);
    }
}

void AmbientSound3D::register_enum() {
    if (Enum::is_registered(EnumName))
        return;
    Enum::register_type(EnumName);
    Enum::register_item(EnumName, volumeSphere, "Sphere");
    Enum::register_item(EnumName, volumeBox, "Box");
}
