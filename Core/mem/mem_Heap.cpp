// The engine heap: boundary-tag chunks with footers, exact-size small bins, segregated large bins,
// a top chunk per space, segments from the committed-memory source.
//
// Sections: layout and constants; failures; parameters and the space list; chunk helpers; bins;
// allocation; release; growth; reallocation and aligned allocation; consistency checks and
// statistics; spaces in caller buffers; entry points.
//
// Chunk layout (w = one word): [prev_foot][head][payload ...] where head = size | PINUSE | CINUSE.
// prev_foot holds the previous chunk's size while that chunk is free and its footer (owning space
// XOR the process magic) while it is in use. Free chunks keep their list links in the payload. The
// top chunk is always the last chunk of its segment, followed by the segment's fence: a fake chunk
// in use that holds the segment record. Adjacent free chunks are always coalesced, and the chunk in
// front of the top is always in use.
//
// Under the sanitizer build the heap's own code is not instrumented; instead everything but the
// payload of blocks in use is poisoned, so that the program's accesses past a block, into a freed
// block or into the heap's headers are reported.
#include "Core/mem/mem_Heap.h"

#include "Core/base/PlatformConstants.h"
#include "Core/mem/mem_CommittedMemory.h"
#include "Core/mem/mem_Sanitizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#if TV_ADDRESS_SANITIZER
#define TV_HEAP_CODE __attribute__((no_sanitize_address))
#else
#define TV_HEAP_CODE
#endif

