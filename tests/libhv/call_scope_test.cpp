// Tests of the call scope: which arrays it owns, what it hands out and what it destroys.
#include "hv/call_scope.hpp"

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hv/errors.hpp"
#include "thrown_error.hpp"

namespace {

// Makes a 2 by 3 double array. With a scope open on this thread the scope owns it, so tests may
// drop the pointer; with none open the caller must take it into an ArrayPtr.
hvArray* newArray() {
    const std::uint64_t dims[] = {2, 3};
    return hvCreateNumericArray(2, dims, hvDOUBLE_CLASS, hvREAL);
}

// Counts are compared with a starting value, because the counter covers more than this test's own
// arrays.
TEST(CallScope, DestroysWhatItWasNotAskedToHandOut) {
    const std::uint64_t live = hv::liveArrayCount();
    {
        hv::CallScope scope;
        newArray();
        newArray();
        EXPECT_EQ(hv::liveArrayCount(), live + 2);
    }
    EXPECT_EQ(hv::liveArrayCount(), live);
}

TEST(CallScope, ReleasedArrayOutlivesTheScope) {
    const std::uint64_t live = hv::liveArrayCount();
    // Declared outside the block so that it is still there after the scope has closed.
    hv::ArrayPtr kept;
    {
        hv::CallScope scope;
        hvArray* a = newArray();
        // Never released, so the count of live + 1 below shows that the scope destroyed this one
        // and spared only the other.
        newArray();
        kept = scope.release(a);
        EXPECT_EQ(kept.get(), a);
    }
    EXPECT_EQ(hv::liveArrayCount(), live + 1);
    kept.reset();
    EXPECT_EQ(hv::liveArrayCount(), live);
}

// An array from outside the call, or one handed out twice, would be owned twice.
TEST(CallScope, RefusesArraysItDoesNotOwn) {
    // Made before the scope opens; the other way round, the scope would own it too.
    const hv::ArrayPtr outside(newArray());
    hv::CallScope scope;
    hvArray* inside = newArray();

    const auto foreign = hv_test::thrownBy<hv::Error>([&] { scope.release(outside.get()); });
    ASSERT_TRUE(foreign.has_value());
    EXPECT_EQ(foreign->identifier(), "hv:call:foreignOutput");

    // Holding the first handle keeps the array alive, so the second release is refused for
    // ownership and not tried on a destroyed array.
    const hv::ArrayPtr first = scope.release(inside);
    const auto twice = hv_test::thrownBy<hv::Error>([&] { scope.release(inside); });
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->identifier(), "hv:call:foreignOutput");
}

TEST(CallScope, ArraysCreatedOutsideAnyScopeBelongToTheirCreator) {
    // The test needs a thread with no open scope, so this is checked before anything is created.
    EXPECT_EQ(hv::CallScope::current(), nullptr);
    const std::uint64_t live = hv::liveArrayCount();
    const hv::ArrayPtr a(newArray());
    EXPECT_EQ(hv::liveArrayCount(), live + 1);
}

// A host may call a plug-in while serving another call: each array belongs to the innermost scope.
TEST(CallScope, NestedScopesOwnTheirOwnArrays) {
    const std::uint64_t live = hv::liveArrayCount();
    hv::CallScope outer;
    hvArray* outerArray = newArray();
    {
        hv::CallScope inner;
        EXPECT_EQ(hv::CallScope::current(), &inner);
        newArray();
        // The refusal must leave the outer scope's ownership as it was: the same array is released
        // from outer at the end.
        EXPECT_THROW(inner.release(outerArray), hv::Error);
    }
    EXPECT_EQ(hv::CallScope::current(), &outer);
    // The inner array went with its scope and outerArray is still alive, hence one more than at
    // the start.
    EXPECT_EQ(hv::liveArrayCount(), live + 1);
    const hv::ArrayPtr kept = outer.release(outerArray);
}

TEST(CallScope, IsPerThread) {
    hv::CallScope scope;
    const std::uint64_t liveBefore = hv::liveArrayCount();
    // Starts as a non-null pointer, so finding nullptr later proves that the other thread really
    // wrote it.
    hv::CallScope* seenOnOtherThread = &scope;
    hv::ArrayPtr madeOnOtherThread;
    std::thread([&] {
        seenOnOtherThread = hv::CallScope::current();
        // No scope is open on that thread, so the handle must take the array. It is declared
        // outside the thread to keep the array alive after the join.
        madeOnOtherThread.reset(newArray());
    }).join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
    // The array is still alive here, so the scope can refuse it only because it does not own it.
    EXPECT_THROW(scope.release(madeOnOtherThread.get()), hv::Error);
    madeOnOtherThread.reset();
    EXPECT_EQ(hv::liveArrayCount(), liveBefore);
}

}  // namespace
