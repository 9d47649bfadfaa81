#include "Engine/Game3D/World/g_RecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Engine/Game3D/Actor/g_AreaDamagePrototype.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"
#include "Engine/Game3D/Actor/g_DecorationPrototype.h"
#include "Engine/Game3D/Actor/g_ItemPrototype.h"
#include "Engine/Game3D/Actor/g_MissilePrototype.h"
#include "Engine/Game3D/Actor/g_PawnPrototype.h"
#include "Engine/Game3D/Actor/g_ProjectilePrototype.h"
#include "Engine/Game3D/Actor/g_WeaponPrototype.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

namespace game3d {

namespace {

using PD = PhysicalRepresentation::Descriptor;
using VR = VisualRepresentation;
using BP = BasePrototype;
using WP = WeaponPrototype;
using CA = cfg_CharacterAction;

} // namespace

const AttributeTable* const* record_class_tables(u32& count) {
    static const AttributeTable* const list[] = {
        // The physical descriptor, in the order of its tables.
        &PD::attribute_table(), &PD::Part::attribute_table(), &PD::Collision::attribute_table(),
        &PD::Shape::attribute_table(), &PD::Extent::attribute_table(), &PD::Offset::attribute_table(),
        &PD::Rotation::attribute_table(), &PD::Body::attribute_table(), &PD::AngularFactor::attribute_table(),
        &PD::Link::attribute_table(),
        // The actor base prototype, in the order of its tables ("pivot" makes its pivot, "track" the
        // representation track, "var" the number variable).
        &BP::attribute_table(), &BP::Pivot::attribute_table(), &BP::RepresentationAnimation::attribute_table(),
        &BP::RepTrack::attribute_table(), &BP::ActorAnimation::attribute_table(), &BP::ActorTrack::attribute_table(),
        &BP::Vars::attribute_table(), &BP::Numbers::attribute_table(), &BP::NumberVar::attribute_table(),
        &BP::Booleans::attribute_table(), &BP::BooleanVar::attribute_table(), &BP::Strings::attribute_table(),
        &BP::StringVar::attribute_table(), &BP::AnimationAlias::attribute_table(), &BP::AliasEntry::attribute_table(),
        // The visual descriptor, in the order of its tables.
        &VR::Descriptor::attribute_table(), &VR::DescriptorPart::attribute_table(), &VR::Scale::attribute_table(),
        &VR::Offset::attribute_table(), &VR::Rotation::attribute_table(), &VR::Pivot::attribute_table(),
        &VR::DynamicShadow::attribute_table(),
        // The character action's seventeen, in the order of their tables ("time_range" makes the interrupt's window;
        // "node" and "physics" are the action's own names).
        &CA::attribute_table(), &CA::Motion::attribute_table(), &CA::BlendIn::attribute_table(),
        &CA::DampingRise::attribute_table(), &CA::BlendOut::attribute_table(), &CA::Node::attribute_table(),
        &CA::Physics::attribute_table(), &CA::ImpulsiveTorque::attribute_table(), &CA::Xyz::attribute_table(),
        &CA::Interrupt::attribute_table(), &CA::Window::attribute_table(), &CA::TimeRange::attribute_table(),
        &CA::TimePoint::attribute_table(), &CA::CollisionPhase::attribute_table(), &CA::TargetEvent::attribute_table(),
        &CA::SourceEvent::attribute_table(), &CA::Prop::attribute_table(),
        // Kept after the character action's tables when both are listed: the effect prototype's two
        // ("representation_animation" stays the base prototype's), then the weapon prototype's eleven in their order
        // ("inaccuracy" and "shot" make the burst mode's records).
        &Effect::Prototype::attribute_table(), &Effect::Prototype::Animation::attribute_table(), &WP::attribute_table(),
        &WP::Weapon::attribute_table(), &WP::Firing::attribute_table(), &WP::SingleMode::attribute_table(),
        &WP::BurstMode::attribute_table(), &WP::BurstInaccuracy::attribute_table(), &WP::BurstShot::attribute_table(),
        &WP::AutoMode::attribute_table(), &WP::AutoInaccuracy::attribute_table(), &WP::AutoShot::attribute_table(),
        &WP::ShotEffect::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = record_class_tables(count);
    Serializable::register_tables(list, count);
}

const AttributeTable* const* prototype_record_tables(u32& count) {
    using D = DecorationPrototype;
    using A = AreaDamagePrototype;
    using M = MissilePrototype;
    using C = CharacterPrototype;
    static const AttributeTable* const list[] = {
        // Item, pawn, projectile (whose "collision" comes before the later kinds' records of that name).
        &ItemPrototype::attribute_table(), &PawnPrototype::attribute_table(), &ProjectilePrototype::attribute_table(),
        &ProjectilePrototype::Collision::attribute_table(),
        // Decoration, area damage and missile, each in the order of its tables.
        &D::attribute_table(), &D::Collision::attribute_table(), &D::Shape::attribute_table(),
        &D::Offset::attribute_table(), &D::Extent::attribute_table(), &A::attribute_table(),
        &A::Collision::attribute_table(), &A::MinExtent::attribute_table(), &A::MaxExtent::attribute_table(),
        &M::attribute_table(), &M::LockOn::attribute_table(), &M::Contact::attribute_table(),
        // The character's twelve, in the order of its tables ("part", "offset" and "entry" keep their earlier
        // factories).
        &C::attribute_table(), &C::CharCollision::attribute_table(), &C::CollisionPart::attribute_table(),
        &C::Primitive::attribute_table(), &C::Ext::attribute_table(), &C::Offset::attribute_table(),
        &C::CharPhysics::attribute_table(), &C::Skidding::attribute_table(), &C::Landing::attribute_table(),
        &C::LandingEvent::attribute_table(), &C::ActionMap::attribute_table(), &C::ActionEntry::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_prototype_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = prototype_record_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace game3d
