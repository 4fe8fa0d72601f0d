#pragma once

#include <memory>
#include <unordered_map>

namespace ondine {

namespace detail {

// What one thread has read of every LocalValue, keyed by the LocalValue's address.
class LocalValues {
public:
    struct BasicValue {
        virtual ~BasicValue() = default;
        virtual void* get() noexcept = 0;
    };

    template <typename T>
    struct Value : BasicValue {
        explicit Value(T const& value) : value(value) {}
        void* get() noexcept override { return &value; }

        T value;
    };

    // The calling thread's table: made on its first call, deleted when the thread ends.
    static LocalValues& ofThisThread();

    std::unordered_map<void const*, std::unique_ptr<BasicValue>> values;
};

} // namespace detail

// A value of which every thread has a copy of its own, made from the default when the thread
// first reads it; what one thread sets through the reference no other thread sees.
template <typename T>
class LocalValue {
public:
    explicit constexpr LocalValue(T const& defaultValue) : default_(defaultValue) {}
    LocalValue(LocalValue const&) = delete;
    LocalValue& operator=(LocalValue const&) = delete;

    T& operator*()
    {
        auto& values = detail::LocalValues::ofThisThread().values;
        auto found = values.find(this);
        if (found == values.end())
            found = values.emplace(this, std::make_unique<detail::LocalValues::Value<T>>(default_)).first;
        return *static_cast<T*>(found->second->get());
    }

    T* operator->() { return &**this; }

private:
    T const default_;
};

} // namespace ondine