namespace heap {

// ---- layout and constants ----------------------------------------------------------------------

namespace {

constexpr size_t Word = sizeof(size_t);
constexpr size_t Align = 2 * Word;
constexpr size_t AlignMask = Align - 1;
constexpr size_t Overhead = 2 * Word;
constexpr size_t MinChunk = 4 * Word;
constexpr size_t PInUse = 1;
constexpr size_t CInUse = 2;
constexpr size_t FlagBits = 7;
constexpr size_t MaxRequest = PlatformConstants::HeapMaxRequest;
constexpr size_t TrimThreshold = size_t(2) << 20;

// Small bins hold chunks of one exact size each, below SmallLimit.
constexpr size_t SmallLimit = 1024;
constexpr u32 SmallBins = u32(SmallLimit / Align);
// Large bins: LargeSub bins per power of two from SmallLimit on; the last bin takes everything
// above the last level.
constexpr u32 LargeShift = 10;
constexpr u32 LargeLevels = 30;
constexpr u32 LargeSubBits = 3;
constexpr u32 LargeSub = 1u << LargeSubBits;
constexpr u32 LargeBins = LargeLevels * LargeSub;
// A bin is searched this far for a fit before larger bins are asked; the whole bin is searched
// before the space grows.
constexpr u32 ProbeLimit = 8;

static_assert(SmallLimit == size_t(1) << LargeShift);
static_assert(SmallBins <= 64, "the small map is one 64-bit word");
static_assert(LargeLevels <= 32, "the level map is one 32-bit word");

struct Chunk {
    size_t prev_foot;
    size_t head;
    Chunk* fd; // free chunks only
    Chunk* bk;
};

struct Segment {
    char* base;
    size_t size;
    Segment* next;
};

constexpr size_t SegTail = (2 * Word + sizeof(Segment) + AlignMask) & ~AlignMask;
// What a growth step adds to the request: the new segment's fence and the smallest top behind the block.
constexpr size_t GrowthReserve = SegTail + MinChunk;

enum : u32 {
    spaceExtern = 1, // laid out in a caller buffer: never grows
    spaceLocked = 2, // the creator asked for a locked space (recorded only)
};

} // namespace

struct Space {
    size_t magic;
    u32 flags;
    u32 level_map;
    u64 small_map;
    u8 sub_map[LargeLevels];
    Chunk* top;
    size_t top_size;
    char* least_addr;
    size_t trim_check;
    size_t footprint;
    size_t max_footprint;
    Segment* segments;
    Space* next_space;
    Space* prev_space;
    char* ext_base;
    size_t ext_capacity;
    Chunk* small_bins[SmallBins];
    Chunk* large_bins[LargeBins];
};

namespace {

constexpr size_t request_to_chunk(size_t n) {
    return n + Overhead <= MinChunk ? MinChunk : (n + Overhead + AlignMask) & ~AlignMask;
}

constexpr size_t ControlChunk = request_to_chunk(sizeof(Space));

static_assert(Align == PlatformConstants::HeapAlignment);
static_assert(Overhead == PlatformConstants::HeapChunkOverhead);
static_assert(MinChunk == PlatformConstants::HeapMinChunk);
static_assert(SegTail == PlatformConstants::HeapSegmentTail, "PlatformConstants::HeapSegmentTail is stale");
static_assert(GrowthReserve == PlatformConstants::HeapGrowthReserve);
static_assert(ControlChunk == PlatformConstants::HeapSpaceControlChunk,
              "PlatformConstants::HeapSpaceControlChunk is stale");
static_assert(request_to_chunk(20) == PlatformConstants::heap_chunk_size(20));

// ---- failures -----------------------------------------------------------------------------------

[[noreturn]] TV_HEAP_CODE void fail(const char* what) {
    static const char prefix[] = "engine heap: ";
    ssize_t ignored = write(2, prefix, sizeof(prefix) - 1);
    ignored = write(2, what, std::strlen(what));
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::abort();
}

// ---- parameters and the space list --------------------------------------------------------------

struct Params {
    size_t magic;
    size_t page_size;
    size_t granularity;
    size_t trim_threshold;
};

constinit Params s_params{};
// The global space: zero until first use, valid before any constructor runs.
constinit Space s_global{};
// Spaces in caller buffers, so that a footer can be checked before it is followed.
constinit Space* s_spaces = nullptr;

constexpr bool is_power_of_two(size_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

TV_HEAP_CODE void init_params() {
    if (s_params.magic != 0)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t page_size = page > 0 ? size_t(page) : 4096;
    const size_t granularity = CommittedMemory::Granularity;
    if (!is_power_of_two(page_size) || !is_power_of_two(granularity))
        fail("page size or allocation granularity is not a power of two");
    size_t magic = size_t(std::time(nullptr)) ^ size_t(0x55555555u);
    magic |= 8;
    magic &= ~size_t(7);
    s_params.page_size = page_size;
    s_params.granularity = granularity;
    s_params.trim_threshold = TrimThreshold;
    s_params.magic = magic;
}

TV_HEAP_CODE inline Space* global() {
    if (s_global.magic == 0) [[unlikely]] {
        init_params();
        s_global.trim_check = s_params.trim_threshold;
        s_global.least_addr = reinterpret_cast<char*>(~uintptr_t(0));
        s_global.magic = s_params.magic;
    }
    return &s_global;
}

TV_HEAP_CODE bool is_live_space(const Space* m) {
    if (m == &s_global)
        return s_global.magic != 0;
    for (const Space* s = s_spaces; s; s = s->next_space)
        if (s == m)
            return m->magic == s_params.magic;
    return false;
}

TV_HEAP_CODE Space* checked_space(Space* m) {
    if (!m)
        return global();
    if (!is_live_space(m))
        fail("a space argument fails its magic check");
    return m;
}

// ---- chunk helpers ------------------------------------------------------------------------------

TV_HEAP_CODE inline size_t chunk_size(const Chunk* p) {
    return p->head & ~FlagBits;
}
TV_HEAP_CODE inline bool cinuse(const Chunk* p) {
    return (p->head & CInUse) != 0;
}
TV_HEAP_CODE inline bool pinuse(const Chunk* p) {
    return (p->head & PInUse) != 0;
}
TV_HEAP_CODE inline Chunk* chunk_at(void* p, size_t offset) {
    return reinterpret_cast<Chunk*>(static_cast<char*>(p) + offset);
}
TV_HEAP_CODE inline Chunk* chunk_before(void* p, size_t offset) {
    return reinterpret_cast<Chunk*>(static_cast<char*>(p) - offset);
}
TV_HEAP_CODE inline char* payload(Chunk* p) {
    return reinterpret_cast<char*>(p) + 2 * Word;
}
TV_HEAP_CODE inline Chunk* chunk_of(const void* block) {
    return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(block)) - 2 * Word);
}
TV_HEAP_CODE inline size_t footer_of(const Space* m) {
    return reinterpret_cast<size_t>(m) ^ s_params.magic;
}
TV_HEAP_CODE inline bool is_fence(const Chunk* p) {
    return (p->head & ~PInUse) == (SegTail | CInUse);
}
TV_HEAP_CODE inline Segment* fence_record(Chunk* fence) {
    return reinterpret_cast<Segment*>(payload(fence));
}

// The owner of a block in use, from its footer; ends the process when the block or the footer is bad.
TV_HEAP_CODE Space* owner_of(Chunk* p) {
    if (reinterpret_cast<uintptr_t>(p) & AlignMask)
        fail("invalid block address");
    if (!cinuse(p))
        fail("block not in use (released twice, or not a heap block)");
    const size_t size = chunk_size(p);
    if (size < MinChunk || (size & AlignMask) != 0)
        fail("corrupted block header");
    Chunk* next = chunk_at(p, size);
    if (!pinuse(next))
        fail("corrupted block header (the next chunk does not see it in use)");
    Space* m = reinterpret_cast<Space*>(next->prev_foot ^ s_params.magic);
    if (!is_live_space(m))
        fail("corrupted footer: the block names no live space");
    if (reinterpret_cast<char*>(p) < m->least_addr)
        fail("block outside its space");
    return m;
}

// ---- bins ---------------------------------------------------------------------------------------

TV_HEAP_CODE inline u32 small_index(size_t size) {
    return u32(size / Align);
}

TV_HEAP_CODE inline u32 large_index(size_t size) {
    const u32 log = u32(63 - __builtin_clzll(u64(size)));
    const u32 level = log - LargeShift;
    if (level >= LargeLevels)
        return LargeBins - 1;
    const u32 sub = u32(size >> (log - LargeSubBits)) & (LargeSub - 1);
    return level * LargeSub + sub;
}

TV_HEAP_CODE inline Chunk** bin_of(Space* m, size_t size) {
    return size < SmallLimit ? &m->small_bins[small_index(size)] : &m->large_bins[large_index(size)];
}

TV_HEAP_CODE inline void mark_bin(Space* m, size_t size) {
    if (size < SmallLimit) {
        m->small_map |= u64(1) << small_index(size);
    } else {
        const u32 i = large_index(size);
        m->sub_map[i / LargeSub] |= u8(1u << (i % LargeSub));
        m->level_map |= 1u << (i / LargeSub);
    }
}

TV_HEAP_CODE inline void clear_bin(Space* m, size_t size) {
    if (size < SmallLimit) {
        m->small_map &= ~(u64(1) << small_index(size));
    } else {
        const u32 i = large_index(size);
        const u32 level = i / LargeSub;
        m->sub_map[level] &= u8(~(1u << (i % LargeSub)));
        if (m->sub_map[level] == 0)
            m->level_map &= ~(1u << level);
    }
}

TV_HEAP_CODE inline void insert_chunk(Space* m, Chunk* p, size_t size) {
    Chunk** bin = bin_of(m, size);
    Chunk* first = *bin;
    p->fd = first;
    p->bk = nullptr;
    if (first)
        first->bk = p;
    else
        mark_bin(m, size);
    *bin = p;
}

TV_HEAP_CODE inline void unlink_chunk(Space* m, Chunk* p, size_t size) {
    Chunk* fd = p->fd;
    Chunk* bk = p->bk;
    if (fd && fd->bk != p)
        fail("corrupted free list");
    if (bk) {
        if (bk->fd != p)
            fail("corrupted free list");
        bk->fd = fd;
    } else {
        Chunk** bin = bin_of(m, size);
        if (*bin != p)
            fail("corrupted free list");
        *bin = fd;
        if (!fd)
            clear_bin(m, size);
    }
    if (fd)
        fd->bk = bk;
}

// A chunk of psize can serve nb exactly: nothing is left, or a remainder that is a chunk itself.
// Blocks are never handed out larger than the request's chunk, so usable sizes follow the rule.
TV_HEAP_CODE inline bool fits(size_t psize, size_t nb) {
    return psize == nb || psize >= nb + MinChunk;
}

// The first chunk that fits nb among the first ProbeLimit chunks of each non-empty large bin from
// index on; null when there is none.
TV_HEAP_CODE Chunk* first_fit_from(Space* m, u32 index, size_t nb) {
    while (index < LargeBins) {
        u32 level = index / LargeSub;
        const u32 subs = m->sub_map[level] & (~0u << (index % LargeSub));
        if (subs) {
            index = level * LargeSub + u32(__builtin_ctz(subs));
        } else {
            const u32 levels = level + 1 < 32 ? m->level_map & (~0u << (level + 1)) : 0;
            if (!levels)
                return nullptr;
            level = u32(__builtin_ctz(levels));
            index = level * LargeSub + u32(__builtin_ctz(m->sub_map[level]));
        }
        u32 probes = ProbeLimit;
        for (Chunk* q = m->large_bins[index]; q && probes > 0; q = q->fd, --probes)
            if (fits(chunk_size(q), nb))
                return q;
        ++index;
    }
    return nullptr;
}

// ---- allocation ---------------------------------------------------------------------------------

// Hands out the free chunk p (already unlinked, psize >= nb), splitting off a remainder that can be
// a chunk of its own.
TV_HEAP_CODE inline char* use_chunk(Space* m, Chunk* p, size_t psize, size_t nb) {
    const size_t rest = psize - nb;
    if (rest >= MinChunk) {
        p->head = nb | PInUse | CInUse;
        Chunk* r = chunk_at(p, nb);
        r->prev_foot = footer_of(m);
        r->head = rest | PInUse;
        chunk_at(r, rest)->prev_foot = rest;
        insert_chunk(m, r, rest);
    } else {
        p->head = psize | PInUse | CInUse;
        Chunk* next = chunk_at(p, psize);
        next->head |= PInUse;
        next->prev_foot = footer_of(m);
    }
    return payload(p);
}

TV_HEAP_CODE inline char* take_first(Space* m, Chunk* p, size_t nb) {
    const size_t size = chunk_size(p);
    unlink_chunk(m, p, size);
    return use_chunk(m, p, size, nb);
}

TV_HEAP_CODE inline char* use_top(Space* m, size_t nb) {
    Chunk* p = m->top;
    const size_t rest = m->top_size - nb;
    Chunk* t = chunk_at(p, nb);
    m->top = t;
    m->top_size = rest;
    t->head = rest | PInUse;
    t->prev_foot = footer_of(m);
    p->head = nb | PInUse | CInUse;
    return payload(p);
}

// A fit in the large bin of nb among its first `probes` chunks (the smallest of those that fit).
TV_HEAP_CODE Chunk* fit_in_bin(Space* m, size_t nb, u32 probes) {
    Chunk* best = nullptr;
    size_t best_size = ~size_t(0);
    for (Chunk* q = m->large_bins[large_index(nb)]; q && probes > 0; q = q->fd, --probes) {
        const size_t size = chunk_size(q);
        if (fits(size, nb) && size < best_size) {
            best = q;
            best_size = size;
            if (size == nb)
                break;
        }
    }
    return best;
}

// Allocation without growth: bins, then the top. Null when neither can serve nb.
TV_HEAP_CODE char* alloc_chunk(Space* m, size_t nb) {
    if (nb < SmallLimit) {
        const u32 i = small_index(nb);
        if ((m->small_map >> i) & 1)
            return take_first(m, m->small_bins[i], nb);
        // One step larger would leave a remainder too small to split off: two steps at least.
        const u64 larger = i + 2 < 64 ? m->small_map & (~u64(0) << (i + 2)) : 0;
        if (larger)
            return take_first(m, m->small_bins[__builtin_ctzll(larger)], nb);
        if (Chunk* q = first_fit_from(m, 0, nb))
            return take_first(m, q, nb);
    } else {
        const u32 index = large_index(nb);
        const u32 probes = index == LargeBins - 1 ? UINT_MAX : ProbeLimit;
        if (Chunk* q = fit_in_bin(m, nb, probes))
            return take_first(m, q, nb);
        if (Chunk* q = first_fit_from(m, index + 1, nb))
            return take_first(m, q, nb);
    }
    if (m->top && m->top_size >= nb + MinChunk)
        return use_top(m, nb);
    if (nb >= SmallLimit) {
        // Last look before growing: the rest of the request's own bin.
        if (Chunk* q = fit_in_bin(m, nb, UINT_MAX))
            return take_first(m, q, nb);
    }
    return nullptr;
}

// ---- release ------------------------------------------------------------------------------------

TV_HEAP_CODE void trim(Space* m);

// Frees the chunk p of m (marked in use), coalescing with free neighbours and the top.
TV_HEAP_CODE void release_chunk(Space* m, Chunk* p) {
    size_t size = chunk_size(p);
    Chunk* next = chunk_at(p, size);
    if (!pinuse(p)) {
        const size_t prev_size = p->prev_foot;
        Chunk* prev = chunk_before(p, prev_size);
        if ((prev_size & AlignMask) != 0 || prev_size < MinChunk || reinterpret_cast<char*>(prev) < m->least_addr ||
            chunk_size(prev) != prev_size || cinuse(prev))
            fail("corrupted chunk header (free neighbour)");
        unlink_chunk(m, prev, prev_size);
        p->head &= ~CInUse; // a second release of the block is then seen as one
        p = prev;
        size += prev_size;
    }
    if (next == m->top) {
        m->top = p;
        m->top_size += size;
        p->head = m->top_size | PInUse;
        if (m->top_size > m->trim_check)
            trim(m);
        return;
    }
    if (!cinuse(next)) {
        const size_t next_size = chunk_size(next);
        unlink_chunk(m, next, next_size);
        size += next_size;
        next = chunk_at(p, size);
    }
    p->head = size | PInUse;
    next->prev_foot = size;
    next->head &= ~PInUse;
    insert_chunk(m, p, size);
}

// The trim attempt: the source releases nothing, so trimming stops until the space grows again.
TV_HEAP_CODE void trim(Space* m) {
    if (!(m->flags & spaceExtern) && m->top_size > MinChunk + s_params.granularity) {
        CommittedMemory& source = CommittedMemory::global();
        const size_t extra = (m->top_size - MinChunk - 1) & ~(s_params.granularity - 1);
        if (extra > 0)
            source.grow(-intptr_t(extra));
    }
    m->trim_check = ~size_t(0);
}

// ---- growth -------------------------------------------------------------------------------------

TV_HEAP_CODE void write_fence(Chunk* fence, char* base, size_t size, Segment* next, bool prev_in_use) {
    fence->head = SegTail | CInUse | (prev_in_use ? PInUse : 0);
    Segment* record = fence_record(fence);
    record->base = base;
    record->size = size;
    record->next = next;
}

TV_HEAP_CODE inline Chunk* fence_of(const Segment* s) {
    return chunk_at(s->base, s->size - SegTail);
}

// Makes the region [base, base + size) a new segment whose memory becomes the top; the old top
// goes to the bins.
TV_HEAP_CODE void add_segment(Space* m, char* base, size_t size) {
    if (m->top) {
        Chunk* old = m->top;
        const size_t old_size = m->top_size;
        old->head = old_size | PInUse;
        Chunk* fence = chunk_at(old, old_size);
        fence->prev_foot = old_size;
        fence->head &= ~PInUse;
        insert_chunk(m, old, old_size);
    }
    Chunk* fence = chunk_at(base, size - SegTail);
    Chunk* top = reinterpret_cast<Chunk*>(base);
    m->top = top;
    m->top_size = size - SegTail;
    top->head = m->top_size | PInUse;
    fence->prev_foot = m->top_size;
    write_fence(fence, base, size, m->segments, false);
    m->segments = fence_record(fence);
}

// The region [base, base + size) lies directly after segment s: s grows over it and its fence
// moves to the new end.
TV_HEAP_CODE void append_to_segment(Space* m, Segment* s, Segment** link, char* base, size_t size) {
    Chunk* old_fence = fence_of(s);
    const Segment record = *s;
    const size_t new_size = record.size + size;
    Chunk* fence = chunk_at(record.base, new_size - SegTail);
    if (m->top && chunk_at(m->top, m->top_size) == old_fence) {
        m->top_size += size;
        m->top->head = m->top_size | PInUse;
        fence->prev_foot = m->top_size;
        write_fence(fence, record.base, new_size, record.next, false);
    } else {
        Chunk* p = old_fence;
        size_t p_size = size;
        if (!pinuse(old_fence)) {
            const size_t prev_size = old_fence->prev_foot;
            Chunk* prev = chunk_before(old_fence, prev_size);
            unlink_chunk(m, prev, prev_size);
            p = prev;
            p_size += prev_size;
        }
        p->head = p_size | PInUse;
        fence->prev_foot = p_size;
        write_fence(fence, record.base, new_size, record.next, false);
        insert_chunk(m, p, p_size);
    }
    (void)base;
    *link = fence_record(fence);
}

// The region [base, base + size) lies directly before segment s: s starts at base now and the
// region becomes a free chunk in front of its first chunk.
TV_HEAP_CODE void prepend_to_segment(Space* m, Segment* s, char* base, size_t size) {
    Chunk* first = reinterpret_cast<Chunk*>(s->base);
    Chunk* p = reinterpret_cast<Chunk*>(base);
    s->base = base;
    s->size += size;
    if (base < m->least_addr)
        m->least_addr = base;
    if (first == m->top) {
        m->top = p;
        m->top_size += size;
        p->head = m->top_size | PInUse;
        return;
    }
    size_t p_size = size;
    if (!cinuse(first)) {
        const size_t first_size = chunk_size(first);
        unlink_chunk(m, first, first_size);
        p_size += first_size;
        chunk_at(p, p_size)->prev_foot = p_size;
    } else {
        first->prev_foot = p_size;
        first->head &= ~PInUse;
    }
    p->head = p_size | PInUse;
    insert_chunk(m, p, p_size);
}

// Adds the region [base, base + size) to m: it extends a segment it borders (after or before), or
// becomes a segment of its own whose memory is the new top.
TV_HEAP_CODE void add_region(Space* m, char* base, size_t size) {
    TV_POISON(base, size);
    m->footprint += size;
    if (m->footprint > m->max_footprint)
        m->max_footprint = m->footprint;
    for (Segment** link = &m->segments; *link; link = &(*link)->next) {
        if ((*link)->base + (*link)->size == base) {
            append_to_segment(m, *link, link, base, size);
            return;
        }
    }
    for (Segment* s = m->segments; s; s = s->next) {
        if (base + size == s->base) {
            prepend_to_segment(m, s, base, size);
            return;
        }
    }
    add_segment(m, base, size);
    if (base < m->least_addr)
        m->least_addr = base;
}

// Grows the global space by at least nb plus the reserve of a segment and allocates nb.
TV_HEAP_CODE char* grow_and_alloc(Space* m, size_t nb) {
    if (m->flags & spaceExtern)
        return nullptr;
    const size_t g = s_params.granularity;
    const size_t ask = (nb + GrowthReserve + g - 1) & ~(g - 1);
    CommittedMemory& source = CommittedMemory::global();
    char* base = source.grow(intptr_t(ask));
    if (base == CommittedMemory::failure())
        return nullptr;
    char* end = source.grow(0);
    if (end == CommittedMemory::failure() || end <= base || size_t(end - base) <= nb + SegTail)
        return nullptr;
    add_region(m, base, size_t(end - base));
    m->trim_check = s_params.trim_threshold;
    return alloc_chunk(m, nb);
}

TV_HEAP_CODE char* alloc_or_grow(Space* m, size_t nb) {
    if (char* mem = alloc_chunk(m, nb))
        return mem;
    return grow_and_alloc(m, nb);
}

// ---- reallocation and aligned allocation --------------------------------------------------------

// Shrinks p to nb or grows it into the top; false when neither is possible (p unchanged).
TV_HEAP_CODE bool resize_in_place(Space* m, Chunk* p, size_t nb) {
    const size_t size = chunk_size(p);
    if (nb <= size) {
        const size_t rest = size - nb;
        if (rest >= MinChunk) {
            p->head = nb | (p->head & PInUse) | CInUse;
            Chunk* r = chunk_at(p, nb);
            r->prev_foot = footer_of(m);
            r->head = rest | PInUse | CInUse;
            release_chunk(m, r);
        }
        return true;
    }
    Chunk* next = chunk_at(p, size);
    if (next == m->top && size + m->top_size >= nb + MinChunk) {
        const size_t rest = size + m->top_size - nb;
        p->head = nb | (p->head & PInUse) | CInUse;
        Chunk* t = chunk_at(p, nb);
        t->prev_foot = footer_of(m);
        t->head = rest | PInUse;
        m->top = t;
        m->top_size = rest;
        return true;
    }
    return false;
}

TV_HEAP_CODE char* memalign_chunk(Space* m, size_t alignment, size_t nb) {
    size_t a = alignment < MinChunk ? MinChunk : alignment;
    if (!is_power_of_two(a))
        a = size_t(1) << (64 - __builtin_clzll(u64(a)));
    if (a > (size_t(1) << 31) || nb > MaxRequest)
        return nullptr;
    // Room for a leading chunk and for a trailing one, so both can be split off exactly.
    char* mem = alloc_or_grow(m, nb + a + MinChunk + Align);
    if (!mem)
        return nullptr;
    Chunk* p = chunk_of(mem);
    if (reinterpret_cast<uintptr_t>(mem) & (a - 1)) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mem) + a - 1) & ~uintptr_t(a - 1));
        Chunk* q = chunk_of(aligned);
        if (size_t(reinterpret_cast<char*>(q) - reinterpret_cast<char*>(p)) < MinChunk)
            q = chunk_at(q, a);
        const size_t lead = size_t(reinterpret_cast<char*>(q) - reinterpret_cast<char*>(p));
        const size_t q_size = chunk_size(p) - lead;
        q->head = q_size | PInUse | CInUse;
        q->prev_foot = footer_of(m);
        p->head = lead | (p->head & PInUse) | CInUse;
        release_chunk(m, p);
        p = q;
    }
    const size_t size = chunk_size(p);
    if (size >= nb + MinChunk) {
        p->head = nb | (p->head & PInUse) | CInUse;
        Chunk* r = chunk_at(p, nb);
        r->prev_foot = footer_of(m);
        r->head = (size - nb) | PInUse | CInUse;
        release_chunk(m, r);
    }
    return payload(p);
}

