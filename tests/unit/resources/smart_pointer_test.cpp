/*
 * Checks the reference-counted handle template against its destruction policies. A handle binds an
 * object to a caller-owned int32 counter. Copies and clones raise that counter, and dropping the
 * last owning reference runs the policy once. FakeCom has a Release method that only counts its
 * calls, while Tracked counts its destruction through an int the test owns. Each test keeps its
 * counters and tallies on the stack, so the expectations can read them after the handles have gone
 * out of scope.
 */
#include <gtest/gtest.h>

#include "resources/rz_smart_pointer.h"
#include "test_support.h"

namespace {

using dp::test::Tracked;
using dp::test::TrackedHandle;

// Release returns the new tally, so the first call returns 1. The tests read releases directly
// rather than the return value.
struct FakeCom {
    int releases = 0;
    unsigned long Release() { return static_cast<unsigned long>(++releases); }
};
using ComHandle = RZSmartPointer<FakeCom, DXReleaseDestruct<FakeCom>>;
using NullHandle = RZSmartPointer<FakeCom, NullDestruct<FakeCom>>;

// A default handle has no object, no counter and no ownership, so its destructor has nothing to
// release.
TEST(SmartPointer, DefaultHandleIsEmptyAndDestroysNothing) {
    TrackedHandle handle;
    EXPECT_EQ(handle.object, nullptr);
    EXPECT_EQ(handle.count, nullptr);
    EXPECT_FALSE(handle.owns);
}

// Trace: bind sets the shared count to 1 and the copy raises it to 2. Leaving the inner scope
// drops it to 1 without destroying anything. Leaving the outer scope drops it to 0, which deletes
// the Tracked exactly once.
TEST(SmartPointer, BindCopyAndDestroyFollowTheCount) {
    int destroyed = 0;
    int32_t count = 0;
    {
        TrackedHandle a;
        a.bind(new Tracked(&destroyed), &count, true);
        EXPECT_EQ(count, 1);
        {
            TrackedHandle b(a);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(b.object, a.object);
        }
        EXPECT_EQ(count, 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(destroyed, 1);
}

// Both ComHandles share releasedCount, so only the second destructor to run (count 1 to 0) calls
// Release. The NullDestruct handle also reaches zero, but its policy leaves kept untouched.
TEST(SmartPointer, LastOwningReferenceRunsThePolicyOnce) {
    FakeCom released, kept;
    int32_t releasedCount = 0, keptCount = 0;
    {
        ComHandle a;
        a.bind(&released, &releasedCount, true);
        ComHandle b(a);
        NullHandle n;
        n.bind(&kept, &keptCount, true);
    }
    EXPECT_EQ(released.releases, 1);
    EXPECT_EQ(kept.releases, 0);
}

// With owns false, the bind leaves the counter at 0, and destruction neither counts down nor calls
// Release.
TEST(SmartPointer, HandleThatDoesNotOwnNeverDestroys) {
    FakeCom object;
    int32_t count = 0;
    {
        ComHandle a;
        a.bind(&object, &count, false);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(object.releases, 0);
}

// Assigning handles on the same object (or two empty handles) changes no
// count; assigning something else drops the old reference first.
TEST(SmartPointer, AssignRules) {
    // a and a2 share countA (2 after the copy assignment), b alone holds countB (1), and two empty
    // handles cover the null case.
    int destroyed = 0;
    int32_t countA = 0, countB = 0;
    TrackedHandle a, a2, b, empty1, empty2;
    a.bind(new Tracked(&destroyed), &countA, true);
    a2 = a;
    b.bind(new Tracked(&destroyed), &countB, true);
    ASSERT_EQ(countA, 2);

    EXPECT_TRUE(a.assign(a));
    EXPECT_TRUE(a.assign(a2));
    EXPECT_EQ(countA, 2);
    EXPECT_TRUE(empty1.assign(empty2));
    EXPECT_EQ(empty1.count, nullptr);

    // The shared object survives while another handle holds it.
    EXPECT_TRUE(a2.assign(b));
    // a2 moves from countA to countB, so countA falls to 1 and countB rises to 2. The first
    // Tracked survives because a still holds it.
    EXPECT_EQ(countA, 1);
    EXPECT_EQ(countB, 2);
    EXPECT_EQ(destroyed, 0);

    // Assigning an empty handle releases the last reference and empties.
    EXPECT_TRUE(a.assign(empty1));
    // a held the last reference to the first Tracked, so taking the empty handle's state destroys
    // it, brings countA to 0 and clears both pointers.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(countA, 0);
    EXPECT_EQ(a.object, nullptr);
    EXPECT_EQ(a.count, nullptr);
}

// ComHandle has a different object type and policy, so assign returns false and a keeps its object
// and its count of 1.
TEST(SmartPointer, AssignFromAnotherHandleTypeChangesNothing) {
    int destroyed = 0;
    int32_t count = 0;
    TrackedHandle a;
    a.bind(new Tracked(&destroyed), &count, true);
    ComHandle other;
    EXPECT_FALSE(a.assign(other));
    EXPECT_EQ(count, 1);
    EXPECT_NE(a.object, nullptr);
}

// The dynamic_cast confirms the clone behind the base pointer is a TrackedHandle sharing object
// and ownership. Deleting it through the base restores the count to 1 without destroying the
// object.
TEST(SmartPointer, CloneSharesAndCounts) {
    int destroyed = 0;
    int32_t count = 0;
    TrackedHandle a;
    a.bind(new Tracked(&destroyed), &count, true);
    RZSmartPointerAbstract* clone = a.clone();
    EXPECT_EQ(count, 2);
    auto* typed = dynamic_cast<TrackedHandle*>(clone);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->object, a.object);
    EXPECT_TRUE(typed->owns);
    delete clone;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(destroyed, 0);
}

// The handle lives in raw aligned storage, so only the explicit virtual destructor call ends it.
// The check shows that call reaches the derived destructor and deletes the Tracked.
TEST(SmartPointer, DestructionThroughTheAbstractBase) {
    int destroyed = 0;
    int32_t count = 0;
    alignas(TrackedHandle) unsigned char storage[sizeof(TrackedHandle)];
    // What the script engine does: construct in place, destroy through the
    // virtual destructor.
    auto* handle = new (storage) TrackedHandle();
    handle->bind(new Tracked(&destroyed), &count, true);
    static_cast<RZSmartPointerAbstract*>(handle)->~RZSmartPointerAbstract();
    EXPECT_EQ(destroyed, 1);
}

// Although owns is false, the count goes 1, then 2 on clone, then 1 on delete, and reset takes it
// to 0 and frees the buffer.
TEST(SmartPointerTyped, FreesTheBufferWhenTheCountReachesZeroWhateverOwnsSays) {
    int32_t count = 0;
    RZSmartPointerTyped<char> a;
    a.bind(new char[4]{'a', 'b', 'c', 0}, &count, false);
    EXPECT_EQ(count, 1);
    RZSmartPointerAbstract* clone = a.clone();
    EXPECT_EQ(count, 2);
    delete clone;
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(a.object, "abc");
    a.reset(); // LeakSanitizer checks the buffer went
    EXPECT_EQ(count, 0);
}

// assign drops a's only reference to "x" (c1 goes 1 to 0) and shares "y", so c2 goes from 1 to 2.
TEST(SmartPointerTyped, AssignReleasesTheOldBuffer) {
    int32_t c1 = 0, c2 = 0;
    RZSmartPointerTyped<char> a, b;
    a.bind(new char[2]{'x', 0}, &c1, true);
    b.bind(new char[2]{'y', 0}, &c2, true);
    EXPECT_TRUE(a.assign(b));
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 2);
    EXPECT_STREQ(a.object, "y");
}

} // namespace
