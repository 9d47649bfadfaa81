// cam::Camera: the engine's viewpoint. A position and three unit axes (side = right, up, dir = forward),
// horizontal and vertical fields of view, near and far clip distances and an optional orthographic
// projection, with a view matrix, a projection matrix and a frustum that are rebuilt lazily, each when a
// setter has marked it out of date. It converts between world points and pixel positions.
//
// Conventions: the world is left-handed (+X right, +Y up, +Z forward for the construction axes); camera
// space has x right, y up and z forward; clip depth runs from 0 at the near distance to 1 at the far
// one; pixel coordinates start at the top-left corner with y growing downwards. The field-of-view
// setters take degrees, the turning operations radians; the stored fields of view are radians.
//
// Matrices are row-major and applied to column vectors: a world point p maps to camera space as
// view (p, 1). The view matrix has the rows (side, -side.pos), (up, -up.pos), (dir, -dir.pos),
// (0, 0, 0, 1), with the view scale on the three diagonal elements of the rotation part. The perspective
// projection has cot(horz/2), cot(vert/2) on the diagonal, q = far / (far - near) and -near q in row 2,
// and (0, 0, 1, 0) as row 3; a half-angle sine at or below 1e-6 and a depth range at or below 1e-6 count
// as 1e-6. The orthographic projection scales by 2 / width, 2 / height and 1 / (far - near) and shifts
// depth by -near / (far - near).
//
// Every camera takes a handle of type 1 in the global handle table, by which other subsystems may refer
// to it, and releases it when destroyed. Cameras belong to the thread that uses them; nothing locks and
// nothing allocates.
#pragma once

#include "Core/ct/Handle.h"
#include "Core/math/Frustum.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"

namespace cam {

// The part of a camera that owns its handle.
class HandleOwner {
public:
    static constexpr u32 HandleType = 1;

    HandleOwner();
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;
    virtual ~HandleOwner();

    Handle handle() const { return _handle; }

private:
    Handle _handle;
};

class Camera : public HandleOwner {
public:
    // The degree-to-radian factor of the field-of-view setters.
    static constexpr f32 DegToRad = 0.017453289f;

    // Axes (0, 0, 1), (0, 1, 0), (1, 0, 0) at the origin, 60 by 60 degrees, near 1, far 10000,
    // perspective, view scale 1. When the main window's client area is between 1 and 19999 pixels wide
    // and high, the horizontal field of view becomes 85 degrees and the vertical one follows the
    // window's aspect.
    Camera();
    ~Camera() override = default;

    // ---- pose ----
    // Stores each axis normalised (not made orthogonal; a zero axis is the normalisation assertion and
    // is stored as it is) and the position.
    void set_axes(const Vector3& dir, const Vector3& up, const Vector3& side, const Vector3& pos);
    // The axes become the first three elements of rows 0 (side), 1 (up) and 2 (dir) of m, as they are.
    void set_transform(const Matrix4& m, const Vector3& pos);
    // set_transform of the rotation matrix of q.
    void set_orientation(const Quaternion& q, const Vector3& pos);
    // The rotation whose matrix has side, up and dir as its columns. set_orientation of its conjugate
    // restores the axes.
    Quaternion orientation() const;
    void set_position(const Vector3& pos);
    // Turns dir towards target with up as near (0, 1, 0) as it can be ((0, 0, -1) looking straight up,
    // (0, 0, 1) straight down). A target at the position is the assertion "pos != _pos" and changes
    // nothing.
    void look_at(const Vector3& target);
    // dir towards target, side = up x dir, up = dir x side, each normalised when longer than 1e-6.
    void look_at(const Vector3& up, const Vector3& target);
    void move_forward(f32 d);
    void move_side(f32 d);
    // Rotations by a radians: turn about up (dir towards side), pitch about side (dir towards -up), roll
    // about dir (side towards up). The two rotated axes are normalised again.
    void turn(f32 a);
    void pitch(f32 a);
    void roll(f32 a);

    // ---- projection ----
    // The horizontal field of view in degrees, the vertical one from the main window's aspect; nothing
    // changes when the window is not between 1 and 19999 pixels in both directions. 90 degrees (within
    // 1e-6) becomes 90.001. A value at or below 1e-6 is the assertion "horz_fov_deg > Mathf::Epsilon"
    // and changes nothing.
    void set_horz_fov(f32 deg);
    // The same with the aspect ratio (width / height) given, without the window check.
    void set_horz_fov(f32 deg, f32 aspect);
    // Both fields of view, in degrees.
    void set_fov(f32 deg);
    // Makes the projection orthographic over width x height; nothing switches it back.
    void set_ortho(f32 width, f32 height);
    void set_clip_distances(f32 near_dist, f32 far_dist);

    // ---- cached matrices and frustum ----
    const Matrix4& view_matrix();
    const Matrix4& projection_matrix();
    const Frustum& frustum();

    // ---- point conversion ----
    // The pixel of a width x height viewport that the world point projects to. False when the point lies
    // nearer than the near distance in front of the camera (the pixel is written all the same).
    bool world_to_viewport(f32 x, f32 y, f32 z, i32 width, i32 height, Vector2& out);
    // world_to_viewport with the main window's client size.
    bool world_to_screen(f32 x, f32 y, f32 z, Vector2& out);
    // The world point depth along the view direction under pixel (sx, sy) of a width x height viewport
    // (800 x 600 when either is below 1), by the perspective model even for an orthographic camera. A
    // null out is the assertion "world_point" and writes nothing.
    void viewport_to_world(f32 sx, f32 sy, i32 width, i32 height, f32 depth, Vector3* out) const;
    void screen_to_world(f32 sx, f32 sy, f32 depth, Vector3* out) const;

    // ---- fields ----
    const Vector3& position() const { return _pos; }
    const Vector3& direction() const { return _dir; }
    const Vector3& up() const { return _up; }
    const Vector3& side() const { return _side; }
    f32 horz_fov() const { return _horz_fov; }
    f32 vert_fov() const { return _vert_fov; }
    f32 near_distance() const { return _near; }
    f32 far_distance() const { return _far; }
    bool is_ortho() const { return _ortho; }
    f32 ortho_width() const { return _ortho_width; }
    f32 ortho_height() const { return _ortho_height; }
    f32 view_scale() const { return _view_scale; }
    bool view_valid() const { return _view_valid; }
    bool projection_valid() const { return _projection_valid; }
    bool frustum_valid() const { return _frustum_valid; }

private:
    void pose_changed() {
        _view_valid = false;
        _frustum_valid = false;
    }
    void lens_changed() {
        _projection_valid = false;
        _frustum_valid = false;
    }
    // Rotates a and b about the axis k by angle with Rodrigues' formula and normalises them.
    static void rotate_pair(const Vector3& k, f32 angle, Vector3& a, Vector3& b);

    Matrix4 _view;
    bool _view_valid = false;
    Matrix4 _projection;
    bool _projection_valid = false;
    bool _frustum_valid = false;
    Frustum _frustum;
    Vector3 _dir{0.0f, 0.0f, 1.0f};
    Vector3 _up{0.0f, 1.0f, 0.0f};
    Vector3 _side{1.0f, 0.0f, 0.0f};
    f32 _horz_fov = 1.0471973f;
    f32 _vert_fov = 1.0471973f;
    f32 _near = 1.0f;
    f32 _far = 10000.0f;
    bool _ortho = false;
    f32 _ortho_width = 1.0f;
    f32 _ortho_height = 1.0f;
    f32 _view_scale = 1.0f;
    Vector3 _pos;
};

} // namespace cam
