// Pawn: the actor kind with a body in the physics world (class "Pawn", log channel "Pawn"). Besides its visual
// representation a pawn owns a physical representation built from its prototype, follows that representation's
// rigid body after every physics step, pushes its own transform to it when it is moved, and starts its scripted
// behaviour when spawned. The missile kind derives from it.
//
// The kind's class object keeps one PawnPrototype ("game3d.Pawn.Prototype") per subclass (g_ActorKind.h). Creating
// a pawn of a subclass: the class record and the prototype's subclass text name it, the prototype's tags are ORed
// into its tags; then its pivot is the prototype's, its visual representation is built from "visual", the
// representation and actor animations are bound, a non-empty "default_visual_skin" is selected (an unknown one
// warns on "Pawn" and keeps the mesh's skin), the physical representation is built from "physics" (user type 10,
// the pawn as owner; the pawn hears its steps when the build succeeds) and the default behaviour name is copied
// from the prototype; then the subclass's initial variables are written and the pawn takes the creation transform.
// An unknown subclass logs "can't create Pawn of unknown sub-class \"%s\"\n" and gives null. The class answers the
// tags of a subclass's prototype (0 for an unknown one) and resolves an animation alias by the prototype's pairs.
//
// The pawn and its body part 0 stay a pivot apart, in the body's frame: after a step the pawn's transform is the
// body's times the translation by the pivot (B T(pivot)), and a transform M given to the pawn puts part 0 at
// M T(-pivot); a position alone keeps the body's rotation R and puts part 0 at p - R pivot. A pawn attached to
// another actor is not moved by its body. Only part 0 is followed; the steps of the other parts are skipped.
//
// Killing a pawn takes its bodies out of the physics world at once; releasing it destroys the physical
// representation, lets every node hanging on its node go and runs the base release. Every physics operation does
// nothing without a physical representation. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_PawnPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

namespace game3d {

class Pawn : public Actor, public PhysicalRepresentation::StepHook {
public:
    static constexpr const char* Channel = "Pawn";
    // The class name record "Pawn"; its hash is the class id of every pawn.
    static const ShortName ClassName;
    using Class = AliasedKindClass<PawnPrototype>;

    // The missile kind constructs its base part through it.
    Pawn(const ShortName* class_name, const ShortName* subclass_name);
    // A physical representation still held (a pawn deleted without its release) is destroyed with it.
    ~Pawn() override;
    Pawn(const Pawn&) = delete;
    Pawn& operator=(const Pawn&) = delete;

    u32 skin_count() const override { return KindSkins::count(*this); }
    const char* skin_name(u32 index) const override { return KindSkins::name(*this, index); }
    u32 current_skin() const override { return KindSkins::current(*this); }
    bool select_skin_by_name(const char* name) override { return KindSkins::select_by_name(*this, name, Channel); }
    bool select_skin(u32 index) override { return KindSkins::select(*this, index); }
    // The base spawn step, then the scripted behaviour of the name (the default behaviour for null or empty).
    void on_spawned(const char* behaviour_name) override;
    void on_killed() override;
    void release() override;
    void place_at(f32 x, f32 y, f32 z) override;
    void reserved_hook3(u32 a, u32 b, u32 c) override {
        (void)a;
        (void)b;
        (void)c;
    }
    void place(const Matrix4& world) override;
    void reserved_hook2a(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void reserved_hook2b(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }

    // ---- the steps of the physical representation's bodies ----
    // Part 0 before the step: the waypoint control pushes the body toward the active waypoint.
    void pre_step(u32 part_index, RigidBody* body) override;
    // Part 0 after the step, unless the pawn is attached: the pawn's transform becomes B T(pivot) (no place is
    // called, nothing goes back to the body) and its linear velocity the body's.
    void post_step(u32 part_index, RigidBody* body, f32 dt) override;

    // The kind's class object (made on the first call) and its module hooks.
    static Class& actor_class();
    static void initialize_module();
    static void uninitialize_module();

    // A new physical representation for the pawn, built from the descriptor with the pawn as owner; the pawn
    // hears its steps when the build succeeds.
    void build_physics(const PhysicalRepresentation::Descriptor& descriptor);

private:
    void destroy_physics();
};

} // namespace game3d
