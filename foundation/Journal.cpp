/*
 * Implements the journal. A Sink holds an atomic minimum level and echo flag and receives finished
 * messages through emit. A LevelStream starts one MessageStream per message, which collects the
 * text and hands it to the sink when destroyed. NullJournalSink overrides each method to accept
 * nothing, and silentSink holds one for the whole process. The diagnostic part keeps the
 * process-wide sink in a mutex-guarded slot: diagnosticJournal reads from it and
 * installDiagnosticSink swaps a new owned sink in.
 */
#include "foundation/Journal.h"

namespace gorm {

Journal::Sink::Sink(LogLevel minimumLevel, bool echoToConsole)
    : minimumLevel_(minimumLevel), echoToConsole_(echoToConsole)
{
}

// The destructor is declared pure, yet subclasses still run it when destroyed, so it needs this
// body.
Journal::Sink::~Sink() = default;

// The settings order nothing else, so relaxed access is enough.
bool Journal::Sink::enabledFor(LogLevel level) const { return level >= minimumLevel_.load(std::memory_order_relaxed); }
void Journal::Sink::setEchoToConsole(bool echo) { echoToConsole_.store(echo, std::memory_order_relaxed); }
bool Journal::Sink::echoesToConsole() const { return echoToConsole_.load(std::memory_order_relaxed); }
void Journal::Sink::setMinLevel(LogLevel level) { minimumLevel_.store(level, std::memory_order_relaxed); }
LogLevel Journal::Sink::minLevel() const { return minimumLevel_.load(std::memory_order_relaxed); }

Journal::MessageStream::MessageStream(Sink& sink, LogLevel level) : MessageStream(unowned(sink), level) {}

Journal::MessageStream::MessageStream(std::shared_ptr<Sink> sink, LogLevel level)
    : sink_(std::move(sink)), level_(level)
{
    // Every message prints booleans as true/false and shows the base prefix of hex and octal
    // numbers.
    text_ << std::boolalpha << std::showbase;
}

// The moved-from stream loses its sink, so its destructor sends nothing and only the last holder
// emits the message.
Journal::MessageStream::MessageStream(MessageStream&& other) noexcept
    : sink_(std::move(other.sink_)), level_(other.level_), text_(std::move(other.text_))
{
}

Journal::MessageStream::~MessageStream()
{
    if (!sink_)
        return;
    try {
        std::string text = text_.str();
        // A stream that received no text sends nothing.
        if (text.empty())
            return;
        // A lone newline is sent as an empty message rather than as a line break.
        if (text == "\n")
            text.clear();
        sink_->emit(level_, text);
    } catch (...) {
        // A failing destination must not turn a log line into a terminate.
    }
}

Journal::MessageStream& Journal::MessageStream::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    manipulator(text_);
    return *this;
}

Journal::MessageStream& Journal::MessageStream::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    manipulator(text_);
    return *this;
}

Journal::MessageStream Journal::LevelStream::operator<<(std::ostream& (*manipulator)(std::ostream&)) const
{
    // The template takes values, not manipulator functions, so each manipulator kind has its own
    // overload that starts a message the same way.
    MessageStream message(sink_, level_);
    message << manipulator;
    return message;
}

Journal::MessageStream Journal::LevelStream::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) const
{
    MessageStream message(sink_, level_);
    message << manipulator;
    return message;
}

Journal::Sink& Journal::silentSink()
{
    static NullJournalSink sink;
    return sink;
}

NullJournalSink::NullJournalSink() : Sink(disabled, false) {}
bool NullJournalSink::enabledFor(LogLevel) const { return false; }
void NullJournalSink::setEchoToConsole(bool) {}
bool NullJournalSink::echoesToConsole() const { return false; }
void NullJournalSink::setMinLevel(LogLevel) {}
LogLevel NullJournalSink::minLevel() const { return disabled; }
void NullJournalSink::emit(LogLevel, std::string const&) {}

} // namespace gorm

namespace ondine {

DiagnosticSinkSlot& diagnosticSinkSlot()
{
    // The silent sink is touched first so that it outlives the slot that points at it.
    static DiagnosticSinkSlot slot{&gorm::Journal::silentSink(), nullptr, {}};
    return slot;
}

gorm::Journal diagnosticJournal()
{
    DiagnosticSinkSlot& slot = diagnosticSinkSlot();
    std::lock_guard<std::mutex> lock(slot.guard);
    // An owned sink is shared, which keeps it alive past a later swap. The silent sink is
    // referenced without ownership, which suffices because it is a static.
    return slot.owned ? gorm::Journal(slot.owned) : gorm::Journal(*slot.current);
}

std::shared_ptr<gorm::Journal::Sink> installDiagnosticSink(std::shared_ptr<gorm::Journal::Sink> sink)
{
    DiagnosticSinkSlot& slot = diagnosticSinkSlot();
    std::lock_guard<std::mutex> lock(slot.guard);
    // The swap leaves the old owned sink in the parameter, which is returned. current is updated
    // under the same lock, so readers never see the two fields disagree.
    std::swap(slot.owned, sink);
    slot.current = slot.owned ? slot.owned.get() : &gorm::Journal::silentSink();
    return sink;
}

} // namespace ondine
