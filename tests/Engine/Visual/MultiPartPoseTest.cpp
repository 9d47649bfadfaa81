// Poses of objects with named parts: one aligned block carved into matrices, rotations and padded
// translations, re-created at a new part count, and indices or copies that do not fit asserting without
// touching memory past the block; the normalised-lerp blend against pose_blend_ref.py (numpy).
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Visual/MultiPartPose.h"

#include "ReferenceTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pose_test {

TEST(MultiPartPose, OneAlignedBlockOfIdentityPartsPerCount) {
    // 64-byte matrices, 16-byte rotations, 12-byte translations padded to 16 bytes.
    const std::pair<u32, u64> sizes[] = {{0, 0}, {1, 96}, {3, 80 * 3 + 48}, {4, 80 * 4 + 48}, {5, 80 * 5 + 64}};
    for (const auto& s : sizes)
        EXPECT_EQ(MultiPartPose::block_size(s.first), s.second) << s.first;

    // A block from "StdMem" for each count larger than any before; fewer parts are carved from the block at hand.
    MultiPartPose pose;
    for (const auto& [n, blocks] : {std::pair{3u, 1}, {5u, 1}, {4u, 0}, {6u, 1}, {1u, 0}}) {
        SCOPED_TRACE(n);
        const i32 allocs = MemoryManager::std_allocator()->stats().alloc;
        ASSERT_TRUE(pose.create(n));
        EXPECT_EQ(MemoryManager::std_allocator()->stats().alloc, allocs + blocks);
        EXPECT_EQ(pose.part_count(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&pose.matrix(0)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&pose.rotation(0)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&pose.translation(0)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<const u8*>(&pose.translation(0)) - reinterpret_cast<const u8*>(&pose.matrix(0)),
                  std::ptrdiff_t(80 * n));
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(pose.matrix(i), Matrix4());
            EXPECT_EQ(pose.rotation(i).w, 1.0f);
            EXPECT_EQ(pose.translation(i), Vector3());
        }
        pose.translation(n - 1) = Vector3(1, 2, 3);
    }
    // ensure keeps a pose of the right count and its contents.
    EXPECT_TRUE(pose.ensure(1));
    EXPECT_EQ(pose.translation(0), Vector3(1, 2, 3));
    EXPECT_TRUE(pose.ensure(2));
    EXPECT_EQ(pose.translation(0), Vector3());
    pose.release();
    EXPECT_EQ(pose.part_count(), 0u);
}

TEST(MultiPartPose, IndicesAndCopiesThatDoNotFitAssertAndWriteNothing) {
    MultiPartPose a, b, c;
    ASSERT_TRUE(a.create(2));
    ASSERT_TRUE(b.create(2));
    ASSERT_TRUE(c.create(3));
    a.rotation(1) = Quaternion(0, 1, 0, 0);
    a.translation(1) = Vector3(4, 5, 6);
    a.matrix(0).m[3] = 7;
    ASSERT_TRUE(b.copy(a));
    EXPECT_EQ(b.rotation(1).y, 1.0f);
    EXPECT_EQ(b.translation(1), Vector3(4, 5, 6));
    EXPECT_EQ(b.matrix(0).m[3], 7.0f);

    test::AssertRecorder asserts;
    EXPECT_FALSE(c.copy(a));
    EXPECT_EQ(c.translation(1), Vector3());
    c.translation(3) = Vector3(9, 9, 9);
    c.matrix(7).m[0] = 9;
    a.rotation(2).x = 9;
    ASSERT_EQ(asserts.count(), 4u);
    EXPECT_EQ(asserts.failures()[0].message, "this->_part_count == src._part_count");
    for (u32 i = 1; i < 4; ++i)
        EXPECT_EQ(asserts.failures()[i].message, "part_i < _part_count");
    EXPECT_EQ(c.translation(2), Vector3());
    EXPECT_EQ(a.rotation(1).x, 0.0f);
}

