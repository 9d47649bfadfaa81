#include "Core/mt/mt_Thread.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Sanitizer.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The system side of a started thread, shared by its Thread object and the thread itself; the
// last of the two to let go frees it. It outlives a Thread that its own runnable deletes.
struct ThreadHandle {
    std::atomic<i32> refs{2};
    std::atomic<bool> running{true};
    std::atomic<u32> tid{0}; // published by the thread as its first act
    pthread_t thread{};
    bool joined = false; // owner side only
    Thread* owner = nullptr;
    Runnable* runnable = nullptr;

    static ThreadHandle* create() {
        void* block = MemoryManager::default_allocator()->alloc(sizeof(ThreadHandle));
        return block ? new (block) ThreadHandle : nullptr;
    }
    void release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~ThreadHandle();
        MemoryManager::default_allocator()->free(this);
    }
};

namespace {

// The processors the process started with. A new thread inherits the mask of the thread that creates
// it, and the engine pins the main thread to one processor once it starts, so every thread is given
// this mask back (narrowed by its own affinity mask, when it has one).
struct ProcessMask {
    cpu_set_t set;
    bool known;
    ProcessMask() {
        CPU_ZERO(&set);
        known = sched_getaffinity(0, sizeof(set), &set) == 0;
    }
};

const ProcessMask& process_mask() {
    static const ProcessMask mask;
    return mask;
}

// Read before main runs, while no thread has been pinned yet.
[[maybe_unused]] const ProcessMask& s_startup_mask = process_mask();

// The mask pin_current gave the calling thread: while the thread keeps it, the threads it creates do not
// inherit it.
struct Pin {
    cpu_set_t set;
    bool active = false;
};
thread_local Pin t_pin;

thread_local Thread* t_current = nullptr;
thread_local u32 t_current_id = 0;

// Nice values for the priorities: each step is five nice levels.
int nice_of(i32 priority) {
    const long nice = -5L * priority;
    return nice < -20 ? -20 : nice > 19 ? 19 : int(nice);
}

void copy_name(char* name, const char* text) {
    std::strncpy(name, text, Thread::NameLength);
    name[Thread::NameLength] = 0;
}

} // namespace

// Every thread of the process is created here, the libraries' too: a thread created by a thread pinned with
// Thread::pin_current starts on the process's start-up processors instead of inheriting the pin. The
// creating thread widens its own mask for the moment of the creation and takes its pin back after it.
// Not in clang's sanitizer builds: their runtime is linked into the program and intercepts pthread_create
// there, so the next definition would be the C library's and the sanitizer would never see the thread.
#if !(defined(__clang__) && (TV_ADDRESS_SANITIZER || TV_THREAD_SANITIZER))
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!create)
        return EAGAIN;
    if (!t_pin.active || !process_mask().known)
        return create(thread, attr, start, argument);
    cpu_set_t now;
    CPU_ZERO(&now);
    if (pthread_getaffinity_np(pthread_self(), sizeof(now), &now) != 0 || !CPU_EQUAL(&now, &t_pin.set)) {
        t_pin.active = false; // the mask was changed by other means since: it is inherited as usual
        return create(thread, attr, start, argument);
    }
    const cpu_set_t& process = process_mask().set;
    const bool widened = pthread_setaffinity_np(pthread_self(), sizeof(process), &process) == 0;
    const int rc = create(thread, attr, start, argument);
    if (widened)
        pthread_setaffinity_np(pthread_self(), sizeof(t_pin.set), &t_pin.set);
    return rc;
}
#endif

// --- ThreadContext ---

void* ThreadContext::operator new(size_t size) {
    return MemoryManager::default_allocator()->alloc(u32(size));
}

void ThreadContext::operator delete(void* block) {
    MemoryManager::default_allocator()->free(block);
}

ThreadContext::~ThreadContext() {
    for (auto& entry : _objects)
        if (entry.key != 0)
            delete entry.value;
}

bool ThreadContext::set(u32 key, ThreadContextObject* object) {
    if (key == 0 || !object)
        return false;
    if (auto* entry = _objects.find(key)) {
        if (entry->value != object)
            delete entry->value;
        entry->value = object;
        return true;
    }
    return _objects.insert(key, object) != HashTab<ThreadContextObject*>::npos;
}

ThreadContextObject* ThreadContext::get(u32 key) const {
    const auto* entry = key != 0 ? _objects.find(key) : nullptr;
    return entry ? entry->value : nullptr;
}

// --- Thread ---

u32 Thread::next_id() {
    static Mutex lock;
    static u32 counter = 0;
    lock.lock();
    const u32 id = ++counter;
    lock.unlock();
    return id;
}

Thread::Thread() : _id(next_id()) {
    char* str = _name;
    if (ASSERT(str))
        StringUtil::format(str, NameLength + 1, "#%04d", int(_id));
}

Thread::Thread(const char* name) : _id(next_id()) {
    if (name)
        copy_name(_name, name);
}

Thread::~Thread() {
    release_context();
    let_go_of_handle();
}

void Thread::let_go_of_handle() {
    if (!_handle)
        return;
    if (_handle->running.load(std::memory_order_acquire))
        pthread_detach(_handle->thread);
    else if (!_handle->joined)
        pthread_join(_handle->thread, nullptr); // it has finished its work; this only reaps it
    _handle->release();
    _handle = nullptr;
}

