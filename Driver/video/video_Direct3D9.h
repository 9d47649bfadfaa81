// The texts of Direct3D 9 result codes, for the driver's failure messages ("SetTexture failed:\n%s\n").
#pragma once

#include "Platform/d3d9/d3d9_Types.h"

namespace Direct3D9 {

// The documented description of a known code (D3D_OK gives "No error occurred"). Any other code gives
// "unknown D3D9 error (%08X)\n" with the code in eight upper-case hexadecimal digits, written into a
// 1,024-byte buffer of the calling thread: the text stays valid until that thread asks for the next
// unknown code.
const char* error_text(HRESULT code);

} // namespace Direct3D9
