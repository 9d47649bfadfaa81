#include "Core/mt/mt_ThreadPool.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

i64 calendar_seconds() {
    return i64(std::time(nullptr));
}

std::atomic<ThreadPool::Clock> s_clock{&calendar_seconds};

class Lock {
public:
    explicit Lock(Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~Lock() { _mutex.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    Mutex& _mutex;
};

const char* format_worker_name(char* name, u32 number) {
    // At most 10 characters.
    StringUtil::format(name, ThreadPool::NameLength + 1, "[#%06d]", int(number));
    return name;
}

} // namespace

// --- Worker ---

void* ThreadPool::Worker::operator new(size_t size) {
    return MemoryManager::default_allocator()->alloc(u32(size));
}

void ThreadPool::Worker::operator delete(void* block) {
    MemoryManager::default_allocator()->free(block);
}

ThreadPool::Worker::Worker(u32 number, i32 stack_size)
    : _idle_since(ThreadPool::now()), _thread(format_worker_name(_name, number)) {
    if (ASSERT(stack_size >= 0))
        _thread.set_stack_size(u32(stack_size));
}

ThreadPool::Worker::~Worker() = default;

void ThreadPool::Worker::run() {
    _started.signal();
    for (;;) {
        _wake.wait();
        _lock.lock();
        Runnable* target = _target;
        if (!target)
            break;
        _lock.unlock();
        target->run();
        _lock.lock();
        _target = nullptr;
        _idle_since = ThreadPool::now();
        _idle.store(true, std::memory_order_release);
        _done.signal();
        Thread::release_current_context();
        _thread.set_name(_name);
        _thread.set_priority(Thread::priorityNormal);
        if (_retiring)
            break;
        _lock.unlock();
    }
    const bool awaited = _awaited;
    _lock.unlock();
    if (!awaited)
        delete this;
}

// --- ThreadPool ---

void* ThreadPool::operator new(size_t size) {
    return MemoryManager::default_allocator()->alloc(u32(size));
}

void ThreadPool::operator delete(void* block) {
    MemoryManager::default_allocator()->free(block);
}

void ThreadPool::set_clock(Clock clock) {
    s_clock.store(clock ? clock : &calendar_seconds);
}

i64 ThreadPool::now() {
    return s_clock.load()();
}

ThreadPool::ThreadPool(const char* name, i32 min_capacity, i32 max_capacity, i32 idle_time, i32 stack_size)
    : _min_capacity(min_capacity), _max_capacity(max_capacity), _idle_time(idle_time), _stack_size(stack_size) {
    if (name) {
        std::strncpy(_name, name, NameLength);
        _name[NameLength] = 0;
    }
    ASSERT(min_capacity >= 1 && max_capacity >= min_capacity && idle_time > 0);
    Lock lock(_lock);
    for (i32 i = 0; i < min_capacity; ++i)
        if (!create_worker())
            break;
}

ThreadPool::~ThreadPool() {
    Lock lock(_lock);
    // Every worker is told to end first, so that they wind down side by side.
    for (Worker*& worker : _workers)
        if (!retire(worker, true))
            worker = nullptr; // destroyed already, or it runs this destructor and ends by itself
    for (Worker* worker : _workers) {
        if (!worker)
            continue;
        worker->_thread.wait_for_exit();
        delete worker;
    }
    _workers.clear();
    reap(true);
}

ThreadPool::Worker* ThreadPool::create_worker() {
    Worker* worker = new Worker(++_created, _stack_size);
    if (!worker || _workers.push_back(worker) == Array<Worker*>::npos) {
        Log::error("ThreadPool", "pool %s: no memory for a worker\n", _name);
        delete worker;
        return nullptr;
    }
    worker->_thread.start(worker);
    if (!worker->_thread.is_running()) {
        // The thread never started (reported by the thread); there is nothing to wait for.
        _workers.erase(_workers.last());
        delete worker;
        return nullptr;
    }
    worker->_started.wait();
    return worker;
}

ThreadPool::Worker* ThreadPool::acquire() {
    Lock lock(_lock);
    if (++_acquisitions >= TrimInterval)
        trim();
    Worker* worker = nullptr;
    for (u32 i = 0; i < _workers.count() && !worker; ++i)
        if (_workers[i]->is_idle())
            worker = _workers[i];
    if (!worker) {
        if (i64(_workers.count()) >= i64(_max_capacity)) {
            Debug::check(false, "", "No threads available", __FILE__, __LINE__, false);
            return nullptr;
        }
        worker = create_worker();
        if (!worker)
            return nullptr;
    }
    Lock worker_lock(worker->_lock);
    ASSERT_TEXT(worker->is_idle(), "_idle");
    worker->_idle.store(false, std::memory_order_release);
    worker->_done.reset();
    return worker;
}

bool ThreadPool::run(Runnable* task) {
    if (!ASSERT(task))
        return false;
    Worker* worker = acquire();
    if (!worker) {
        Log::error("ThreadPool", "pool %s: all %d workers busy, task not run\n", _name, _max_capacity);
        return false;
    }
    Lock worker_lock(worker->_lock);
    ASSERT_TEXT(worker->_target == nullptr, "_target == 0");
    worker->_target = task;
    worker->_thread.set_priority(Thread::priorityNormal);
    worker->_wake.signal();
    return true;
}

void ThreadPool::trim() {
    Lock lock(_lock);
    _acquisitions = 0;
    reap(false);
    if (i64(_workers.count()) <= i64(_min_capacity))
        return;
    Array<Worker*> busy, recent, idle;
    const i64 now = ThreadPool::now();
    for (Worker* worker : _workers) {
        u32 placed = 0;
        if (!worker->is_idle()) {
            placed = busy.push_back(worker);
        } else {
            worker->_lock.lock();
            const bool is_recent = now - worker->_idle_since < i64(_idle_time);
            worker->_lock.unlock();
            placed = (is_recent ? recent : idle).push_back(worker);
        }
        if (placed == Array<Worker*>::npos)
            return; // no memory for the sorting: every worker stays
    }
    const u32 active = busy.count() + recent.count();
    const u32 keep = i64(_min_capacity) > i64(active) ? u32(_min_capacity) : active;
    u32 count = busy.count();
    // The list keeps its storage, so refilling it cannot fail.
    _workers.clear();
    for (u32 i = 0; i < recent.count() + idle.count(); ++i) {
        Worker* worker = i < recent.count() ? recent[i] : idle[i - recent.count()];
        if (count < keep) {
            _workers.push_back(worker);
            ++count;
        } else {
            if (!retire(worker, true))
                continue; // gone already
            if (_retired.push_back(worker) == Array<Worker*>::npos) {
                // No room to keep it until later: it ends at once, being idle.
                worker->_thread.wait_for_exit();
                delete worker;
            }
        }
    }
    for (Worker* worker : busy)
        _workers.push_back(worker);
}

bool ThreadPool::retire(Worker* worker, bool await) {
    worker->_lock.lock();
    // A task already handed over still runs; the worker ends after it.
    worker->_retiring = true;
    const bool running = worker->_thread.is_running();
    // A worker cannot wait for its own end; when this runs on it, it ends by itself.
    const bool awaited = running && await && Thread::current() != &worker->_thread;
    worker->_awaited = awaited;
    worker->_lock.unlock();
    if (running)
        worker->_wake.signal();
    else
        delete worker;
    return awaited;
}

void ThreadPool::reap(bool wait) {
    for (u32 i = _retired.count(); i-- > 0;) {
        Worker* worker = _retired[i];
        if (!wait && worker->_thread.is_running())
            continue;
        worker->_thread.wait_for_exit();
        delete worker;
        _retired.erase(&_retired[i]);
    }
}

u32 ThreadPool::worker_count() const {
    Lock lock(_lock);
    return _workers.count();
}

u32 ThreadPool::idle_worker_count() const {
    Lock lock(_lock);
    u32 idle = 0;
    for (const Worker* worker : _workers)
        idle += worker->is_idle() ? 1 : 0;
    return idle;
}

bool ThreadPool::worker_name(u32 index, char* buffer, u32 size) const {
    if (!buffer || size == 0)
        return false;
    Lock lock(_lock);
    const bool found = index < _workers.count();
    const char* name = found ? _workers[index]->name() : "";
    u32 length = u32(std::strlen(name));
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
    return found;
}

ThreadPool& ThreadPool::default_pool() {
    static ThreadPool* const pool = [] {
        // Its workers report errors until they have ended: the registry is made first, so that it
        // is torn down after the pool at exit.
        ErrorHandlerRegistry::instance();
        ThreadPool* created = new ThreadPool("default", 2, 16, 60, 0);
        std::atexit([] { delete &default_pool(); });
        return created;
    }();
    return *pool;
}
