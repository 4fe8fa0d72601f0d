#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace gorm {

// Higher is more severe; a sink whose minimum level is `disabled` accepts nothing.
enum LogLevel : std::int32_t {
    trace = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
    fatal = 5,
    disabled = 6,
};

class Journal {
public:
    class Sink {
    public:
        Sink(LogLevel minimumLevel, bool echoToConsole);
        Sink(Sink const&) = delete;
        Sink& operator=(Sink const&) = delete;
        virtual ~Sink() = 0;

        virtual bool enabledFor(LogLevel level) const;
        virtual void setEchoToConsole(bool echo);
        virtual bool echoesToConsole() const;
        virtual void setMinLevel(LogLevel level);
        virtual LogLevel minLevel() const;
        // Delivers one finished message.
        virtual void emit(LogLevel level, std::string const& text) = 0;

    private:
        // Levels may change while other threads log through the sink.
        std::atomic<LogLevel> minimumLevel_;
        std::atomic<bool> echoToConsole_;
    };

    // One message in the making; emitted as a whole when the stream ends. It keeps a shared
    // sink alive until then, however the sink is replaced meanwhile.
    class MessageStream {
    public:
        MessageStream(Sink& sink, LogLevel level);
        MessageStream(std::shared_ptr<Sink> sink, LogLevel level);
        MessageStream(MessageStream&& other) noexcept;
        MessageStream(MessageStream const&) = delete;
        MessageStream& operator=(MessageStream const&) = delete;
        MessageStream& operator=(MessageStream&&) = delete;
        ~MessageStream();

        template <typename T>
        MessageStream& operator<<(T const& value)
        {
            text_ << value;
            return *this;
        }
        MessageStream& operator<<(std::ostream& (*manipulator)(std::ostream&));
        MessageStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

    private:
        std::shared_ptr<Sink> sink_;
        LogLevel level_;
        std::ostringstream text_;
    };

    class LevelStream {
    public:
        LevelStream(std::shared_ptr<Sink> sink, LogLevel level) : sink_(std::move(sink)), level_(level) {}

        template <typename T>
        MessageStream operator<<(T const& value) const
        {
            MessageStream message(sink_, level_);
            message << value;
            return message;
        }
        MessageStream operator<<(std::ostream& (*manipulator)(std::ostream&)) const;
        MessageStream operator<<(std::ios_base& (*manipulator)(std::ios_base&)) const;

    private:
        std::shared_ptr<Sink> sink_;
        LogLevel level_;
    };

    // Does not own the sink, which must outlive the journal and every stream taken from it.
    explicit Journal(Sink& sink) : sink_(unowned(sink)) {}
    // Shares the sink: it lives while the journal or any stream taken from it does.
    explicit Journal(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}

    Sink& sink() const { return *sink_; }

    LevelStream atTrace() const { return {sink_, trace}; }
    LevelStream atDebug() const { return {sink_, debug}; }
    LevelStream atInfo() const { return {sink_, info}; }
    LevelStream atWarning() const { return {sink_, warning}; }
    LevelStream atError() const { return {sink_, error}; }
    LevelStream atFatal() const { return {sink_, fatal}; }

    // The process-wide sink that accepts nothing.
    static Sink& silentSink();

    // A pointer to a sink that someone else owns; copying it counts no references.
    static std::shared_ptr<Sink> unowned(Sink& sink) { return std::shared_ptr<Sink>(std::shared_ptr<Sink>(), &sink); }

private:
    std::shared_ptr<Sink> sink_;
};

class NullJournalSink : public Journal::Sink {
public:
    NullJournalSink();
    bool enabledFor(LogLevel level) const override;
    void setEchoToConsole(bool echo) override;
    bool echoesToConsole() const override;
    void setMinLevel(LogLevel level) override;
    LogLevel minLevel() const override;
    void emit(LogLevel level, std::string const& text) override;
};

} // namespace gorm

namespace ondine {

// Holder of the process-wide diagnostic sink: `current` is the owned sink when there is
// one, else the silent sink; never null. Read both only under the guard.
struct DiagnosticSinkSlot {
    gorm::Journal::Sink* current;
    std::shared_ptr<gorm::Journal::Sink> owned;
    std::mutex guard;
};

DiagnosticSinkSlot& diagnosticSinkSlot();

// A journal that shares the current sink, so replacing that sink never pulls it away from
// a thread still logging to it.
gorm::Journal diagnosticJournal();

// Returns the previously owned sink; the caller decides its fate, but it is destroyed only
// once no journal or message taken from it is left.
std::shared_ptr<gorm::Journal::Sink> installDiagnosticSink(std::shared_ptr<gorm::Journal::Sink> sink);

} // namespace ondine
