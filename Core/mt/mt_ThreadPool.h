// A pool of worker threads that run Runnable tasks handed to it one at a time. It starts with a
// minimum number of workers, adds workers on demand up to a maximum, and on every 32nd acquisition
// retires workers that have been idle longer than the idle time, never going below the minimum.
//
// Lock order: the pool's lock before a worker's. A task runs with neither held.
#pragma once

#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_Thread.h"

#include <atomic>

class ThreadPool {
public:
    class Worker;

    // Calendar time in seconds; idle times are measured with it.
    using Clock = i64 (*)();

    static constexpr u32 NameLength = 11;
    static constexpr u32 TrimInterval = 32;

    // Asserts "min_capacity >= 1 && max_capacity >= min_capacity && idle_time > 0" and goes on with
    // the values given; returns once min capacity workers run.
    ThreadPool(const char* name, i32 min_capacity, i32 max_capacity, i32 idle_time, i32 stack_size);
    // Retires every worker and waits until their threads, and those of workers retired earlier,
    // have ended; a task already handed to a worker runs to its end first. Must not run while
    // other threads still hand it tasks.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Hands the task to an idle worker, creating one when none is idle and the maximum allows.
    // False, with "No threads available" reported and the task not run, when every worker is busy
    // and the pool is at its maximum.
    bool run(Runnable* task);
    // Takes an idle worker (creating one when the maximum allows) for run to hand a task to; null,
    // with "No threads available" reported, when none can be had. A worker taken here and given
    // no task stays busy until the pool is destroyed.
    Worker* acquire();
    // Retires long-idle workers beyond what the busy and recently idle ones and the minimum need;
    // a retired worker leaves the list at once and is destroyed once its thread has ended.
    void trim();

    // Workers in the pool, those of them without a task, and the name of the one at a position
    // ("" when out of range).
    u32 worker_count() const;
    u32 idle_worker_count() const;
    bool worker_name(u32 index, char* buffer, u32 size) const;
    const char* name() const { return _name; }

    // The process-wide pool "default" (2 to 16 workers, idle time 60 s): created on first call,
    // shut down at process exit after its workers have ended.
    static ThreadPool& default_pool();

    // Replaces the clock of every pool (null restores calendar time).
    static void set_clock(Clock clock);
    static i64 now();

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    Worker* create_worker();
    // Tells the worker to end. True when the caller must wait for its thread and then destroy it
    // (await set, the thread running and not the caller's own); otherwise it is gone already or
    // destroys itself.
    bool retire(Worker* worker, bool await);
    // Destroys the retired workers whose threads have ended (all of them, waiting, when wait is set).
    void reap(bool wait);

    char _name[NameLength + 1] = {};
    i32 _min_capacity;
    i32 _max_capacity;
    i32 _idle_time;
    u32 _created = 0;
    u32 _acquisitions = 0;
    i32 _stack_size;
    Array<Worker*> _workers;
    Array<Worker*> _retired; // told to end by trim; destroyed once their threads have ended
    mutable Mutex _lock;
};

// One worker thread of a pool. Created idle, busy while it has a task, idle again when the task
// returns; it ends when woken without a task.
class ThreadPool::Worker : public Runnable {
public:
    Worker(u32 number, i32 stack_size);
    ~Worker() override;

    // The worker loop, on the worker's own thread.
    void run() override;

    bool is_idle() const { return _idle.load(std::memory_order_acquire); }
    const char* name() const { return _name; }

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    friend class ThreadPool;

    std::atomic<bool> _idle{true}; // written under _lock only
    i64 _idle_since = 0;
    Runnable* _target = nullptr;
    char _name[NameLength + 1] = {};
    Thread _thread;
    EventWin32 _wake{true};
    EventWin32 _done{false};
    EventWin32 _started{true};
    Mutex _lock;
    bool _retiring = false; // ends after the task it has, or at once when it has none
    bool _awaited = false;  // the pool waits for the thread to end and then destroys the worker
};
