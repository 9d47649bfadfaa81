// The engine's one in-place sort and its one ordered search, shared by every module.
//
// containers::sort orders a[lo..hi] (inclusive) by "before", a strict ordering (before(x, x) is false). It is a
// quicksort with this partition, which fixes where equal keys end (the sort is not stable):
//   the pivot is a copy of a[(lo + hi) / 2]; i starts at lo and j at hi; while i <= j, i walks up past the
//   elements that order before the pivot, j walks down past the elements the pivot orders before, and if
//   then i <= j the two are swapped (not when i == j) and i steps up and j down.
// This leaves the disjoint parts [lo, j] and [i, hi], each partitioned the same way until it holds one
// element. The smaller part is sorted by recursion and the larger one by the loop, so the recursion stays
// within log2 of the count whatever the input; the parts are disjoint, so the order of sorting them does not
// change the result. A range of one element or none (hi <= lo) is left as it is.
//
// containers::lower_bound returns the first index of items[0, count) for which before(item) is false, count when
// there is none; before must hold for a prefix of the items and fail for the rest (the items are ordered by
// the key that before compares). With before(e) = "e.key < key" that is the first element whose key is not
// below key; with "e.key <= key" the first one past every element of that key.
#pragma once

#include "Core/base/Types.h"

namespace containers {

// A probe watches the sort for tests: step(depth, count) is called before each partition, with the
// recursion depth (0 at the outermost call) and the count of the range being partitioned.
struct NoSortProbe {
    void step(u32, i64) {}
};

template <class T, class Before, class Probe = NoSortProbe>
void sort(T* a, i64 lo, i64 hi, Before before, Probe& probe, u32 depth = 0) {
    while (lo < hi) {
        probe.step(depth, hi - lo + 1);
        const T pivot = a[lo + (hi - lo) / 2];
        i64 i = lo, j = hi;
        while (i <= j) {
            // The pivot's value stops both walks before they can leave [lo, hi]; the bounds keep them inside
            // for an ordering that is not strict.
            while (i <= hi && before(a[i], pivot))
                ++i;
            while (j >= lo && before(pivot, a[j]))
                --j;
            if (i <= j) {
                if (i != j) {
                    T t = static_cast<T&&>(a[i]);
                    a[i] = static_cast<T&&>(a[j]);
                    a[j] = static_cast<T&&>(t);
                }
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            sort(a, lo, j, before, probe, depth + 1);
            lo = i;
        } else {
            sort(a, i, hi, before, probe, depth + 1);
            hi = j;
        }
    }
}

template <class T, class Before> void sort(T* a, i64 lo, i64 hi, Before before) {
    NoSortProbe probe;
    sort(a, lo, hi, before, probe);
}

// The whole array a[0, count).
template <class T, class Before> void sort(T* a, u32 count, Before before) {
    if (count > 1)
        sort(a, i64(0), i64(count) - 1, before);
}

template <class T, class Before> u32 lower_bound(const T* items, u32 count, Before before) {
    // Branch-free halving: the answer stays within [base, base + count].
    if (count == 0)
        return 0;
    const T* base = items;
    while (count > 1) {
        const u32 half = count / 2;
        base = before(base[half]) ? base + half : base;
        count -= half;
    }
    return u32(base - items) + (before(*base) ? 1u : 0u);
}

} // namespace containers
