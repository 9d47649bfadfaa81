// HashTab and FixedHashTab.
#include "Core/ct/FixedHashTab.h"
#include "Core/ct/HashTab.h"

#include <algorithm>

#include "ContainerTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using test::Counted;
using test::ExactAllocator;

// A key whose home slot in a table of capacity slots is slot (distinct for each n).
u32 key_at(u32 slot, u32 n, u32 capacity = 64) {
    return slot + capacity * (n + 1);
}

TEST(HashTab, StartsWithSixtyFourEmptySlots) {
    ExactAllocator alloc;
    HashTab<u32> t(&alloc);
    EXPECT_EQ(t.capacity(), 64u);
    // The entries and their look-up data (a byte and a bit per slot).
    EXPECT_EQ(alloc.calls, std::vector<std::string>{"alloc:" + std::to_string(64 * sizeof(HashTab<u32>::Entry) + 72)});
    EXPECT_EQ(t.begin(), t.end());
    EXPECT_EQ(t.find(5), nullptr);
}

TEST(HashTab, GrowsOnlyWhenAProbePassesTheEndAboveThreeQuartersLoad) {
    // occupied slots at the end of the table -> capacity after inserting a key homed at slot 63
    struct Case {
        u32 occupied;
        u32 capacity;
        u32 slot; // where the new key lands
    };
    const Case cases[] = {{48, 64, 0}, {49, 128, 63}, {1, 64, 0}};
    for (const Case& c : cases) {
        HashTab<u32> t;
        for (u32 i = 0; i < c.occupied; ++i)
            ASSERT_EQ(t.insert(key_at(63 - i, 0), i), 63 - i);
        ASSERT_EQ(t.capacity(), 64u);
        const u32 key = key_at(63, 999); // home 63 in 64 slots and in 128
        EXPECT_EQ(t.insert(key, 7), c.slot) << c.occupied;
        EXPECT_EQ(t.capacity(), c.capacity) << c.occupied;
        EXPECT_EQ(t.count(), c.occupied + 1);
        for (u32 i = 0; i < c.occupied; ++i) {
            auto* e = t.find(key_at(63 - i, 0));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->value, i);
        }
        EXPECT_EQ(t.find(key)->value, 7u);
    }
}

TEST(HashTab, RehashKeepsEveryEntry) {
    HashTab<u32> t;
    std::mt19937 rng(7);
    std::map<u32, u32> model;
    while (model.size() < 5000) {
        const u32 key = rng() | 1;
        const u32 slot = t.insert(key, key * 3);
        ASSERT_NE(slot, HashTab<u32>::npos);
        model[key] = key * 3;
    }
    EXPECT_EQ(t.count(), 5000u);
    EXPECT_GE(t.capacity(), 8192u);
    u32 seen = 0;
    const HashTab<u32>::Entry* previous = nullptr;
    for (const auto& e : t) {
        ASSERT_EQ(model.at(e.key), e.value);
        ASSERT_TRUE(!previous || &e > previous); // slot order
        previous = &e;
        ++seen;
    }
    EXPECT_EQ(seen, 5000u);
}

TEST(HashTab, ProbeChainsOfHundredsOfSlots) {
    HashTab<u32> t;
    for (u32 i = 1; i <= 600; ++i)
        ASSERT_EQ(t.insert(i << 20, i), i - 1); // every key homes at slot 0
    EXPECT_EQ(t.capacity(), 1024u);
    for (u32 i = 1; i <= 600; ++i)
        ASSERT_EQ(t.find(i << 20)->value, i) << i;
    EXPECT_EQ(t.find(601u << 20), nullptr);
    t.remove(1u << 20);
    t.remove(300u << 20);
    EXPECT_EQ(t.find(600u << 20)->value, 600u);
    EXPECT_EQ(t.find(300u << 20), nullptr);
    EXPECT_EQ(t.insert(600u << 20, 6), 599u);
    EXPECT_EQ(t.insert(601u << 20, 601), 0u);
}

TEST(HashTab, InsertReplacesAndKeyZeroIsRefused) {
    test::AssertRecorder recorder;
    HashTab<u32> t;
    const u32 slot = t.insert(70, 1);
    EXPECT_EQ(slot, 70u & 63);
    EXPECT_EQ(t.insert(70, 2), slot);
    EXPECT_EQ(t.find(70)->value, 2u);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(recorder.count(), 0u);

    EXPECT_EQ(t.insert(0, 5), HashTab<u32>::npos);
    EXPECT_TRUE(recorder.fired("key != 0"));
    EXPECT_EQ(t.find(0), nullptr);
    EXPECT_EQ(t.count(), 1u);
}

