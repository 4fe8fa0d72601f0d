#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kox::test {

// Whether a memory figure stays within its bound. A failure names whose share it is and of what
// ("the wallet's heap"), the figure and the bound, so that one on another machine says what grew.
template <typename Figure, typename Bound>
::testing::AssertionResult withinBound(std::string const& share, Figure figure, Bound bound, char const* unit)
{
    if (static_cast<long double>(figure) <= static_cast<long double>(bound))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << share << " grew by " << figure << " " << unit << ", past its bound of " << bound << " "
                                         << unit;
}

} // namespace kox::test
