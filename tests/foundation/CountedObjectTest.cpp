/*
 * Tests CountedObject, which gives each class deriving from it a count of live objects under a
 * label, and the registry that lists those counts. Each class supplies countedObjectLabel, and
 * CountedObject<T>::counter() reaches its count. registry().snapshot(minimum) returns label and
 * count pairs with at least that count, newest counter first. Copies and moves count as new
 * objects, and a counter stays listed once its count returns to zero.
 */
#include "foundation/CountedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The registry is process-wide, so each test counts classes of its own.
struct Built : ondine::CountedObject<Built> {
    static char const* countedObjectLabel() noexcept { return "Built"; }
};

struct Copied : ondine::CountedObject<Copied> {
    static char const* countedObjectLabel() noexcept { return "Copied"; }
    int value = 0;
};

struct Base : ondine::CountedObject<Base> {
    static char const* countedObjectLabel() noexcept { return "Base"; }
};

struct Derived : Base, ondine::CountedObject<Derived> {
    static char const* countedObjectLabel() noexcept { return "Derived"; }
};

struct Older : ondine::CountedObject<Older> {
    static char const* countedObjectLabel() noexcept { return "Older"; }
};

struct Newer : ondine::CountedObject<Newer> {
    static char const* countedObjectLabel() noexcept { return "Newer"; }
};

template <int N>
struct Raced : ondine::CountedObject<Raced<N>> {
    static char const* countedObjectLabel() noexcept
    {
        // The label is held in a static string, so the returned pointer stays valid after the
        // call; each N is its own class and so gets its own counter.
        static std::string const label = "Raced" + std::to_string(N);
        return label.c_str();
    }
};

// The count listed for label, if the snapshot lists it at all.
std::optional<int> listed(std::vector<std::pair<std::string, int>> const& snapshot, std::string const& label)
{
    auto const found = std::find_if(snapshot.begin(), snapshot.end(), [&](auto const& entry) { return entry.first == label; });
    if (found == snapshot.end())
        return std::nullopt;
    return found->second;
}

template <typename T>
int liveCount()
{
    return ondine::CountedObject<T>::counter().count();
}

// A thread that builds one T as soon as go is set.
template <typename T>
std::thread buildWhenGo(std::atomic<bool> const& go)
{
    // The thread holds go by reference, so go must outlive the join.
    return std::thread([&go] {
        while (!go.load())
            std::this_thread::yield();
        T object;
        (void)object;
    });
}

std::size_t position(std::vector<std::pair<std::string, int>> const& snapshot, std::string const& label)
{
    // Returns the index of the first entry with that label, or the snapshot size when none
    // matches.
    return static_cast<std::size_t>(
        std::find_if(snapshot.begin(), snapshot.end(), [&](auto const& entry) { return entry.first == label; }) -
        snapshot.begin());
}

} // namespace

TEST(CountedObject, counterStaysLinkedAtZeroAndSnapshotFiltersByMinimum)
{
    auto& registry = ondine::CountedObjects::registry();
    {
        Built one;
        EXPECT_EQ(listed(registry.snapshot(1), "Built"), 1);
    }
    // snapshot(1) drops a counter at zero, while snapshot(0) still lists it, so a counter is not
    // unlinked when its count falls to zero.
    EXPECT_EQ(listed(registry.snapshot(1), "Built"), std::nullopt);
    EXPECT_EQ(listed(registry.snapshot(0), "Built"), 0);
    EXPECT_STREQ(Built::counter().label(), "Built");
}

TEST(CountedObject, copiesAndMovesCountAsConstructions)
{
    {
        Copied original;
        Copied copy(original);
        Copied moved(std::move(copy));
        std::vector<Copied> many(3, original);
        // original, copy, moved and the three vector elements make six; the moved-from copy still
        // counts until it is destroyed.
        EXPECT_EQ(liveCount<Copied>(), 6);
        copy = original;
        EXPECT_EQ(liveCount<Copied>(), 6) << "assignment makes no new object";
    }
    EXPECT_EQ(liveCount<Copied>(), 0);
}

TEST(CountedObject, classWithTwoCountedBasesIsCountedInBoth)
{
    {
        Derived derived;
        Base base;
        EXPECT_EQ(liveCount<Derived>(), 1);
        // derived also counts in Base through its Base part, so Base sees two.
        EXPECT_EQ(liveCount<Base>(), 2);
    }
    EXPECT_EQ(liveCount<Derived>(), 0);
    EXPECT_EQ(liveCount<Base>(), 0);
}

TEST(CountedObjects, snapshotListsNewestCounterFirst)
{
    Older older;
    Newer newer;
    auto const snapshot = ondine::CountedObjects::registry().snapshot(1);
    ASSERT_EQ(listed(snapshot, "Older"), 1);
    ASSERT_EQ(listed(snapshot, "Newer"), 1);
    // These two classes are used only in this test, so Older's counter is made first, and Newer
    // must therefore come earlier in the list.
    EXPECT_LT(position(snapshot, "Newer"), position(snapshot, "Older"));
}

TEST(CountedObjects, countersFirstBuiltOnDifferentThreadsAtOnceAreAllLinked)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.push_back(buildWhenGo<Raced<0>>(go));
    threads.push_back(buildWhenGo<Raced<1>>(go));
    threads.push_back(buildWhenGo<Raced<2>>(go));
    threads.push_back(buildWhenGo<Raced<3>>(go));
    threads.push_back(buildWhenGo<Raced<4>>(go));
    threads.push_back(buildWhenGo<Raced<5>>(go));
    // All six threads build the first object of a distinct class at about the same moment, so
    // their counters are linked concurrently; once the threads are joined, each counter must be
    // listed at zero.
    go = true;
    for (auto& thread : threads)
        thread.join();
    auto const snapshot = ondine::CountedObjects::registry().snapshot(0);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(listed(snapshot, "Raced" + std::to_string(n)), 0) << n;
}
