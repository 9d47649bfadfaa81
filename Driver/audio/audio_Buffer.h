// AudioBuffer: the resource class "AudioBuffer", a sound held by the output device, found by name through
// the audio system.
#pragma once

#include "Core/base/Types.h"
#include "Core/rc/rc_Resource.h"

class AudioBuffer : public Resource {
public:
    explicit AudioBuffer(const char* name) : Resource(name) {}

    // The device's handle of the sound; 0 while it holds none.
    virtual u32 handle() const = 0;
};
