// The outputs the OpenAL device opens, from a table: OpenAL Soft's own devices (its configuration or
// ALSOFT_DRIVERS chooses the backend; "null" plays into nothing) and its loopback device, which renders
// only on request, for tests. The device asks the selected output for each name of its try order.
//
// Device names: the two hardware names ("Generic Hardware", "DirectSound3D") open nothing here, since
// OpenAL Soft mixes in software. "DirectSound", "Generic Software", "MMSYSTEM" and null open the default
// device.
#pragma once

#include "Core/base/Types.h"

#include <AL/alc.h>

class AudioOutput {
public:
    // The most values format_attributes writes.
    static constexpr u32 MaxFormatAttributes = 4;

    virtual ~AudioOutput() = default;

    // The device for one name of the try order (null: the default device), or null when none opens.
    virtual ALCdevice* open(const char* name) = 0;
    // Attribute pairs the context needs on this output, appended before the list's terminator; returns how
    // many values it wrote (at most MaxFormatAttributes).
    virtual u32 format_attributes(ALCint* out) const {
        (void)out;
        return 0;
    }

    // Whether the name is one of the two hardware names.
    static bool is_hardware_name(const char* name);
};

enum AudioOutputKind : u32 { outputOpenAL = 0, outputLoopback = 1, outputCount = 2 };

// The output of the kind; null for a kind from outputCount on.
AudioOutput* audio_output(u32 kind);
// The output the OpenAL device opens from now on; null selects OpenAL Soft's devices again.
void select_audio_output(AudioOutput* output);
AudioOutput* selected_audio_output();
