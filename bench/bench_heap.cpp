// The engine heap against glibc malloc and mimalloc on one workload: random allocations,
// reallocations and releases of 16 B to 64 KiB, the same seeded sequence for each, run by 1, 2 and 4
// threads at once (each thread its own slots), the process pinned to one core. Every iteration replays
// the sequence from empty slots and frees what is left at its end, so each allocator reuses the memory
// it kept from the iteration before.
//
// The engine's rows: "EngineAllocator" is the path every allocation of the program takes, a named
// HeapAllocator with its lock, statistics and size classes (the allocator "TmpMem" that operator new
// and MemoryManager::alloc use); "EngineHeap" is the heap alone inside the same lock, for the
// breakdown. mimalloc is linked into this program and so also serves its malloc; glibc's own
// functions are looked up in libc itself.
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"

#include "BenchMain.h"
#include <mimalloc.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <type_traits>
#include <vector>

namespace {

constexpr u32 Slots = 4096;
constexpr u32 Operations = 200000;
constexpr u32 Seed = 20261216;

enum OpKind : u8 { opAlloc, opRealloc, opFree };

struct Op {
    u32 slot;
    u32 size;
    OpKind kind;
};

// Sizes spread evenly over their logarithm from 16 B to 64 KiB.
u32 random_size(std::mt19937& rng) {
    const u32 bits = std::uniform_int_distribution<u32>(4, 15)(rng);
    return std::uniform_int_distribution<u32>(1u << bits, 2u << bits)(rng);
}

const std::vector<Op>& workload() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(Seed);
        std::vector<bool> used(Slots, false);
        std::vector<Op> list;
        list.reserve(Operations);
        for (u32 i = 0; i < Operations; ++i) {
            const u32 slot = std::uniform_int_distribution<u32>(0, Slots - 1)(rng);
            if (!used[slot]) {
                list.push_back({slot, random_size(rng), opAlloc});
                used[slot] = true;
            } else if (rng() & 1) {
                list.push_back({slot, 0, opFree});
                used[slot] = false;
            } else {
                list.push_back({slot, random_size(rng), opRealloc});
            }
        }
        return list;
    }();
    return ops;
}

struct Glibc {
    using Malloc = void* (*)(size_t);
    using Realloc = void* (*)(void*, size_t);
    using Free = void (*)(void*);
    Malloc malloc_fn = nullptr;
    Realloc realloc_fn = nullptr;
    Free free_fn = nullptr;

    Glibc() {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!libc)
            return;
        malloc_fn = reinterpret_cast<Malloc>(dlsym(libc, "malloc"));
        realloc_fn = reinterpret_cast<Realloc>(dlsym(libc, "realloc"));
        free_fn = reinterpret_cast<Free>(dlsym(libc, "free"));
    }
    static Glibc& get() {
        static Glibc glibc;
        return glibc;
    }
    void* alloc(u32 n) { return malloc_fn(n); }
    void* realloc(void* p, u32 n) { return realloc_fn(p, n); }
    void free(void* p) { free_fn(p); }
};

struct Mimalloc {
    void* alloc(u32 n) { return mi_malloc(n); }
    void* realloc(void* p, u32 n) { return mi_realloc(p, n); }
    void free(void* p) { mi_free(p); }
};

// The heap's entry points, each call inside the memory lock as the allocators make it.
struct EngineHeap {
    void* alloc(u32 n) {
        MemoryLock lock;
        return MemoryManager::heap_alloc(n);
    }
    void* realloc(void* p, u32 n) {
        MemoryLock lock;
        return MemoryManager::heap_realloc(p, n);
    }
    void free(void* p) {
        MemoryLock lock;
        MemoryManager::heap_free(p);
    }
};

// The whole path the program takes: the default HeapAllocator's wrappers with their statistics.
struct EngineAllocator {
    Allocator* allocator = MemoryManager::default_allocator();
    void* alloc(u32 n) { return allocator->alloc(n); }
    void* realloc(void* p, u32 n) { return allocator->realloc(p, n); }
    void free(void* p) { allocator->free(p); }
};

template <class A> void replay(benchmark::State& state) {
    A a;
    const std::vector<Op>& ops = workload();
    char** slots = static_cast<char**>(std::calloc(Slots, sizeof(char*)));
    if constexpr (std::is_base_of_v<Glibc, A>) {
        if (!Glibc::get().malloc_fn) {
            state.SkipWithError("glibc malloc not found");
            return;
        }
    }
    for (auto _ : state) {
        for (const Op& op : ops) {
            char*& p = slots[op.slot];
            switch (op.kind) {
            case opAlloc:
                p = static_cast<char*>(a.alloc(op.size));
                p[0] = 1;
                p[op.size - 1] = 2;
                break;
            case opRealloc:
                p = static_cast<char*>(a.realloc(p, op.size));
                p[op.size - 1] = 3;
                break;
            case opFree:
                a.free(p);
                p = nullptr;
                break;
            }
        }
        for (u32 i = 0; i < Slots; ++i) {
            if (slots[i])
                a.free(slots[i]);
            slots[i] = nullptr;
        }
        benchmark::ClobberMemory();
    }
    std::free(slots);
    state.SetItemsProcessed(state.iterations() * i64(ops.size()));
    if (state.thread_index() == 0)
        state.SetLabel("memory reused across iterations");
}

struct GlibcRef : Glibc {
    GlibcRef() : Glibc(get()) {}
};

void BM_GlibcMalloc(benchmark::State& state) {
    replay<GlibcRef>(state);
}
void BM_Mimalloc(benchmark::State& state) {
    replay<Mimalloc>(state);
}
void BM_EngineHeap(benchmark::State& state) {
    replay<EngineHeap>(state);
}
void BM_EngineAllocator(benchmark::State& state) {
    replay<EngineAllocator>(state);
}

// Real time: the threads share one core, so the wall time of the whole run is what counts.
#define HEAP_THREADS Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(2)->Threads(4)
BENCHMARK(BM_GlibcMalloc)->HEAP_THREADS;
BENCHMARK(BM_Mimalloc)->HEAP_THREADS;
BENCHMARK(BM_EngineHeap)->HEAP_THREADS;
BENCHMARK(BM_EngineAllocator)->HEAP_THREADS;


} // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
