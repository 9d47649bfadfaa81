// The engine's configuration record classes, registered with the class factory at start-up (the application's
// pre-initialisation), before any list of the game, the game world or the cameras: the particle systems' parameter
// block, their emitters, their effectors, then the 3D visualization's records (the post effect's parameters and the
// surface descriptor). The class factory keeps the first factory of a name, so this order decides the names that
// several lists share ("area" makes the area emitter's area). Registering again changes nothing. Main thread only.
#pragma once

void register_engine_record_classes();
