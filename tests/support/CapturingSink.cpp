/*
 * Collects journal messages in memory under a mutex, and for one scope swaps such a sink in as the
 * diagnostic sink, putting the previous one back on destruction.
 */
#include "tests/support/CapturingSink.h"

namespace kox::test {

CapturingSink::CapturingSink(gorm::LogLevel minimumLevel) : Sink(minimumLevel, false) {}

void CapturingSink::emit(gorm::LogLevel level, std::string const& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({level, text});
}

std::vector<CapturingSink::Message> CapturingSink::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can read it while other threads keep emitting.
    return messages_;
}

std::vector<std::string> CapturingSink::texts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    for (auto const& m : messages_)
        result.push_back(m.text);
    return result;
}

ScopedDiagnosticCapture::ScopedDiagnosticCapture(gorm::LogLevel minimumLevel)
{
    auto sink = std::make_unique<CapturingSink>(minimumLevel);
    // The raw pointer is taken before the unique_ptr is moved away, so sink() and texts() can
    // still reach the object after ownership passes to installDiagnosticSink.
    sink_ = sink.get();
    previous_ = ondine::installDiagnosticSink(std::move(sink));
}

ScopedDiagnosticCapture::~ScopedDiagnosticCapture()
{
    ondine::installDiagnosticSink(std::move(previous_));
}

} // namespace kox::test
