/*
 * Routes journal messages through one sink per named partition to a shared log file and standard
 * error. sinkFor creates a partition's sink on first request, matching names case-insensitively.
 * Each sink filters by its own minimum level and passes accepted text to writeMessage.
 * writeMessage formats the line, then writes it to the file and the console under guard_, so lines
 * from different threads do not interleave. setMinLevel resets every sink, and static helpers map
 * between gorm::LogLevel, LogGrade and their names.
 */
#include "foundation/Logs.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <algorithm>
#include <iostream>
#include <locale>

namespace ondine {

namespace {

// ASCII only: any byte outside 'A'..'Z', including non-ASCII letters, compares unchanged.
char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool Logs::PartitionLess::operator()(std::string const& a, std::string const& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(foldCase(x)) < static_cast<unsigned char>(foldCase(y));
    });
}

Logs::Sink::Sink(std::string const& partition, gorm::LogLevel minimumLevel, Logs& owner)
    : gorm::Journal::Sink(minimumLevel, false), owner_(owner), partition_(partition)
{
}

void Logs::Sink::emit(gorm::LogLevel level, std::string const& text)
{
    if (level >= minLevel())
        owner_.writeMessage(level, partition_, text, echoesToConsole());
}

bool Logs::LogFile::open(boost::filesystem::path const& path)
{
    close();
    auto stream = std::make_unique<std::ofstream>(path.native(), std::ios::out | std::ios::app);
    if (!stream->good())
        return false;
    stream_ = std::move(stream);
    path_ = path;
    return true;
}

// open takes its path by reference and assigns path_ from it, so a copy is passed rather than
// path_ itself.
bool Logs::LogFile::reopen()
{
    close();
    boost::filesystem::path const path = path_;
    return open(path);
}

void Logs::LogFile::close()
{
    stream_.reset();
}

bool Logs::LogFile::isOpen() const
{
    return stream_ != nullptr;
}

void Logs::LogFile::write(std::string const& text)
{
    if (stream_)
        *stream_ << text;
}

// The flush after every line sends it to the file at once instead of leaving it in the stream's
// buffer; write does not flush.
void Logs::LogFile::writeLine(std::string const& text)
{
    if (stream_) {
        *stream_ << text << '\n';
        stream_->flush();
    }
}

Logs::Logs(gorm::LogLevel minimumLevel) : minimumLevel_(minimumLevel) {}

Logs::~Logs() = default;

bool Logs::openFile(boost::filesystem::path const& path)
{
    return file_.open(path);
}

// The sink is created while guard_ is held, so two threads asking for a new partition at once get
// the same sink. createSink, which is virtual, runs under the lock. Names differing only in ASCII
// case, such as "Peer" and "peer", share one entry kept under the first spelling.
gorm::Journal::Sink& Logs::sinkFor(std::string const& partition)
{
    std::lock_guard<std::mutex> lock(guard_);
    auto found = partitions_.find(partition);
    if (found == partitions_.end())
        found = partitions_.emplace(partition, createSink(partition, minimumLevel_)).first;
    return *found->second;
}

gorm::Journal Logs::journalFor(std::string const& partition)
{
    return gorm::Journal(sinkFor(partition));
}

gorm::LogLevel Logs::minLevel() const
{
    std::lock_guard<std::mutex> lock(guard_);
    return minimumLevel_;
}

// minimumLevel_ also sets the level of sinks created later by sinkFor, so old and new partitions
// agree.
void Logs::setMinLevel(gorm::LogLevel level)
{
    std::lock_guard<std::mutex> lock(guard_);
    minimumLevel_ = level;
    for (auto& partition : partitions_)
        partition.second->setMinLevel(level);
}

std::vector<std::pair<std::string, std::string>> Logs::partitionLevels() const
{
    std::lock_guard<std::mutex> lock(guard_);
    std::vector<std::pair<std::string, std::string>> levels;
    levels.reserve(partitions_.size());
    for (auto const& partition : partitions_)
        levels.emplace_back(partition.first, gradeName(gradeOf(partition.second->minLevel())));
    return levels;
}

// formatLine reads no member, so it runs before the lock is taken and only the writes are
// serialized.
void Logs::writeMessage(gorm::LogLevel level, std::string const& partition, std::string const& text, bool)
{
    std::string line;
    formatLine(line, text, level, partition);
    std::lock_guard<std::mutex> lock(guard_);
    file_.writeLine(line);
    if (!suppressConsole_)
        std::cerr << line << '\n';
}

std::string Logs::reopenFile()
{
    std::lock_guard<std::mutex> lock(guard_);
    return file_.reopen() ? "The log file was closed and reopened." : "The log file could not be closed and reopened.";
}

void Logs::setSuppressConsole(bool suppress)
{
    std::lock_guard<std::mutex> lock(guard_);
    suppressConsole_ = suppress;
}

std::unique_ptr<gorm::Journal::Sink> Logs::createSink(std::string const& partition, gorm::LogLevel level)
{
    return std::make_unique<Sink>(partition, level, *this);
}

// For trace through error the numeric value passes through unchanged; every other level maps to
// fatal.
LogGrade Logs::gradeOf(gorm::LogLevel level)
{
    return level >= gorm::trace && level <= gorm::error ? static_cast<LogGrade>(level) : LogGrade::fatal;
}

gorm::LogLevel Logs::levelOf(LogGrade grade)
{
    // invalid, like fatal, becomes gorm::fatal.
    return grade >= LogGrade::trace && grade <= LogGrade::error ? static_cast<gorm::LogLevel>(grade) : gorm::fatal;
}

std::string Logs::gradeName(LogGrade grade)
{
    switch (grade) {
    case LogGrade::trace:
        return "Trace";
    case LogGrade::debug:
        return "Debug";
    case LogGrade::info:
        return "Info";
    case LogGrade::warning:
        return "Warning";
    case LogGrade::error:
        return "Error";
    case LogGrade::fatal:
        return "Fatal";
    // Reached for invalid and for any value outside the enumerators.
    default:
        return "Unknown";
    }
}

LogGrade Logs::parseGrade(std::string const& text)
{
    struct Name {
        char const* text;
        LogGrade grade;
    };
    static Name const names[] = {
        {"trace", LogGrade::trace},   {"debug", LogGrade::debug},       {"info", LogGrade::info},
        {"information", LogGrade::info}, {"warn", LogGrade::warning}, {"warning", LogGrade::warning},
        {"warnings", LogGrade::warning}, {"error", LogGrade::error},  {"errors", LogGrade::error},
        {"fatal", LogGrade::fatal},   {"fatals", LogGrade::fatal},
    };
    // Matching is exact after lower-casing with the classic locale, so surrounding spaces or an
    // empty string give invalid.
    std::string const lower = boost::algorithm::to_lower_copy(text, std::locale::classic());
    for (auto const& name : names)
        if (lower == name.text)
            return name.grade;
    return LogGrade::invalid;
}

} // namespace ondine