TEST(HashTab, EntryBehindAnEmptiedHomeSlotIsFound) {
    HashTab<u32> t;
    const u32 a = key_at(5, 0), b = key_at(5, 1);
    EXPECT_EQ(t.insert(a, 1), 5u);
    EXPECT_EQ(t.insert(b, 2), 6u);
    t.remove(a);
    ASSERT_NE(t.find(b), nullptr);
    EXPECT_EQ(t.find(b)->value, 2u);
    EXPECT_EQ(t.find(a), nullptr);
    // Re-inserting the key that sits farther along replaces it; no second entry appears.
    EXPECT_EQ(t.insert(b, 3), 6u);
    EXPECT_EQ(t.count(), 1u);
    t.remove(b);
    EXPECT_EQ(t.find(b), nullptr);
    EXPECT_EQ(t.begin(), t.end());
}

// A table emptied by removals and filled again (as a pool is by unloading and reloading a package)
// finds every entry and no other, whatever slots the earlier entries had.
TEST(HashTab, EmptiedByRemovalsAndRefilledItFindsExactly) {
    HashTab<u32> t;
    std::mt19937 rng(7);
    std::map<u32, u32> model;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 300; ++i) {
            // Keys crowd a few home slots, so that probe chains run long.
            const u32 key = key_at(rng() % 8, u32(rng() % 1000) + 1);
            t.insert(key, u32(i));
            model[key] = u32(i);
        }
        for (const auto& [key, value] : model) {
            ASSERT_NE(t.find(key), nullptr);
            EXPECT_EQ(t.find(key)->value, value);
        }
        for (const auto& [key, value] : model)
            t.remove(key);
        EXPECT_EQ(t.count(), 0u);
        for (const auto& [key, value] : model)
            EXPECT_EQ(t.find(key), nullptr);
        model.clear();
    }
}

TEST(HashTab, FullTableWithoutMemoryRefusesAndKeepsItsEntries) {
    test::LogSession log;
    ExactAllocator alloc;
    HashTab<u32> t(&alloc);
    alloc.fail = true;
    for (u32 i = 1; i <= 64; ++i)
        ASSERT_NE(t.insert(i * 64, i), HashTab<u32>::npos) << i; // every key homes at slot 0
    EXPECT_EQ(t.capacity(), 64u);
    EXPECT_EQ(t.insert(65 * 64, 65), HashTab<u32>::npos);
    for (u32 i = 1; i <= 64; ++i)
        ASSERT_EQ(t.find(i * 64)->value, i);
    EXPECT_EQ(t.find(65 * 64), nullptr);
    t.remove(64);
    t.remove(3 * 64);
    EXPECT_EQ(t.find(64), nullptr);
    EXPECT_EQ(t.find(3 * 64), nullptr);
    for (u32 i = 4; i <= 64; ++i)
        ASSERT_EQ(t.find(i * 64)->value, i);
    EXPECT_EQ(t.insert(65 * 64, 65), 0u);
    EXPECT_EQ(t.find(65 * 64)->value, 65u);
}

TEST(HashTab, ValuesWithLifetimesAreMovedOnGrowthAndDestroyed) {
    test::CountedScope scope;
    ExactAllocator alloc;
    {
        HashTab<Counted> t(&alloc);
        for (u32 i = 1; i <= 300; ++i)
            t.insert(i, Counted(int(i)));
        EXPECT_GE(t.capacity(), 512u);
        EXPECT_EQ(Counted::stats().live(), int(t.capacity())); // every slot holds a value
        EXPECT_EQ(t.find(123)->value.value, 123);
        // A value taken from the table itself survives the growth it may cause.
        for (u32 i = 301; i <= 700; ++i)
            t.insert(i, t.find(i - 300)->value);
        EXPECT_EQ(t.find(700)->value.value, 100); // 700 <- 400 <- 100
    }
    EXPECT_EQ(Counted::stats().live(), 0);
    EXPECT_EQ(alloc.live, 0);
}

