/*
 * Links each counter into the process-wide registry as it is built, and reads the registry back as
 * (label, live count) pairs.
 */
#include "foundation/CountedObject.h"

namespace ondine {

// Lock-free push on the front of the list: a failed compare_exchange_weak reloads head, so next_
// is set again and the push retried until no other thread got in between.
CountedObjects::CounterBase::CounterBase() noexcept
{
    CountedObjects& registry = CountedObjects::registry();
    CounterBase* head = registry.head_.load();
    do {
        next_ = head;
    } while (!registry.head_.compare_exchange_weak(head, this));
    registry.counterCount_.fetch_add(1);
}

CountedObjects& CountedObjects::registry()
{
    static CountedObjects instance;
    return instance;
}

std::vector<std::pair<std::string, int>> CountedObjects::snapshot(int minimum) const
{
    std::vector<std::pair<std::string, int>> counts;
    // Only a capacity hint; the walk below decides how many entries are added.
    counts.reserve(static_cast<std::size_t>(counterCount_.load()));
    for (CounterBase const* counter = head_.load(); counter != nullptr; counter = counter->next_) {
        int const live = counter->count();
        if (live >= minimum)
            counts.emplace_back(counter->label(), live);
    }
    return counts;
}

} // namespace ondine
