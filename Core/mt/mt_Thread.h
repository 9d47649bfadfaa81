// Threads: a Thread wraps one system thread with a number, a short name, a priority, an optional
// processor-affinity mask and a stack size, and runs one Runnable. Failures of the system calls
// are reported as SystemError through the object's ErrorSource base.
#pragma once

#include "Core/base/Error.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/HashTab.h"

#include <atomic>

// Everything a thread can run.
class Runnable : public ErrorSource {
public:
    Runnable() = default;
    virtual void run() = 0;
};

// An object owned by a thread's context table; deleted when the context is released.
class ThreadContextObject {
public:
    virtual ~ThreadContextObject() = default;
};

// Per-thread objects by 32-bit key, owned by the table. Key 0 is never stored.
class ThreadContext {
public:
    ThreadContext() = default;
    // Deletes every object it holds.
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // Stores the object under the key, deleting one stored before under it. False (the object
    // is not taken) for key 0, a null object or when no memory could be had.
    bool set(u32 key, ThreadContextObject* object);
    ThreadContextObject* get(u32 key) const;

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    HashTab<ThreadContextObject*> _objects;
};

struct ThreadHandle;

class Thread : public ErrorSource {
public:
    // The values of the enum "Thread.Priority".
    enum Priority {
        priorityLowest = -2,
        priorityLow = -1,
        priorityNormal = 0,
        priorityHigh = 1,
        priorityHighest = 2,
    };

    static constexpr u32 NameLength = 11;

    // Takes the next process-wide number (the first thread gets 1) and the name "#%04d" of it.
    Thread();
    // Takes the next number and the first 11 characters of name ("" for null).
    explicit Thread(const char* name);
    // Deletes the context and lets go of the system thread; a running thread is neither stopped
    // nor awaited, so the object must outlive it unless the runnable deletes it itself.
    ~Thread() override;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a system thread running runnable->run(), then applies a priority other than normal
    // and an affinity mask other than 0. Errors: "thread already running" (the running thread is
    // left alone), "cannot create thread", "cannot set thread priority", "cannot set thread
    // affinity". A finished thread may be started again.
    void start(Runnable* runnable);
    // True from start until the runnable's run() has returned.
    bool is_running() const;
    // Blocks until the system thread has ended; true at once when it never ran or was awaited
    // before. False on the thread itself, which cannot wait for its own end.
    bool wait_for_exit();

    // Stores the priority (a Priority value) and applies it to a running thread. Raising it
    // without the right to do so is logged as a note and leaves the priority unchanged; other
    // failures: "cannot set thread priority".
    void set_priority(i32 priority);
    i32 priority() const { return _priority.load(std::memory_order_relaxed); }
    // Used by the next start; 0 is the system default.
    void set_stack_size(u32 bytes) { _stack_size = bytes; }
    u32 stack_size() const { return _stack_size; }
    // Processors 0 to 31 the thread may run on, applied by the next start; 0 lets the system choose.
    void set_affinity_mask(u32 mask) { _affinity_mask = mask; }
    u32 affinity_mask() const { return _affinity_mask; }

    // The first 11 characters of text become the name; null changes nothing. Any thread may
    // rename a thread while others read its name.
    void set_name(const char* text);
    // Copies the name into the buffer (cut to fit, always terminated); returns its length.
    u32 get_name(char* buffer, u32 size) const;
    u32 id() const { return _id; }

    // The thread's table of per-thread objects, created on first call by the owner or the thread.
    ThreadContext* context();
    // Deletes the context table and every object in it.
    void release_context();

    // The Thread whose system thread calls; null on threads not started through Thread.
    static Thread* current();
    static void release_current_context();
    static void sleep(u32 ms);
    // The system's id of the calling thread (never 0).
    static u32 current_id();
    // Pins the calling thread to the processors of mask (0 to 31) for itself alone: every thread it
    // creates afterwards, through Thread or any library, starts on the processors the process started
    // with, as threads of a process do on Windows, until the calling thread's mask is changed again by
    // other means. 0 on success, else the system's error code.
    static u32 pin_current(u32 mask);
    // Registers the thread types once per process and reads current_id on the calling thread;
    // the core calls it while it initialises.
    static void register_types();

private:
    static u32 next_id();
    static void* entry(void* argument);
    bool apply_priority(i32 previous);
    bool apply_affinity();
    void let_go_of_handle();

    u32 _id;
    char _name[NameLength + 1] = {};
    ThreadContext* _context = nullptr;
    mutable Mutex _lock; // guards the name
    u32 _affinity_mask = 0;
    Runnable* _runnable = nullptr;
    ThreadHandle* _handle = nullptr;
    std::atomic<i32> _priority{0};
    u32 _stack_size = 0;
};