// ---- consistency checks and statistics ----------------------------------------------------------

TV_HEAP_CODE void check_allocated(Space* m, void* mem, size_t nb) {
    Chunk* p = chunk_of(mem);
    const size_t size = chunk_size(p);
    Chunk* next = chunk_at(p, size);
    if ((reinterpret_cast<uintptr_t>(mem) & AlignMask) != 0 || !cinuse(p) || size != nb ||
        reinterpret_cast<char*>(p) < m->least_addr || !pinuse(next) || next->prev_foot != footer_of(m))
        fail("consistency check failed: allocated block");
}

TV_HEAP_CODE void check_top(Space* m) {
    Chunk* t = m->top;
    if (!t || (reinterpret_cast<uintptr_t>(t) & AlignMask) != 0 || m->top_size < MinChunk ||
        chunk_size(t) != m->top_size || !pinuse(t) || cinuse(t) || !is_fence(chunk_at(t, m->top_size)))
        fail("consistency check failed: top chunk");
}

TV_HEAP_CODE void check_bin(Chunk* first, u32 index, bool small, size_t chunks_free, size_t& listed) {
    Chunk* prev = nullptr;
    for (Chunk* q = first; q; prev = q, q = q->fd) {
        const size_t size = chunk_size(q);
        const bool wrong_bin =
            small ? size >= SmallLimit || small_index(size) != index : size < SmallLimit || large_index(size) != index;
        if (++listed > chunks_free || cinuse(q) || q->bk != prev || wrong_bin)
            fail("consistency check failed: bin");
    }
}

