// The engine's locks. Both are recursive for their holder, who must unlock as often as it locked.
#pragma once

#include <pthread.h>

// The lock of the engine: modules, the log, threads and pools guard their state with it.
class Mutex {
public:
    Mutex();
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Returns with the lock held.
    void lock();
    void unlock();

private:
    pthread_mutex_t _mutex;
};

// A plain lock that can be torn down early: after destruction lock and unlock do nothing.
class CriticalSection {
public:
    // The name is for the reader of the code only; it is not kept.
    explicit CriticalSection(const char* name = nullptr);
    // Writes "CriticalSection::~CriticalSection()\n" to the debugger output.
    ~CriticalSection();

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t _section;
    pthread_mutex_t* _pointer; // the section while it exists, else null
};
