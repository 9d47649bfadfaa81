// Fixtures for the container tests: an element type that counts what happens to it, and an
// allocator that grants exactly what is asked, records every request and fails on demand.
#pragma once

#include "Core/mem/Allocator.h"

#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace test {

// Counts constructions, copies, moves and destructions of all its instances.
struct Counted {
    struct Stats {
        int constructed = 0; // every constructor, copy and move included
        int copied = 0;
        int moved = 0;
        int destroyed = 0;
        int live() const { return constructed - destroyed; }
    };
    static Stats& stats() {
        static Stats s;
        return s;
    }

    int value = -1;

    Counted() { ++stats().constructed; }
    Counted(int v) : value(v) { ++stats().constructed; }
    Counted(const Counted& o) : value(o.value) {
        ++stats().constructed;
        ++stats().copied;
    }
    Counted(Counted&& o) noexcept : value(o.value) {
        o.value = -2;
        ++stats().constructed;
        ++stats().moved;
    }
    Counted& operator=(const Counted& o) {
        value = o.value;
        ++stats().copied;
        return *this;
    }
    Counted& operator=(Counted&& o) noexcept {
        value = o.value;
        o.value = -2;
        ++stats().moved;
        return *this;
    }
    ~Counted() { ++stats().destroyed; }
};

// Resets the counters of Counted for one test.
struct CountedScope {
    CountedScope() { Counted::stats() = {}; }
};

// Grants exactly the bytes asked for (out size = request), records "op:size" for every call and
// fails allocations and reallocations while fail (or fail_alloc, fail_realloc) is set.
class ExactAllocator : public Allocator {
public:
    ExactAllocator() : Allocator("ExactTest") {}
    ~ExactAllocator() override = default;

    std::vector<std::string> calls;
    bool fail = false;
    bool fail_alloc = false;
    bool fail_realloc = false;
    int live = 0;

    void reset() override {}
    u32 block_size(const void* block) const override {
        return block ? u32(malloc_usable_size(const_cast<void*>(block))) : 0;
    }

protected:
    void* do_alloc(u32 size, u32* out_size) override {
        calls.push_back("alloc:" + std::to_string(size));
        if (fail || fail_alloc)
            return nullptr;
        ++live;
        if (out_size)
            *out_size = size;
        return std::malloc(size ? size : 1);
    }
    void* do_alloc_aligned(u32 size, u32, u32* out_size) override { return do_alloc(size, out_size); }
    void do_shrink(void*, u32 size, u32* out_size) override {
        if (out_size)
            *out_size = size;
    }
    void* do_expand(void*, u32, u32*) override { return nullptr; }
    void* do_resize(void*, u32, u32*) override { return nullptr; }
    void* do_realloc(void* block, u32 size, u32* out_size) override {
        calls.push_back("realloc:" + std::to_string(size));
        if (fail || fail_realloc)
            return nullptr;
        if (!block)
            ++live;
        void* result = std::realloc(block, size ? size : 1);
        if (out_size)
            *out_size = size;
        return result;
    }
    void do_free(void* block) override {
        if (!block)
            return;
        calls.push_back("free");
        --live;
        std::free(block);
    }
};

} // namespace test