void* Thread::entry(void* argument) {
    ThreadHandle* handle = static_cast<ThreadHandle*>(argument);
    t_current = handle->owner;
    handle->tid.store(current_id(), std::memory_order_release);
    handle->tid.notify_all();
    handle->runnable->run();
    // The runnable may have deleted the Thread: only the handle is touched from here on.
    t_current = nullptr;
    handle->running.store(false, std::memory_order_release);
    handle->release();
    return nullptr;
}

void Thread::start(Runnable* runnable) {
    if (is_running()) {
        error(SystemError, "thread already running");
        return;
    }
    let_go_of_handle();
    _runnable = runnable;
    if (!ASSERT(runnable))
        return;
    ThreadHandle* handle = ThreadHandle::create();
    pthread_attr_t attr;
    bool created = handle && pthread_attr_init(&attr) == 0;
    if (created) {
        handle->owner = this;
        handle->runnable = runnable;
        if (_stack_size != 0) {
            const size_t size = _stack_size < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : size_t(_stack_size);
            pthread_attr_setstacksize(&attr, size);
        }
        if (process_mask().known)
            pthread_attr_setaffinity_np(&attr, sizeof(process_mask().set), &process_mask().set);
        created = pthread_create(&handle->thread, &attr, &Thread::entry, handle) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!created) {
        if (handle) {
            handle->~ThreadHandle();
            MemoryManager::default_allocator()->free(handle);
        }
        error(SystemError, "cannot create thread");
        return;
    }
    _handle = handle;
    if (priority() != 0 && !apply_priority(0))
        return;
    if (_affinity_mask != 0)
        apply_affinity();
}

bool Thread::is_running() const {
    return _handle && _handle->running.load(std::memory_order_acquire);
}

bool Thread::wait_for_exit() {
    if (!_handle || _handle->joined)
        return true;
    if (pthread_equal(_handle->thread, pthread_self()))
        return false;
    if (pthread_join(_handle->thread, nullptr) != 0)
        return false;
    _handle->joined = true;
    return true;
}

void Thread::set_priority(i32 priority) {
    const i32 previous = _priority.exchange(priority, std::memory_order_relaxed);
    if (previous == priority || !is_running())
        return;
    apply_priority(previous);
}

bool Thread::apply_priority(i32 previous) {
    const i32 priority = this->priority();
    // The thread publishes its id as its first act.
    _handle->tid.wait(0, std::memory_order_acquire);
    const u32 tid = _handle->tid.load(std::memory_order_acquire);
    if (setpriority(PRIO_PROCESS, id_t(tid), nice_of(priority)) == 0)
        return true;
    if (errno == EPERM || errno == EACCES) {
        char name[NameLength + 1];
        get_name(name, sizeof(name));
        Log::note("Thread", "no right to raise the priority of thread %s to %d; it stays at %d\n", name, priority,
                  previous);
        _priority.store(previous, std::memory_order_relaxed);
        return true;
    }
    if (errno == ESRCH)
        return true; // the thread has just ended: nothing left to apply to
    error(SystemError, "cannot set thread priority");
    return false;
}

bool Thread::apply_affinity() {
    const cpu_set_t& process = process_mask().set;
    if (!process_mask().known) {
        errno = ENOSYS;
        Log::error("Thread", "GetProcessAffinityMask failed : %s\n", StringUtil::system_error_text());
        error(SystemError, "cannot set thread affinity");
        return false;
    }
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (int cpu = 0; cpu < 32; ++cpu)
        if ((_affinity_mask >> cpu) & 1u && CPU_ISSET(cpu, &process))
            CPU_SET(cpu, &wanted);
    const int rc = pthread_setaffinity_np(_handle->thread, sizeof(wanted), &wanted);
    if (rc != 0) {
        errno = rc;
        Log::error("Thread", "SetThreadAffinityMask failed : %s\n", StringUtil::system_error_text());
        error(SystemError, "cannot set thread affinity");
        return false;
    }
    return true;
}

void Thread::set_name(const char* text) {
    if (!text)
        return;
    _lock.lock();
    copy_name(_name, text);
    _lock.unlock();
}

u32 Thread::get_name(char* buffer, u32 size) const {
    if (!buffer || size == 0)
        return 0;
    _lock.lock();
    u32 length = u32(std::strlen(_name));
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, _name, length);
    buffer[length] = 0;
    _lock.unlock();
    return length;
}

ThreadContext* Thread::context() {
    if (!_context)
        _context = new ThreadContext;
    return _context;
}

void Thread::release_context() {
    delete _context;
    _context = nullptr;
}

Thread* Thread::current() {
    return t_current;
}

void Thread::release_current_context() {
    if (Thread* thread = current())
        thread->release_context();
}

void Thread::sleep(u32 ms) {
    timespec span{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

u32 Thread::current_id() {
    if (t_current_id == 0)
        t_current_id = u32(syscall(SYS_gettid));
    return t_current_id;
}

u32 Thread::pin_current(u32 mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu)
        if ((mask >> cpu) & 1u)
            CPU_SET(cpu, &set);
    const int rc = pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    if (rc != 0)
        return u32(rc);
    t_pin.set = set;
    t_pin.active = true;
    return 0;
}

void Thread::register_types() {
    if (!Enum::is_registered("Thread.Priority")) {
        Enum::register_type("Thread.Priority");
        Enum::register_item("Thread.Priority", u32(priorityLowest), "lowest");
        Enum::register_item("Thread.Priority", u32(priorityLow), "low");
        Enum::register_item("Thread.Priority", u32(priorityNormal), "normal");
        Enum::register_item("Thread.Priority", u32(priorityHigh), "high");
        Enum::register_item("Thread.Priority", u32(priorityHighest), "highest");
    }
    current_id();
}