// Walks every segment and every bin of m; fails on any inconsistency. Fills the counts of stats.
TV_HEAP_CODE void check_space(Space* m, Stats& out) {
    out = Stats{};
    if (!m->top)
        return;
    check_top(m);
    size_t chunks_free = 0, bytes_free = 0, bytes_all = 0, segment_bytes = 0;
    bool top_seen = false;
    for (Segment* s = m->segments; s; s = s->next) {
        Chunk* fence = fence_of(s);
        if (!is_fence(fence) || fence_record(fence) != s || (reinterpret_cast<uintptr_t>(s->base) & AlignMask))
            fail("consistency check failed: segment record");
        segment_bytes += s->size;
        bool prev_in_use = true;
        Chunk* q = reinterpret_cast<Chunk*>(s->base);
        while (q != fence) {
            const size_t size = chunk_size(q);
            if (reinterpret_cast<char*>(q) > reinterpret_cast<char*>(fence) || size < MinChunk ||
                (size & AlignMask) != 0 || size > size_t(reinterpret_cast<char*>(fence) - reinterpret_cast<char*>(q)) ||
                pinuse(q) != prev_in_use)
                fail("consistency check failed: chunk");
            Chunk* next = chunk_at(q, size);
            if (q == m->top) {
                if (next != fence || top_seen)
                    fail("consistency check failed: top placement");
                top_seen = true;
                prev_in_use = false;
            } else if (cinuse(q)) {
                if (next->prev_foot != footer_of(m))
                    fail("consistency check failed: footer");
                prev_in_use = true;
            } else {
                if (!prev_in_use || next->prev_foot != size || next == m->top)
                    fail("consistency check failed: free chunk");
                const bool marked =
                    size < SmallLimit
                        ? (m->small_map >> small_index(size)) & 1
                        : (m->sub_map[large_index(size) / LargeSub] >> (large_index(size) % LargeSub)) & 1;
                if (!marked)
                    fail("consistency check failed: free chunk outside the bins");
                ++chunks_free;
                bytes_free += size;
                prev_in_use = false;
            }
            bytes_all += size;
            q = next;
        }
        if (pinuse(fence) != prev_in_use)
            fail("consistency check failed: fence");
    }
    if (!top_seen)
        fail("consistency check failed: top outside the segments");
    // Every bin entry is a free chunk of the bin's sizes, and there are exactly as many as free chunks.
    size_t listed = 0;
    for (u32 i = 0; i < SmallBins; ++i) {
        if (((m->small_map >> i) & 1) != (m->small_bins[i] != nullptr))
            fail("consistency check failed: small map");
        check_bin(m->small_bins[i], i, true, chunks_free, listed);
    }
    for (u32 i = 0; i < LargeBins; ++i) {
        const bool marked = (m->sub_map[i / LargeSub] >> (i % LargeSub)) & 1;
        if (marked != (m->large_bins[i] != nullptr))
            fail("consistency check failed: large map");
        check_bin(m->large_bins[i], i, false, chunks_free, listed);
    }
    for (u32 level = 0; level < LargeLevels; ++level)
        if (((m->level_map >> level) & 1) != (m->sub_map[level] != 0))
            fail("consistency check failed: level map");
    if (listed != chunks_free)
        fail("consistency check failed: free chunks missing from the bins");
    out.arena = bytes_all;
    out.ordblks = chunks_free + 1;
    out.usmblks = m->max_footprint;
    out.fordblks = bytes_free + m->top_size;
    out.uordblks = m->footprint - out.fordblks;
    out.keepcost = m->top_size;
    (void)segment_bytes;
}

} // namespace

