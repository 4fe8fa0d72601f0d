#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kox::fuzz {

// Reads a fuzzer's bytes as a stream of small decisions; past the end every read gives zeros,
// so each input, however short, describes one whole case.
class FuzzInput {
public:
    FuzzInput(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    std::uint8_t byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }

    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

    double real()
    {
        std::uint64_t bits = static_cast<std::uint64_t>(u32()) << 32 | u32();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A length byte, then that many bytes (fewer at the end of the input).
    std::string text()
    {
        std::size_t const length = std::min<std::size_t>(byte(), size_);
        std::string result(reinterpret_cast<char const*>(data_), length);
        data_ += length;
        size_ -= length;
        return result;
    }

    std::string rest()
    {
        std::string result(reinterpret_cast<char const*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return result;
    }

private:
    std::uint8_t const* data_;
    std::size_t size_;
};

} // namespace kox::fuzz
