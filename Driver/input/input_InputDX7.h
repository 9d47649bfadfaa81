// InputDX7: the process's one DirectInput 7 object, which the input system creates at initialisation and
// destroys at shutdown, and the texts of DirectInput's result codes that every input device prints after a
// failed call ("FAILED to poll device:\n%s\n"). Main thread only.
#pragma once

#include "Platform/dinput/dinput_Interfaces.h"

class InputDX7 {
public:
    // True when the object exists or DirectInputCreateEx (version 0x0700) makes it, with the note
    // "DInput7 created, using version 7.0\n" (channel "Input-DX7"); false with the error
    // "FAILED to create direct input object:\n%s\n".
    static bool create();
    // Releases the object when it exists, with the note "DInput destroyed\n"; true.
    static bool destroy();
    // Null while not created.
    static IDirectInput7A* object();

    // The description of a DirectInput result code, one line. Any other code gives
    // "Unrecongnized DInput error [%08X]" with the code in eight upper-case hexadecimal digits, written into
    // a 256-character buffer of the calling thread: valid until that thread asks for the next such code.
    static const char* error_text(HRESULT code);
};