// ---- spaces in caller buffers -------------------------------------------------------------------

TV_HEAP_CODE Space* create_space(void* base, size_t capacity, bool locked) {
    init_params();
    if (!base || capacity <= PlatformConstants::HeapMinSpaceCapacity)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (capacity > ~uintptr_t(0) - start - s_params.page_size)
        return nullptr;
    char* lo = reinterpret_cast<char*>((start + AlignMask) & ~uintptr_t(AlignMask));
    char* hi = reinterpret_cast<char*>((start + capacity) & ~uintptr_t(AlignMask));
    const size_t size = size_t(hi - lo);
    Chunk* control = reinterpret_cast<Chunk*>(lo);
    Space* m = reinterpret_cast<Space*>(payload(control));
    std::memset(static_cast<void*>(m), 0, sizeof(Space));
    m->flags = u32(spaceExtern) | (locked ? u32(spaceLocked) : 0u);
    m->least_addr = lo;
    m->trim_check = ~size_t(0);
    m->footprint = size;
    m->max_footprint = size;
    m->ext_base = static_cast<char*>(base);
    m->ext_capacity = capacity;
    m->magic = s_params.magic;
    control->head = ControlChunk | PInUse | CInUse;
    Chunk* top = chunk_at(control, ControlChunk);
    Chunk* fence = chunk_at(lo, size - SegTail);
    top->prev_foot = footer_of(m);
    m->top = top;
    m->top_size = size_t(reinterpret_cast<char*>(fence) - reinterpret_cast<char*>(top));
    top->head = m->top_size | PInUse;
    fence->prev_foot = m->top_size;
    write_fence(fence, lo, size, nullptr, false);
    m->segments = fence_record(fence);
    check_top(m);
    m->next_space = s_spaces;
    m->prev_space = nullptr;
    if (s_spaces)
        s_spaces->prev_space = m;
    s_spaces = m;
    TV_POISON(base, capacity);
    return m;
}

