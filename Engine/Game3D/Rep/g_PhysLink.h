// PhysLink: the hinge links between the rigid bodies of physical representations, and the one process-wide
// table of them.
//
// A link holds one hinge constraint of the physics library between two rigid bodies (A and B), built with its
// frames not taken relative to A, user constraint type 2, and added to the physics world's dynamics world with
// the collisions between the two bodies left on. The table lists {link, A, B} in creation order; it does not own
// the bodies, and a linked body must lose its links (unlink_body) before it is destroyed. Removing a link takes
// its constraint out of the world, deletes the constraint and the link, and tells the listener of each of the two
// bodies (A, then B) with link_released. Main thread only, never while the world steps.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

class btHingeConstraint;
class RigidBody;

namespace game3d {

class PhysLink {
public:
    struct Entry {
        PhysLink* link;
        RigidBody* a;
        RigidBody* b;
    };

    // Leaves the constraint alone: unlink_body deletes it.
    virtual ~PhysLink() = default;
    PhysLink(const PhysLink&) = delete;
    PhysLink& operator=(const PhysLink&) = delete;

    // A hinge between a and b: pivots in each body's own frame in world units (scaled by the world scale for
    // the library), axes as directions in each body's frame (unscaled). Null, with an error on "game3d.PhysLink",
    // for a null body, a body without a library body, the same body twice, no initialised physics world or no
    // memory; nothing is added then.
    static PhysLink* create_hinge(RigidBody* a, RigidBody* b, const Vector3& pivot_a, const Vector3& pivot_b,
                                  const Vector3& axis_a, const Vector3& axis_b);
    // The hinge's angular limit as the library means it (angles in radians). Null is ignored.
    static void set_limit(PhysLink* link, f32 low, f32 high, f32 softness, f32 bias, f32 relaxation);
    // Removes every link that names the body as A or B, first in table order first; the other links keep
    // their order. Nothing for a body without links or null.
    static void unlink_body(RigidBody* body);

    // The table in creation order.
    static u32 link_count();
    // Entry i; an index past the count asserts and gives an entry of nulls.
    static Entry link_at(u32 i);

    btHingeConstraint* constraint() const { return _constraint; }

private:
    explicit PhysLink(btHingeConstraint* constraint) : _constraint(constraint) {}

    btHingeConstraint* _constraint;
};

} // namespace game3d
