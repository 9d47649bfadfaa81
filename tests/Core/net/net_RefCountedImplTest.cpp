// The handle the network values are built on: every way a reference arrives or leaves keeps the
// count equal to the holders, and the last holder destroys the implementation exactly once.
#include "Core/net/net_RefCountedImpl.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct Counted : RefCountedImpl {
    explicit Counted(int& destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++destroyed; }
    int& destroyed;
};

using Handle = RefCountedHandle<Counted>;

TEST(NetRefCountedHandle, CopiesAndMovesKeepTheCountEqualToTheHolders) {
    int destroyed = 0;
    Counted* impl = new Counted(destroyed);
    {
        Handle first(impl);
        EXPECT_EQ(impl->reference_count(), 1);
        Handle copy(first);
        EXPECT_EQ(copy.get(), impl);
        EXPECT_EQ(impl->reference_count(), 2);

        Handle moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(impl->reference_count(), 2);

        Handle assigned;
        assigned = first;
        EXPECT_EQ(impl->reference_count(), 3);
        // Self-assignment and assignment between holders of the same implementation change nothing.
        Handle& alias = assigned;
        assigned = alias;
        assigned = first;
        EXPECT_EQ(impl->reference_count(), 3);
        assigned = std::move(alias);
        EXPECT_EQ(assigned.get(), impl);
        EXPECT_EQ(impl->reference_count(), 3);

        // Moving onto another holder of the same implementation drops one reference.
        assigned = std::move(moved);
        EXPECT_FALSE(moved);
        EXPECT_EQ(impl->reference_count(), 2);

        assigned = Handle();
        EXPECT_EQ(impl->reference_count(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(NetRefCountedHandle, AssigningOrResettingReleasesTheReferenceHeld) {
    int destroyed_a = 0, destroyed_b = 0;
    Handle a(new Counted(destroyed_a));
    Handle b(new Counted(destroyed_b));
    Counted* b_impl = b.get();
    a = b; // a's implementation had no other holder
    EXPECT_EQ(destroyed_a, 1);
    EXPECT_EQ(b_impl->reference_count(), 2);

    b.reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(b_impl->reference_count(), 1);
    int destroyed_c = 0;
    a.reset(new Counted(destroyed_c));
    EXPECT_EQ(destroyed_b, 1);
    a = Handle(nullptr);
    EXPECT_EQ(destroyed_c, 1);
    EXPECT_FALSE(a);
}

} // namespace
