// The 3D visualization's configuration record classes, registered with the class factory from one list: the post
// effect's nine parameter types ("pe_Default" to "tonemap"), then the surface descriptor's "Surface" and
// "texture_wrap". The shell runs it at start-up after the particle systems' lists (a name registered earlier keeps
// its factory); registering again changes nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

// The tables in registration order; count receives their number.
const AttributeTable* const* visual_record_tables(u32& count);
void register_visual_record_classes();