TEST(MultiPartPose, ACopyOfTheTransformsTakesEveryRotationAndTranslationAndLeavesTheMatrices) {
    MultiPartPose a, b, c;
    ASSERT_TRUE(a.create(3));
    ASSERT_TRUE(b.create(3));
    ASSERT_TRUE(c.create(2));
    for (u32 i = 0; i < 3; ++i) {
        a.rotation(i) = Quaternion(0.5f, 0.5f, 0.5f, f32(i));
        a.translation(i) = Vector3(f32(i), 2, 3);
        a.matrix(i).m[3] = 7;
        b.matrix(i).m[3] = 5;
    }
    ASSERT_TRUE(b.copy_transforms(a));
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(b.rotation(i).w, f32(i)) << i;
        EXPECT_EQ(b.translation(i), Vector3(f32(i), 2, 3)) << i;
        EXPECT_EQ(b.matrix(i).m[3], 5.0f) << i;
    }

    test::AssertRecorder asserts;
    EXPECT_FALSE(c.copy_transforms(a));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].message, "this->_part_count == src._part_count");
    EXPECT_EQ(c.rotation(1).w, 1.0f);
    EXPECT_EQ(c.translation(1), Vector3());
}

} // namespace pose_test

namespace pose_blend_test {

// blend.txt from pose_blend_ref.py (numpy): one "name numbers..." line per pose part.
test::ReferenceTable reference() {
    return test::reference_table(TARVOS_POSE_BLEND_SCRIPT, TARVOS_POSE_FIXTURE_DIR, "blend.txt");
}

void fill(MultiPartPose& pose, const test::ReferenceTable& ref, const std::string& prefix) {
    ASSERT_TRUE(pose.create(4));
    for (u32 i = 0; i < 4; ++i) {
        const std::vector<f64>& v = ref.at(prefix + std::to_string(i));
        pose.rotation(i) = Quaternion(f32(v[0]), f32(v[1]), f32(v[2]), f32(v[3]));
        pose.translation(i) = Vector3(f32(v[4]), f32(v[5]), f32(v[6]));
    }
}

TEST(MultiPartPose, BlendIsTheNormalisedLerpOfTheNumpyReference) {
    const test::ReferenceTable ref = reference();
    MultiPartPose from, to, out;
    fill(from, ref, "from.");
    fill(to, ref, "to.");
    ASSERT_TRUE(out.create(4));
    for (const char* t : {"-0.25", "-0.0005", "0", "0.3", "0.5", "1", "1.0008", "3"}) {
        SCOPED_TRACE(t);
        out.matrix(1).m[3] = 5.0f;
        ASSERT_TRUE(MultiPartPose::blend(from, to, std::strtof(t, nullptr), &out));
        EXPECT_EQ(out.matrix(1).m[3], 5.0f); // matrices are not written
        for (u32 i = 0; i < 4; ++i) {
            const std::vector<f64>& v = ref.at(std::string("blend.") + t + "." + std::to_string(i));
            const f32 got[7] = {out.rotation(i).x,    out.rotation(i).y,    out.rotation(i).z,   out.rotation(i).w,
                                out.translation(i).x, out.translation(i).y, out.translation(i).z};
            for (u32 k = 0; k < 7; ++k)
                EXPECT_NEAR(got[k], v[k], 1e-6) << "part " << i << " value " << k;
        }
    }
    // In place, into the source.
    MultiPartPose copy;
    ASSERT_TRUE(copy.create(4));
    ASSERT_TRUE(copy.copy(from));
    ASSERT_TRUE(MultiPartPose::blend(copy, to, 0.3f, &copy));
    EXPECT_NEAR(copy.translation(1).x, ref.at("blend.0.3.1")[4], 1e-6);

    // Different part counts assert and write nothing.
    MultiPartPose small;
    ASSERT_TRUE(small.create(2));
    test::AssertRecorder asserts;
    EXPECT_FALSE(MultiPartPose::blend(from, small, 0.5f, &out));
    EXPECT_FALSE(MultiPartPose::blend(from, to, 0.5f, &small));
    ASSERT_EQ(asserts.count(), 2u);
    EXPECT_EQ(asserts.failures()[0].message, "from._part_count == to._part_count");
    EXPECT_EQ(asserts.failures()[1].message, "blended->_part_count == from._part_count");
    EXPECT_EQ(small.rotation(0).w, 1.0f);
}

} // namespace pose_blend_test
