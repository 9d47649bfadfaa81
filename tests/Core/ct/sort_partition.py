#!/usr/bin/python3
"""The element orders of the engine's quicksort, from the partition its header documents.

The pivot is a copy of the element at the middle index (lo + hi) // 2; i starts at lo and j at hi; while
i <= j, i walks up past the elements that order before the pivot, j walks down past the elements the pivot
orders before, and when then i <= j the two are swapped and i steps up, j down. Both parts, [lo, j] and
[i, hi], are then sorted the same way: here the left one first, each by plain recursion, since the parts are
disjoint and the order of sorting them does not matter.

Each element is (key, payload), the payload being the element's index in the run, so the order of equal keys
shows. One line per run and ordering: name;direction;keys;payloads after the sort (comma-separated).
"""


def quicksort(a, lo, hi, before):
    if lo >= hi:
        return
    pivot = a[(lo + hi) // 2]
    i, j = lo, hi
    while i <= j:
        while before(a[i], pivot):
            i += 1
        while before(pivot, a[j]):
            j -= 1
        if i <= j:
            a[i], a[j] = a[j], a[i]
            i += 1
            j -= 1
    quicksort(a, lo, j, before)
    quicksort(a, i, hi, before)


def lcg(seed, count, modulus):
    out = []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) % 2**31
        out.append((seed >> 8) % modulus)
    return out


RUNS = [
    ("empty", []),
    ("one", [7]),
    ("two equal", [0, 0]),
    ("four equal", [0, 0, 0, 0]),
    ("few distinct keys", lcg(3, 50, 3)),
    ("sorted", list(range(40))),
    ("reversed", list(range(39, -1, -1))),
    ("all equal", [5] * 33),
    ("sawtooth", [i % 7 for i in range(60)]),
    ("organ pipe", list(range(20)) + list(range(20, -1, -1))),
    ("random with repeats", lcg(11, 300, 120)),
]

ORDERINGS = [
    ("ascending", lambda x, y: x[0] < y[0]),
    ("descending", lambda x, y: x[0] > y[0]),
]

for name, keys in RUNS:
    for direction, key_before in ORDERINGS:
        elements = [(k, i) for i, k in enumerate(keys)]
        quicksort(elements, 0, len(elements) - 1, key_before)
        print(f"{name};{direction};{','.join(map(str, keys))};{','.join(str(p) for _, p in elements)}")
