#pragma once

#include "foundation/Journal.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kox::test {

// A journal sink that keeps every message it is given, for assertions on log lines.
class CapturingSink : public gorm::Journal::Sink {
public:
    struct Message {
        gorm::LogLevel level;
        std::string text;
        bool operator==(Message const& other) const { return level == other.level && text == other.text; }
    };

    explicit CapturingSink(gorm::LogLevel minimumLevel = gorm::trace);

    void emit(gorm::LogLevel level, std::string const& text) override;

    std::vector<Message> messages() const;
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// Installs a capturing sink as the diagnostic sink for its lifetime, then restores the old one.
class ScopedDiagnosticCapture {
public:
    explicit ScopedDiagnosticCapture(gorm::LogLevel minimumLevel = gorm::trace);
    ~ScopedDiagnosticCapture();
    ScopedDiagnosticCapture(ScopedDiagnosticCapture const&) = delete;
    ScopedDiagnosticCapture& operator=(ScopedDiagnosticCapture const&) = delete;

    CapturingSink& sink() { return *sink_; }
    std::vector<std::string> texts() const { return sink_->texts(); }

private:
    CapturingSink* sink_;
    std::shared_ptr<gorm::Journal::Sink> previous_;
};

} // namespace kox::test
