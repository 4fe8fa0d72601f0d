#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace ondine {

// The process-wide list of live-object counters, for diagnostics. Counters link themselves
// in without a lock and are never unlinked: they live until the end of the process.
class CountedObjects {
public:
    class CounterBase {
    public:
        CounterBase() noexcept;
        CounterBase(CounterBase const&) = delete;
        CounterBase& operator=(CounterBase const&) = delete;
        // Counters are not unlinked; the list is read only while the process runs.
        virtual ~CounterBase() = default;

        // The counted class's name.
        virtual char const* label() const noexcept = 0;
        virtual void selfCheck() noexcept = 0;

        void countUp() noexcept { liveCount_.fetch_add(1); }
        void countDown() noexcept { liveCount_.fetch_sub(1); }
        int count() const noexcept { return liveCount_.load(); }

    private:
        friend class CountedObjects;

        std::atomic<int> liveCount_{0};
        CounterBase* next_ = nullptr;
    };

    static CountedObjects& registry();

    // (label, live count) of every counter with at least `minimum` live objects, newest
    // counter first.
    std::vector<std::pair<std::string, int>> snapshot(int minimum) const;

    CountedObjects(CountedObjects const&) = delete;
    CountedObjects& operator=(CountedObjects const&) = delete;

private:
    CountedObjects() noexcept = default;

    std::atomic<int> counterCount_{0};
    std::atomic<CounterBase*> head_{nullptr};
};

// Counts the live objects of T. T derives from CountedObject<T> and names itself with
//     static char const* countedObjectLabel() noexcept;
// A class deriving from two counted bases is counted in both.
template <typename T>
class CountedObject {
public:
    class Counter final : public CountedObjects::CounterBase {
    public:
        char const* label() const noexcept override { return T::countedObjectLabel(); }
        void selfCheck() noexcept override {}
    };

    static Counter& counter() noexcept
    {
        static Counter instance;
        return instance;
    }

protected:
    CountedObject() noexcept { counter().countUp(); }
    CountedObject(CountedObject const&) noexcept { counter().countUp(); }
    CountedObject& operator=(CountedObject const&) noexcept = default;
    ~CountedObject() { counter().countDown(); }
};

} // namespace ondine