TV_HEAP_CODE bool extend_space(Space* m, void* base, size_t size) {
    if (!m || m == &s_global || !is_live_space(m) || !base)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (size > ~uintptr_t(0) - start - s_params.page_size)
        return false;
    char* lo = reinterpret_cast<char*>((start + AlignMask) & ~uintptr_t(AlignMask));
    char* hi = reinterpret_cast<char*>((start + size) & ~uintptr_t(AlignMask));
    if (hi <= lo || size_t(hi - lo) < SegTail + MinChunk)
        return false;
    for (Segment* s = m->segments; s; s = s->next)
        if (lo < s->base + s->size && s->base < hi)
            return false; // overlaps memory the space has
    add_region(m, lo, size_t(hi - lo));
    return true;
}

TV_HEAP_CODE size_t destroy_space(Space* m) {
    if (!m || m == &s_global || !is_live_space(m))
        return 0;
    if (m->prev_space)
        m->prev_space->next_space = m->next_space;
    else
        s_spaces = m->next_space;
    if (m->next_space)
        m->next_space->prev_space = m->prev_space;
    m->magic = 0;
    // Everything the space had belongs to its callers again.
    for (Segment* s = m->segments; s;) {
        char* base = s->base;
        const size_t size = s->size;
        s = s->next;
        TV_UNPOISON(base, size);
    }
    TV_UNPOISON(m->ext_base, m->ext_capacity);
    return 0;
}

