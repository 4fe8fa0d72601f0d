#include "foundation/ThreadLabel.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the body on a new thread, so a label set there cannot leak into later tests.
template <typename Body>
auto onNewThread(Body body)
{
    auto task = std::async(std::launch::async, body);
    return task.get();
}

} // namespace

TEST(ThreadLabel, aNewThreadHasNone)
{
    EXPECT_EQ(onNewThread([] { return gorm::threadLabel(); }), std::nullopt);
}

TEST(ThreadLabel, eachThreadSeesOnlyItsOwn)
{
    std::promise<void> labelled;
    std::promise<void> looked;
    std::optional<std::string> seenElsewhere = "not looked";
    std::thread other([&] {
        labelled.get_future().wait();
        seenElsewhere = gorm::threadLabel();
        gorm::setThreadLabel("other");
        looked.set_value();
    });
    auto const own = onNewThread([&] {
        gorm::setThreadLabel(std::string("worker"));
        labelled.set_value();
        looked.get_future().wait();
        return gorm::threadLabel();
    });
    other.join();
    EXPECT_EQ(own, std::optional<std::string>("worker"));
    EXPECT_EQ(seenElsewhere, std::nullopt);
}

TEST(ThreadLabel, theLastSetWinsAndAnEmptyNameIsANameToo)
{
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> expected;
    };
    std::vector<Case> const cases = {
        {{"first", "second"}, "second"},
        {{""}, ""},
        {{"named", ""}, ""},
        {{"", "again"}, "again"},
    };
    for (auto const& c : cases) {
        auto const label = onNewThread([&] {
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                if (i % 2 == 0) {
                    gorm::setThreadLabel(c.names[i]);
                } else {
                    std::string moved = c.names[i];
                    gorm::setThreadLabel(std::move(moved));
                }
            }
            return gorm::threadLabel();
        });
        EXPECT_EQ(label, c.expected) << "after " << c.names.size() << " names";
    }
}
