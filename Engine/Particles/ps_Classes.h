// The particle system classes the game's presets build on: one class per combination of emitter kind and
// effector list (the point, omni, cone, cylinder and area classes), named by emitter and effectors in their order.
#pragma once

#include "Engine/Particles/ps_SystemTemplate.h"

namespace ps {

using ConeColor3 = ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt>;
using ConeAlpha3Rotation2Scale2Ground =
    ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt, ps_GroundCollision>;
using OmniAlpha2Color2Scale2 =
    ps_System<ps__Emitter_Omni, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt, ps_ScaleEnvelope2pt>;
using OmniColor3 = ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt>;
using OmniColor3Rotation2Scale2Attraction =
    ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt, ps_AttractionA>;
using ConeColor3Scale2 = ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
using ConeColor3Rotation2Scale2 =
    ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
using ConeAlpha3Rotation3Ground =
    ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope3pt, ps_GroundCollision>;
using OmniColor3Damping2Scale2 =
    ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt, ps_ScaleEnvelope2pt>;
using OmniAlpha3Rotation2Ground =
    ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_GroundCollision>;
using OmniAlpha3Color2Rotation2 =
    ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_ColorEnvelope2pt, ps_RotationEnvelope2pt>;
using OmniColor3Rotation2Scale2 =
    ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
using OmniAlpha3Rotation2Scale2 =
    ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
using PointColor3Scale2 = ps_System<ps__Emitter_Point, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
using PointColor4Rotation2 = ps_System<ps__Emitter_Point, ps_ColorEnvelope4pt, ps_RotationEnvelope2pt>;
using OmniColor3Scale2Rotation2Attraction =
    ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt, ps_AttractionA>;
using ConeColor3Scale2Rotation2 =
    ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt>;
using CylinderColor3Damping2Scale2 =
    ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt, ps_ScaleEnvelope2pt>;
using AreaRotation2Alpha3 = ps_System<ps__Emitter_Area, ps_RotationEnvelope2pt, ps_AlphaEnvelope3pt>;
using ConeGroundScale2Alpha3Rotation2 =
    ps_System<ps__Emitter_Cone, ps_GroundCollision, ps_ScaleEnvelope2pt, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt>;
using ConeAlpha3GroundRotation3 =
    ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_GroundCollision, ps_RotationEnvelope3pt>;
using OmniScale2Alpha2Color2 =
    ps_System<ps__Emitter_Omni, ps_ScaleEnvelope2pt, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt>;
using CylinderColor3Scale2 = ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
using CylinderColor3Rotation2 = ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt>;
using CylinderColor3Depth = ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ColorByDepth>;
using OmniGroundAlpha3Rotation2 =
    ps_System<ps__Emitter_Omni, ps_GroundCollision, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt>;
using PointCloudAlpha3Scale2Rotation2 =
    ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt>;
using PointCloudAlpha3Rotation2Color2 =
    ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ColorEnvelope2pt>;

} // namespace ps

extern template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt>;
extern template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt,
                                ps_GroundCollision>;
extern template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt>;
extern template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt,
                                ps_AttractionA>;
extern template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope3pt, ps_GroundCollision>;
extern template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt,
                                ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_GroundCollision>;
extern template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_ColorEnvelope2pt, ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Point, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Point, ps_ColorEnvelope4pt, ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt,
                                ps_AttractionA>;
extern template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt,
                                ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Area, ps_RotationEnvelope2pt, ps_AlphaEnvelope3pt>;
extern template class ps_System<ps__Emitter_Cone, ps_GroundCollision, ps_ScaleEnvelope2pt, ps_AlphaEnvelope3pt,
                                ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_GroundCollision, ps_RotationEnvelope3pt>;
extern template class ps_System<ps__Emitter_Omni, ps_ScaleEnvelope2pt, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ColorByDepth>;
extern template class ps_System<ps__Emitter_Omni, ps_GroundCollision, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_ScaleEnvelope2pt,
                                ps_RotationEnvelope2pt>;
extern template class ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt,
                                ps_ColorEnvelope2pt>;
