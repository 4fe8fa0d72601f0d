#pragma once

namespace Json {

// For a catch (...) block in a destructor: hands "<where>: <message of the exception being
// handled>" to the diagnostic journal at error level. A throw from a destructor would end
// the process, so destructors of this layer log what failed and carry on.
void logDestructorFailure(char const* where) noexcept;

} // namespace Json
