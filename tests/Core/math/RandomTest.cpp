#include "Core/math/Random.h"

#include <gtest/gtest.h>
#include <gsl/gsl_rng.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

f32 unit_of(u32 word) {
    const u32 bits = (word >> 9) | 0x3F800000u;
    f32 f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

TEST(RandomTinyMT, ReproducesThePublishedCheckVectors) {
    // The generator's published parameter set 0x8f7011ee, 0xfc78ff1f, 0x3793fdff with seed 1.
    const u32 expected[] = {
        2545341989u, 981918433u,  3715302833u, 2387538352u, 3591001365u, 3820442102u, 2114400566u, 2196103051u,
        2783359912u, 764534509u,  643179475u,  1822416315u, 881558334u,  4207026366u, 3690273640u, 3240535687u,
        2921447122u, 3984931427u, 4092394160u, 44209675u,   2188315343u, 2908663843u, 1834519336u, 3774670961u,
        3019990707u, 4065554902u, 1239765502u, 4035716197u, 3412127188u, 552822483u,
    };
    RandomTinyMT r(0x8f7011eeu, 0xfc78ff1fu, 0x3793fdffu, 1);
    for (u32 i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(r.next_u32(), expected[i]) << "output " << i;
}

TEST(RandomTinyMT, FirstDrawSeedsWithTheEngineParameters) {
    using R = RandomTinyMT;
    // next_int and next_float seed with 0xBABABABA, chance with 0xABABABAB.
    R by_int, by_float, by_chance;
    R ref_draw(R::EngineMat1, R::EngineMat2, R::EngineTmat, R::SeedDraw);
    R ref_chance(R::EngineMat1, R::EngineMat2, R::EngineTmat, R::SeedChance);
    R twin_draw = ref_draw;
    EXPECT_EQ(by_int.next_int(1000), static_cast<i32>(unit_of(ref_draw.next_u32()) * 1000.0f));
    EXPECT_EQ(by_float.next_float(2.5f), unit_of(twin_draw.next_u32()) * 2.5f);
    for (int i = 0; i < 100; ++i) {
        const u32 w = ref_draw.next_u32();
        EXPECT_EQ(by_int.next_u32(), w);
        EXPECT_EQ(by_float.next_u32(), twin_draw.next_u32());
    }
    // chance (0.5) uses exactly one word here (f + 2^-32 rounds to f near 0.5).
    for (int i = 0; i < 100; ++i) {
        const u32 w = ref_chance.next_u32();
        EXPECT_EQ(by_chance.chance(0.5f), 0.5f > static_cast<f32>(w) * (1.0f / 4294967296.0f));
    }
    // The two seeds give different sequences.
    R a, b;
    a.next_int(10);
    b.chance(0.5f);
    int same = 0;
    for (int i = 0; i < 32; ++i)
        same += a.next_u32() == b.next_u32();
    EXPECT_LT(same, 2);
}

TEST(RandomTinyMT, RangesAndChances) {
    RandomTinyMT r;
    int hits = 0;
    for (int i = 0; i < 100000; ++i) {
        EXPECT_EQ(r.next_int(0), 0);
        EXPECT_EQ(r.next_int(1), 0);
        const i32 v = r.next_int(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        const f32 f = r.next_float(1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        EXPECT_FALSE(r.chance(0.0f));
        EXPECT_FALSE(r.chance(-1.0f));
        EXPECT_TRUE(r.chance(2.0f));
        hits += r.chance(0.25f);
    }
    EXPECT_NEAR(hits / 100000.0, 0.25, 0.01);
    // NaN never passes (and never loops).
    EXPECT_FALSE(r.chance(std::numeric_limits<f32>::quiet_NaN()));
}

struct GslRng {
    gsl_rng* rng = gsl_rng_alloc(gsl_rng_ran2);
    ~GslRng() { gsl_rng_free(rng); }
};

TEST(RandomLEcuyer, MatchesAnIndependentImplementation) {
    GslRng gsl;
    ASSERT_NE(gsl.rng, nullptr);
    struct Case {
        i32 seed;
        unsigned long gsl_seed;
    };
    const Case cases[] = {
        {1, 1},
        {0, 1}, // 0 is taken as 1
        {5, 5},
        {-5, 5}, // the magnitude counts
        {12345, 12345},
        {2147483562, 2147483562},
        {INT_MAX, 2147483647},
        {INT_MIN, 2147483648ul},
    };
    for (const Case& c : cases) {
        RandomLEcuyer ours;
        ours.seed(c.seed);
        gsl_rng_set(gsl.rng, c.gsl_seed);
        for (int i = 0; i < 10000; ++i) {
            const unsigned long y = gsl_rng_get(gsl.rng);
            f32 expected = static_cast<f32>(static_cast<f64>(y) * 4.656613057391769e-10);
            if (expected > 0.99999988f)
                expected = 0.99999988f;
            const f32 got = ours.next();
            ASSERT_EQ(got, expected) << "seed " << c.seed << " draw " << i;
            ASSERT_GT(got, 0.0f);
            ASSERT_LT(got, 1.0f);
        }
    }
}

TEST(RandomLEcuyer, UniformCloseToTheReferenceFloats) {
    GslRng gsl;
    RandomLEcuyer ours;
    ours.seed(777);
    gsl_rng_set(gsl.rng, 777);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        const f32 got = ours.next();
        sum += got;
        ASSERT_NEAR(got, gsl_rng_uniform(gsl.rng), 1.2e-7);
    }
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

TEST(RandomNoRepeat, StepRule) {
    RandomNoRepeat r;
    r.s0 = 1;
    r.s1 = 2;
    r.s2 = 3;
    EXPECT_EQ(r.next(0xFFFFFFFFu), 2u); // the raw word s1
    EXPECT_EQ(r.s0, 2u);
    EXPECT_EQ(r.s1, 3u);
    EXPECT_EQ(r.s2, 12u); // 2 (1 + 2 + 3)
    EXPECT_EQ(r.previous1, 2u);
    EXPECT_EQ(r.next(9), 3u); // 3 mod 10
    EXPECT_EQ(r.s2, 34u);     // 2 (2 + 3 + 12)
    EXPECT_EQ(r.previous2, 2u);
    // Bit 0 of the new word is set when any of bits 28 to 30 of the sum is.
    RandomNoRepeat high;
    high.s0 = 0x10000000u;
    high.previous1 = high.previous2 = 99;
    high.next(5);
    EXPECT_EQ(high.s2, 0x20000001u);
    high.s0 = high.s1 = 0;
    high.s2 = 0x80000000u; // bit 31 alone does not count
    high.previous1 = high.previous2 = 99;
    high.next(5);
    EXPECT_EQ(high.s2, 0u);
    // A third equal result in a row is skipped: with both previous results 0, the word 0 drawn
    // from (0, 7, 3) is passed over for the next one, 7 mod 6.
    RandomNoRepeat skip;
    skip.s0 = 5;
    skip.s1 = 0;
    skip.s2 = 7;
    EXPECT_EQ(skip.next(5), 1u);
    EXPECT_EQ(skip.s0, 7u);
}

TEST(RandomNoRepeat, NeverThreeInARow) {
    RandomNoRepeat r;
    r.s0 = 0x1234u;
    r.s1 = 0x9876u;
    r.s2 = 0x5555u;
    int pairs = 0;
    u32 a = r.next(1), b = r.next(1);
    for (int i = 0; i < 10000; ++i) {
        const u32 c = r.next(1);
        ASSERT_LE(c, 1u);
        ASSERT_FALSE(a == b && b == c) << "draw " << i;
        pairs += b == c;
        a = b;
        b = c;
    }
    EXPECT_GT(pairs, 0); // twice in a row is allowed
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(r.next(0), 0u);
    // An all-zero state repeats forever: the draw still ends.
    RandomNoRepeat zero;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zero.next(3), 0u);
}

} // namespace
