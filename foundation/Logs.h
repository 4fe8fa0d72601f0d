#pragma once

#include "foundation/Journal.h"

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ondine {

// The severity written into log lines; unlike gorm::LogLevel it has no "disabled" and an
// "invalid" for text that names no grade.
enum class LogGrade : int {
    invalid = -1,
    trace = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
    fatal = 5,
};

// File-backed logging: one journal sink per named partition, all at one adjustable minimum
// level, each accepted message written as one time-stamped, masked line to the log file and,
// unless suppressed, to standard error.
class Logs {
public:
    class Sink : public gorm::Journal::Sink {
    public:
        Sink(std::string const& partition, gorm::LogLevel minimumLevel, Logs& owner);
        void emit(gorm::LogLevel level, std::string const& text) override;

    private:
        Logs& owner_;
        std::string partition_;
    };

    class LogFile {
    public:
        // Appends; another process may read and write the file meanwhile. A failed open
        // leaves no file open and keeps the previous path.
        bool open(boost::filesystem::path const& path);
        bool reopen();
        void close();
        bool isOpen() const;
        void write(std::string const& text);
        void writeLine(std::string const& text);

    private:
        std::unique_ptr<std::ofstream> stream_;
        boost::filesystem::path path_;
    };

    explicit Logs(gorm::LogLevel minimumLevel);
    virtual ~Logs();
    Logs(Logs const&) = delete;
    Logs& operator=(Logs const&) = delete;

    // Not guarded: call it before logging starts.
    bool openFile(boost::filesystem::path const& path);

    // The partition's sink, made on first request (names compare case-insensitively); it
    // lives as long as this object.
    gorm::Journal::Sink& sinkFor(std::string const& partition);
    gorm::Journal::Sink& operator[](std::string const& partition) { return sinkFor(partition); }
    gorm::Journal journalFor(std::string const& partition);

    gorm::LogLevel minLevel() const;
    void setMinLevel(gorm::LogLevel level);
    // {partition, grade name} for every partition, in name order.
    std::vector<std::pair<std::string, std::string>> partitionLevels() const;

    // The echo argument is accepted for sinks that pass their own flag; it changes nothing.
    void writeMessage(gorm::LogLevel level, std::string const& partition, std::string const& text, bool echo);
    // For rotation by an outside tool; the outcome is told only in the returned text.
    std::string reopenFile();

    // Keeps lines off standard error (the file still gets them).
    void setSuppressConsole(bool suppress);

    // A sink of this object's kind; a derived class may make other sinks.
    virtual std::unique_ptr<gorm::Journal::Sink> createSink(std::string const& partition, gorm::LogLevel level);

    static LogGrade gradeOf(gorm::LogLevel level);
    static gorm::LogLevel levelOf(LogGrade grade);
    static std::string gradeName(LogGrade grade);
    // Case-insensitive; also takes "information", "warn", "warnings", "errors" and "fatals".
    static LogGrade parseGrade(std::string const& text);

    // "<UTC time> [partition:]TAG message", cut to 12288 characters, the values of
    // secret-bearing JSON members masked with '*'.
    static void formatLine(std::string& output, std::string const& message, gorm::LogLevel level,
                           std::string const& partition);

private:
    // ASCII letters folded to lower case, then byte order.
    struct PartitionLess {
        bool operator()(std::string const& a, std::string const& b) const;
    };

    mutable std::mutex guard_;
    std::map<std::string, std::unique_ptr<gorm::Journal::Sink>, PartitionLess> partitions_;
    gorm::LogLevel minimumLevel_;
    bool suppressConsole_ = false;
    LogFile file_;
};

} // namespace ondine