TEST(HashTab, TwoWordKeys) {
    HashTab<int, u64> t;
    const u64 a = 0x100000005ull, b = 0x200000005ull;
    EXPECT_NE(t.insert(a, 1), (HashTab<int, u64>::npos));
    EXPECT_NE(t.insert(b, 2), (HashTab<int, u64>::npos));
    EXPECT_EQ(t.find(a)->value, 1);
    EXPECT_EQ(t.find(b)->value, 2);
    EXPECT_EQ(t.find(5), nullptr);
}

TEST(HashTab, TwoWordKeysSharingALowWordDoNotShareOneRun) {
    // One variable name written into 500 owners: the keys differ only in their high word. Homes from the
    // low word alone would put all of them in one run of 500 slots, and each insert would probe past the
    // ones before it: here each owner has a home of its own and takes it.
    HashTab<int, u64> t;
    std::vector<u32> slots;
    for (u64 owner = 1; owner <= 500; ++owner)
        slots.push_back(t.insert((owner << 32) | 0x9E3779B9u, int(owner)));
    u32 at_home = 0;
    for (u64 owner = 1; owner <= 500; ++owner) {
        ASSERT_EQ(t.find((owner << 32) | 0x9E3779B9u)->value, int(owner));
        at_home += slots[owner - 1] % 64 == owner % 64 ? 1 : 0;
    }
    // Only a block that lands on another pushes some of its entries on (the table is nearly full here); one run
    // from a single home would leave none of them at its own place.
    EXPECT_GT(at_home, 250u) << "of " << t.capacity() << " slots";
}

TEST(HashTab, SixtyFourOwnersInARowOfOneNameSitSideBySide) {
    // Owners made one after another read one variable in turn: 64 of them share a block of 64 slots, in owner
    // order, wherever the block lies.
    for (const u32 name : {0x9E3779B9u, 0x5u, 0x80000001u}) {
        for (u64 first = 64; first <= 64000; first += 15936) {
            HashTab<int, u64> t;
            u32 slots[64];
            for (u32 j = 0; j < 64; ++j)
                slots[j] = t.insert(((first + j) << 32) | name, int(j));
            EXPECT_EQ(slots[0] % 64, 0u) << name << " " << first;
            for (u32 j = 1; j < 64; ++j)
                EXPECT_EQ(slots[j], slots[0] + j) << name << " " << first;
        }
    }
}

TEST(FixedHashTab, FullTableRefusesUntilASlotIsFreed) {
    test::LogSession log;
    test::AssertRecorder recorder;
    FixedHashTab<u32, 256> t;
    for (u32 slot = 0; slot < 256; ++slot)
        ASSERT_EQ(t.insert(key_at(slot, 0, 256), slot), int(slot));
    const u32 extra = key_at(10, 5, 256);
    EXPECT_EQ(t.insert(extra, 1), -1);
    EXPECT_EQ(t.find(extra), nullptr);

    auto* removed = t.remove(key_at(200, 0, 256));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->key, 0u);
    EXPECT_EQ(removed->value, 200u);
    EXPECT_EQ(t.remove(key_at(200, 0, 256)), nullptr);
    EXPECT_EQ(t.insert(extra, 1), 200);
    EXPECT_EQ(*t.find(extra), 1u);
    EXPECT_EQ(*t.find(key_at(199, 0, 256)), 199u);
    EXPECT_EQ(recorder.count(), 0u);

    EXPECT_EQ(t.insert(0, 1), -1);
    EXPECT_TRUE(recorder.fired("key != 0"));
}

TEST(FixedHashTab, ProbesWrapAndRemovedHomeSlotsDoNotHideEntries) {
    FixedHashTab<int, 64> t;
    const u32 a = key_at(63, 0), b = key_at(63, 1), c = key_at(63, 2);
    EXPECT_EQ(t.insert(a, 1), 63);
    EXPECT_EQ(t.insert(b, 2), 0);
    EXPECT_EQ(t.insert(c, 3), 1);
    t.remove(a);
    t.remove(b);
    ASSERT_NE(t.find(c), nullptr);
    EXPECT_EQ(*t.find(c), 3);
    // The key sits two slots past its home: inserting it again replaces it in place.
    EXPECT_EQ(t.insert(c, 4), 1);
    t.remove(c);
    EXPECT_EQ(t.find(c), nullptr);
    EXPECT_EQ(t.begin(), t.end());
}