TV_HEAP_CODE Stats stats(Space* m) {
    m = checked_space(m);
    Stats out{};
    check_space(m, out);
    return out;
}

TV_HEAP_CODE size_t untouched_bytes(Space* m) {
    m = checked_space(m);
    const Segment* s = m->segments;
    if (!m->top || !s || s->next || s->base != m->least_addr)
        return 0;
    return m->top == chunk_at(m->least_addr, ControlChunk) ? m->top_size : 0;
}

// ---- entry points -------------------------------------------------------------------------------

TV_HEAP_CODE Space* global_space() {
    return global();
}

TV_HEAP_CODE void* alloc(Space* m, size_t bytes) {
    if (bytes >= MaxRequest)
        return nullptr;
    m = checked_space(m);
    const size_t nb = request_to_chunk(bytes);
    char* mem = alloc_or_grow(m, nb);
    if (mem) {
        check_allocated(m, mem, nb);
        TV_UNPOISON(mem, chunk_size(chunk_of(mem)) - Overhead);
    }
    return mem;
}

TV_HEAP_CODE void* memalign(Space* m, size_t alignment, size_t bytes) {
    if (alignment <= Align)
        return alloc(m, bytes);
    if (bytes >= MaxRequest)
        return nullptr;
    m = checked_space(m);
    const size_t nb = request_to_chunk(bytes);
    char* mem = memalign_chunk(m, alignment, nb);
    if (mem) {
        check_allocated(m, mem, nb);
        TV_UNPOISON(mem, chunk_size(chunk_of(mem)) - Overhead);
    }
    return mem;
}

