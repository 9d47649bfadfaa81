// The texts of OpenAL's and ALC's error codes, used by every message of the audio driver, and the lock
// around OpenAL's error state.
#pragma once

#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"

// The text of an alGetError code; an unlisted code gives "Unknown OpenAL error (%08X)\n", formatted into a
// buffer of the calling thread that the next unlisted code of that thread overwrites.
const char* al_error_text(u32 code);
// The same for alcGetError codes ("Unknown OpenAL Context error (%08X)\n").
const char* alc_error_text(u32 code);

// OpenAL keeps one error state per context, shared by every thread that uses it. Each wrapper runs its
// clear, call and read of the error under this one process-wide lock, so a thread reads only the errors
// of its own calls. Recursive.
Mutex& al_lock();

class AlLockScope {
public:
    AlLockScope() { al_lock().lock(); }
    ~AlLockScope() { al_lock().unlock(); }
    AlLockScope(const AlLockScope&) = delete;
    AlLockScope& operator=(const AlLockScope&) = delete;
};

// Reads alGetError; when it holds an error, logs the message on the channel with the error's text as its
// "%s" and answers true.
bool al_error_logged(const char* channel, const char* message);