TEST(FixedHashTab, ValuesWithLifetimes) {
    test::CountedScope scope;
    {
        FixedHashTab<Counted, 64> t;
        EXPECT_EQ(Counted::stats().live(), 64); // every slot's value exists from the start
        EXPECT_EQ(t.insert(3, Counted(30)), 3);
        EXPECT_EQ(t.insert(67, Counted(670)), 4);
        EXPECT_EQ(t.find(67)->value, 670);
        EXPECT_EQ(t.remove(3)->value.value, 30);
        EXPECT_EQ(t.find(67)->value, 670);
        EXPECT_EQ(Counted::stats().live(), 64);
    }
    EXPECT_EQ(Counted::stats().live(), 0);
}

// Random inserts, replacements and removals over a small key space that collides heavily, checked
// against a reference map after every step.
template <class Table> void check_against_model(Table& t, u32 steps, u32 key_space, u32 seed, bool fixed) {
    std::mt19937 rng(seed);
    std::map<u32, u32> model;
    for (u32 step = 0; step < steps; ++step) {
        const u32 key = (rng() % key_space + 1) * 32; // multiples of 32 share few home slots
        const u32 op = rng() % 3;
        if (op < 2) {
            if (fixed && model.size() >= t.capacity() && !model.count(key))
                continue;
            t.insert(key, step);
            model[key] = step;
        } else {
            t.remove(key);
            model.erase(key);
        }
        const u32 probe = (rng() % key_space + 1) * 32;
        const auto it = model.find(probe);
        const u32* got = nullptr;
        if constexpr (requires { t.find(probe)->value; })
            got = t.find(probe) ? &t.find(probe)->value : nullptr;
        else
            got = t.find(probe);
        if (it == model.end())
            ASSERT_EQ(got, nullptr) << "step " << step;
        else
            ASSERT_TRUE(got && *got == it->second) << "step " << step;
    }
    u32 seen = 0;
    for (const auto& e : t) {
        ASSERT_EQ(model.at(e.key), e.value);
        ++seen;
    }
    EXPECT_EQ(seen, model.size());
}

TEST(HashTab, AgreesWithAReferenceMapUnderChurn) {
    HashTab<u32> t;
    check_against_model(t, 20000, 400, 1, false);
}

// insert_absent after a failed find puts every key where insert puts it: two tables, one filled each
// way under the same churn (colliding keys, removals, growth), return the same slots and hold the same
// entries in the same slots.
TEST(HashTab, InsertAbsentTakesTheSlotInsertTakes) {
    HashTab<u32> plain, absent;
    std::mt19937 rng(9);
    for (u32 step = 0; step < 20000; ++step) {
        const u32 key = (rng() % 500 + 1) * 32;
        if (rng() % 3 == 0) {
            plain.remove(key);
            absent.remove(key);
            continue;
        }
        const u32 slot = absent.find(key) ? absent.insert(key, step) : absent.insert_absent(key, step);
        ASSERT_EQ(slot, plain.insert(key, step)) << step;
    }
    ASSERT_EQ(plain.capacity(), absent.capacity());
    std::vector<std::pair<u32, u32>> a, b;
    for (const auto& e : plain)
        a.push_back({e.key, e.value});
    for (const auto& e : absent)
        b.push_back({e.key, e.value});
    EXPECT_EQ(a, b);
    EXPECT_GT(plain.capacity(), HashTab<u32>::InitialCapacity);
}

// insert_if_absent leaves a present key's entry as it is and answers its slot, and puts an absent key where
// insert puts it: checked against a table filled through insert and a reference map, under churn over keys
// that collide (multiples of 32) and keys that do not.
TEST(HashTab, InsertIfAbsentKeepsPresentKeysAndPlacesAsInsert) {
    HashTab<u32> plain, t;
    std::map<u32, u32> model;
    std::mt19937 rng(5);
    for (u32 step = 1; step < 20000; ++step) {
        const u32 key = rng() % 2 ? (rng() % 500 + 1) * 32 : rng() % 4000 + 1;
        if (rng() % 3 == 0) {
            plain.remove(key);
            t.remove(key);
            model.erase(key);
            continue;
        }
        HashTab<u32>::Entry sentinel{};
        HashTab<u32>::Entry* present = &sentinel;
        const u32 slot = t.insert_if_absent(key, step, present);
        if (model.count(key)) {
            ASSERT_NE(present, nullptr) << step;
            EXPECT_EQ(present->key, key);
            EXPECT_EQ(present->value, model[key]);
            EXPECT_EQ(t.find(key), present);
            EXPECT_EQ(slot, t.insert(key, model[key]));
            continue;
        }
        ASSERT_EQ(present, nullptr) << step;
        ASSERT_EQ(slot, plain.insert(key, step)) << step;
        model[key] = step;
    }
    ASSERT_EQ(plain.capacity(), t.capacity());
    for (const auto& [key, value] : model)
        ASSERT_EQ(t.find(key)->value, value);
    EXPECT_EQ(t.count(), model.size());
    HashTab<u32>::Entry* present = nullptr;
    EXPECT_EQ(t.insert_if_absent(0, 1, present), HashTab<u32>::npos);
    EXPECT_EQ(present, nullptr);
}

