// The system's processors for Core: sched_getaffinity and sched_getcpu stand in for the process
// affinity masks and the processor's APIC id. The main thread's pin is its own: the threads made after it keep
// the processors the process started with, as Thread::pin_current gives them.
#include "Core/app/Core.h"
#include "Core/mt/mt_Thread.h"

#include <cerrno>
#include <sched.h>
#include <unistd.h>

namespace {

u32 to_mask(const cpu_set_t& set) {
    u32 mask = 0;
    for (u32 cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= 1u << cpu;
    return mask;
}

cpu_set_t to_set(u32 mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (u32 cpu = 0; cpu < 32; ++cpu)
        if ((mask >> cpu) & 1u)
            CPU_SET(cpu, &set);
    return set;
}

class SystemAffinity : public AffinitySource {
public:
    u32 processor_count() override {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? u32(n) : 1;
    }
    bool process_masks(u32& process, u32& system) override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0) {
            _error = u32(errno);
            return false;
        }
        process = to_mask(set);
        const u32 n = processor_count();
        system = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
        return true;
    }
    bool set_process_mask(u32 mask) override {
        const cpu_set_t set = to_set(mask);
        if (sched_setaffinity(0, sizeof(set), &set) != 0) {
            _error = u32(errno);
            return false;
        }
        return true;
    }
    u32 current_processor() override {
        const int cpu = sched_getcpu();
        return cpu >= 0 ? u32(cpu) : 0;
    }
    bool set_thread_mask(u32 mask) override {
        const u32 rc = Thread::pin_current(mask);
        if (rc != 0) {
            _error = rc;
            return false;
        }
        return true;
    }
    u32 last_error() override { return _error; }

private:
    u32 _error = 0;
};

} // namespace

AffinitySource* AffinitySource::system() {
    static SystemAffinity source;
    return &source;
}
