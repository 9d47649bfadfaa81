// The engine's lock: recursive for its holder, who must unlock as often as it locked.
#pragma once

#include <pthread.h>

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
