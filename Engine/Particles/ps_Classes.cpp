#include "Engine/Particles/ps_Classes.h"

template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt>;
template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt,
                         ps_GroundCollision>;
template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt>;
template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt,
                         ps_AttractionA>;
template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_RotationEnvelope3pt, ps_GroundCollision>;
template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_GroundCollision>;
template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_ColorEnvelope2pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Omni, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Point, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Point, ps_ColorEnvelope4pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt,
                         ps_AttractionA>;
template class ps_System<ps__Emitter_Cone, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_LinVelocityDampingEnvelope2pt,
                         ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Area, ps_RotationEnvelope2pt, ps_AlphaEnvelope3pt>;
template class ps_System<ps__Emitter_Cone, ps_GroundCollision, ps_ScaleEnvelope2pt, ps_AlphaEnvelope3pt,
                         ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_Cone, ps_AlphaEnvelope3pt, ps_GroundCollision, ps_RotationEnvelope3pt>;
template class ps_System<ps__Emitter_Omni, ps_ScaleEnvelope2pt, ps_AlphaEnvelope2pt, ps_ColorEnvelope2pt>;
template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ScaleEnvelope2pt>;
template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_Cylinder, ps_ColorEnvelope3pt, ps_ColorByDepth>;
template class ps_System<ps__Emitter_Omni, ps_GroundCollision, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_ScaleEnvelope2pt, ps_RotationEnvelope2pt>;
template class ps_System<ps__Emitter_PointCloud, ps_AlphaEnvelope3pt, ps_RotationEnvelope2pt, ps_ColorEnvelope2pt>;