TEST(HashTab, WithTheKeyIndexItAgreesWithAReferenceMapUnderChurn) {
    HashTab<u32, u32, true> t;
    check_against_model(t, 20000, 400, 3, false);
}

// The key index changes no slot: a plain table and an indexed one under the same churn of two-word keys
// whose low words repeat (one long shared run, removals, growth) return the same slots and hold the same
// entries in the same order, and every key the reference map holds is found with its value.
TEST(HashTab, TheKeyIndexKeepsThePlainTablesSlotsAndOrder) {
    HashTab<u32, u64> plain;
    HashTab<u32, u64, true> indexed;
    std::map<u64, u32> model;
    std::mt19937 rng(11);
    for (u32 step = 0; step < 20000; ++step) {
        const u64 key = (u64(rng() % 700 + 1) << 32) | (rng() % 3 + 1) * 64;
        if (rng() % 4 == 0) {
            plain.remove(key);
            indexed.remove(key);
            model.erase(key);
            continue;
        }
        ASSERT_EQ(indexed.insert(key, step), plain.insert(key, step)) << step;
        model[key] = step;
    }
    ASSERT_EQ(plain.capacity(), indexed.capacity());
    std::vector<std::pair<u64, u32>> a, b;
    for (const auto& e : plain)
        a.push_back({e.key, e.value});
    for (const auto& e : indexed)
        b.push_back({e.key, e.value});
    EXPECT_EQ(a, b);
    for (u64 owner = 1; owner <= 701; ++owner)
        for (u64 low = 64; low <= 256; low += 64) {
            const u64 key = (owner << 32) | low;
            const auto it = model.find(key);
            const auto* e = indexed.find(key);
            if (it == model.end())
                EXPECT_EQ(e, nullptr) << owner << " " << low;
            else
                EXPECT_TRUE(e && e->value == it->second) << owner << " " << low;
        }
}

TEST(FixedHashTab, AgreesWithAReferenceMapUnderChurn) {
    FixedHashTab<u32, 128> t;
    check_against_model(t, 20000, 200, 2, true);
}

} // namespace

TEST(HashTab, FindAtAnswersAsFindWhateverTheSlotHolds) {
    HashTab<int, u64, true> t;
    const u64 key = (u64(7) << 32) | 3;
    for (u32 i = 1; i <= 40; ++i)
        t.insert((u64(i) << 32) | 3, int(i));
    u32 slot = HashTab<int, u64, true>::npos;
    ASSERT_NE(t.find_at(key, slot), nullptr);
    EXPECT_EQ(t.find_at(key, slot)->value, 7);
    EXPECT_EQ(t.find_at(key, slot), t.find(key));
    // A slot of another key, one past the table, and the slot of a key grown away from it.
    for (u32 wrong : {0u, t.capacity(), slot + 1}) {
        u32 hint = wrong;
        ASSERT_NE(t.find_at(key, hint), nullptr);
        EXPECT_EQ(t.find_at(key, hint)->value, 7);
    }
    for (u32 i = 41; i <= 300; ++i)
        t.insert((u64(i) << 32) | 3, int(i));
    ASSERT_GT(t.capacity(), 64u);
    EXPECT_EQ(t.find_at(key, slot), t.find(key));
    // A removed key is not found at its old slot, nor is key 0.
    t.remove(key);
    EXPECT_EQ(t.find_at(key, slot), nullptr);
    u32 any = 0;
    EXPECT_EQ(t.find_at(0, any), nullptr);
}
