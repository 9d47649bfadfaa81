#include "Engine/Game3D/World/g_RecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

namespace game3d {

namespace {

using PD = PhysicalRepresentation::Descriptor;
using VR = VisualRepresentation;

} // namespace

const AttributeTable* const* record_class_tables(u32& count) {
    static const AttributeTable* const list[] = {
        // The physical descriptor, in the order of its tables.
        &PD::attribute_table(), &PD::Part::attribute_table(), &PD::Collision::attribute_table(),
        &PD::Shape::attribute_table(), &PD::Extent::attribute_table(), &PD::Offset::attribute_table(),
        &PD::Rotation::attribute_table(), &PD::Body::attribute_table(), &PD::AngularFactor::attribute_table(),
        &PD::Link::attribute_table(),
        // The visual descriptor, in the order of its tables.
        &VR::Descriptor::attribute_table(), &VR::DescriptorPart::attribute_table(), &VR::Scale::attribute_table(),
        &VR::Offset::attribute_table(), &VR::Rotation::attribute_table(), &VR::Pivot::attribute_table(),
        &VR::DynamicShadow::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace game3d
