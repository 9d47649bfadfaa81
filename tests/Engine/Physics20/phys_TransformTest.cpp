// Matrix4 to the library's transform and back: scale dropped, translation scaled, a zero column passed.
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_Transform.h"

#include "PhysicsTestSupport.h"

#include <LinearMath/btTransform.h>

namespace {

using PhysTransformTest = phys_test::ScaleFixture;

TEST_F(PhysTransformTest, AUniformScaleIsDroppedAndTheTranslationKept) {
    // A quarter turn about Y, scaled by 2, at (1, 0, 0).
    const Matrix4 m(0, 0, 2, 1, 0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 0, 1);
    btTransform t;
    to_bt_transform(m, t);
    const btMatrix3x3& basis = t.getBasis();
    const btMatrix3x3 product = basis * basis.transpose();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    EXPECT_EQ(basis[0], btVector3(0, 0, 1));
    EXPECT_EQ(basis[2], btVector3(-1, 0, 0));
    EXPECT_EQ(t.getOrigin(), btVector3(1, 0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(basis[i].w(), 0.0f);
    EXPECT_EQ(t.getOrigin().w(), 0.0f);

    Matrix4 back;
    back.m[12] = 7.0f;
    from_bt_transform(t, back);
    EXPECT_EQ(back, Matrix4(0, 0, 1, 1, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1));
}

TEST_F(PhysTransformTest, TheTranslationTravelsInLibraryUnits) {
    set_scale(2.5f);
    const Matrix4 m(1, 0, 0, 2, 0, 1, 0, -4, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    btTransform t;
    to_bt_transform(m, t);
    EXPECT_EQ(t.getOrigin(), btVector3(5, -10, 1.25f));
    Matrix4 back;
    from_bt_transform(t, back);
    EXPECT_EQ(back, m);
}

TEST_F(PhysTransformTest, AZeroColumnPassesThroughUnnormalised) {
    const Matrix4 m(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1);
    btTransform t;
    test::AssertRecorder asserts;
    to_bt_transform(m, t);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(t.getBasis().getColumn(0), btVector3(1, 0, 0));
    EXPECT_EQ(t.getBasis().getColumn(1), btVector3(0, 0, 0));
    EXPECT_EQ(t.getBasis().getColumn(2), btVector3(0, 0, 1));
}

} // namespace
