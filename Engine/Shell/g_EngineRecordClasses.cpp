#include "Engine/Shell/g_EngineRecordClasses.h"

#include "Engine/Particles/ps_Effectors.h"
#include "Engine/Particles/ps_Emitter.h"
#include "Engine/Particles/ps_SystemParam.h"
#include "Engine/Visual/v_RecordClasses.h"

void register_engine_record_classes() {
    ps__SystemParam::register_tables();
    ps__Emitter::register_tables();
    ps_register_effector_tables();
    register_visual_record_classes();
}
