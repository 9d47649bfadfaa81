#include "Driver/audio/audio_ErrorText.h"

#include "Core/base/Log.h"

#include <AL/al.h>

#include <cstdio>

namespace {

constexpr u32 UnknownTextSize = 1024;

struct CodeText {
    u32 code;
    const char* text;
};

constexpr CodeText AlTexts[] = {
    {0, "The function completed successfully. there is not currently an error."},
    {0xA001, "A bad name (ID) was passed to an OpenAL function."},
    {0xA002, "An invalid enum value was passed to an OpenAL function."},
    {0xA003, "An invalid value was passed to an OpenAL function."},
    {0xA004, "The requested operation is not valid."},
    {0xA005, "The requested operation resulted in OpenAL running out of memory."},
};

constexpr CodeText AlcTexts[] = {
    {0, "There is no current error."},
    {0xA001, "The device handle or specifier accessible driver/server."},
    {0xA002, "The context argument does not valid context."},
    {0xA003, "A token used is not valid, or not applicable."},
    {0xA004, "A value (e.g. Attribute) is not applicable."},
    {0xA005, "Unable to allocate memory."},
};

template <size_t N> const char* text_of(const CodeText (&table)[N], u32 code, const char* unknown, char* buffer) {
    for (const CodeText& entry : table)
        if (entry.code == code)
            return entry.text;
    std::snprintf(buffer, UnknownTextSize, unknown, unsigned(code));
    return buffer;
}

} // namespace

const char* al_error_text(u32 code) {
    thread_local char buffer[UnknownTextSize];
    return text_of(AlTexts, code, "Unknown OpenAL error (%08X)\n", buffer);
}

const char* alc_error_text(u32 code) {
    thread_local char buffer[UnknownTextSize];
    return text_of(AlcTexts, code, "Unknown OpenAL Context error (%08X)\n", buffer);
}

Mutex& al_lock() {
    static Mutex* lock = new Mutex();
    return *lock;
}

constinit thread_local AlBatchScope* AlBatchScope::t_current = nullptr;

void al_clear_errors() {
    if (AlBatchScope* batch = AlBatchScope::current())
        batch->absorb();
    else
        alGetError();
}

AlBatchScope::AlBatchScope(const char* channel, const char* name) : _outer(t_current), _channel(channel), _name(name) {
    al_lock().lock();
    if (!_outer)
        t_current = this;
}

AlBatchScope::~AlBatchScope() {
    if (!_outer) {
        absorb();
        t_current = nullptr;
        if (_first_error != AL_NO_ERROR)
            Log::error(_channel, "%u updates of %s in one batch, at least one failed:\n%s\n", _updates, _name,
                       al_error_text(_first_error));
    }
    al_lock().unlock();
}

void AlBatchScope::absorb() {
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR && _first_error == AL_NO_ERROR)
        _first_error = u32(error);
}

bool al_error_logged(const char* channel, const char* message) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    Log::error(channel, message, al_error_text(u32(error)));
    return true;
}
