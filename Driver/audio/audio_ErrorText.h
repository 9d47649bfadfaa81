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

// Clears OpenAL's error state before a call whose errors are read after it. Inside a batch of the calling
// thread the error cleared belongs to the batch's earlier calls: the batch keeps it for its report.
void al_clear_errors();

// A batch of OpenAL calls made by one thread under one hold of the lock, whose errors are read once, when
// the batch closes, instead of after each call (voices that take part count their updates with
// add_update). A batch that met an error logs one message on the channel: "%u updates of %s in one batch,
// at least one failed:\n%s\n" with the number of updates, the batch's name and the first error's text.
// Wrappers called inside a batch keep reading their own errors (al_clear_errors keeps the batch's). A batch
// opened while another is open on the thread joins that one.
class AlBatchScope {
public:
    AlBatchScope(const char* channel, const char* name);
    ~AlBatchScope();
    AlBatchScope(const AlBatchScope&) = delete;
    AlBatchScope& operator=(const AlBatchScope&) = delete;

    // The batch open on the calling thread, or null.
    static AlBatchScope* current() { return t_current; }

    void add_update() { ++_updates; }
    // Reads the error state now, keeping the first error met (before a call that reads its own errors).
    void absorb();

private:
    static constinit thread_local AlBatchScope* t_current;

    AlBatchScope* _outer;
    const char* _channel;
    const char* _name;
    u32 _updates = 0;
    u32 _first_error = 0;
};