TV_HEAP_CODE void free(void* block) {
    if (!block)
        return;
    Chunk* p = chunk_of(block);
    Space* m = owner_of(p);
    TV_POISON(block, chunk_size(p) - Overhead);
    release_chunk(m, p);
}

namespace {

// Resizes the block of m in place, adjusting what the sanitizer may touch; false when it cannot.
TV_HEAP_CODE bool block_in_place(Space* m, void* block, size_t bytes) {
    Chunk* p = chunk_of(block);
    const size_t old_usable = chunk_size(p) - Overhead;
    if (!resize_in_place(m, p, request_to_chunk(bytes)))
        return false;
    const size_t new_usable = chunk_size(p) - Overhead;
    if (new_usable < old_usable)
        TV_POISON(static_cast<char*>(block) + new_usable, old_usable - new_usable);
    else
        TV_UNPOISON(block, new_usable);
    return true;
}

} // namespace

TV_HEAP_CODE void* realloc_in_place(void* block, size_t bytes) {
    if (!block || bytes >= MaxRequest)
        return nullptr;
    Space* m = owner_of(chunk_of(block));
    return block_in_place(m, block, bytes) ? block : nullptr;
}

TV_HEAP_CODE void* realloc(Space* space, void* block, size_t bytes) {
    if (!block)
        return alloc(space, bytes);
    if (bytes >= MaxRequest)
        return nullptr;
    Chunk* p = chunk_of(block);
    Space* m = owner_of(p);
    if (block_in_place(m, block, bytes))
        return block;
    const size_t old_usable = chunk_size(p) - Overhead;
    const size_t nb = request_to_chunk(bytes);
    char* mem = alloc_or_grow(m, nb);
    if (!mem)
        return nullptr;
    check_allocated(m, mem, nb);
    TV_UNPOISON(mem, chunk_size(chunk_of(mem)) - Overhead);
    std::memcpy(mem, block, old_usable < bytes ? old_usable : bytes);
    TV_POISON(block, old_usable);
    release_chunk(m, p);
    return mem;
}

TV_HEAP_CODE size_t usable_size(const void* block) {
    if (!block)
        return 0;
    const size_t head = static_cast<const size_t*>(block)[-1];
    if (!(head & CInUse))
        return 0;
    return (head & ~FlagBits) - Overhead;
}

} // namespace heap
