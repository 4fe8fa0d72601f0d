#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kox::test {

// The writer of the kill tests (writer/SaveWriter.cpp), talked to through its standard input
// and output; its arguments say what it saves.
class KillingWriter {
public:
    explicit KillingWriter(std::vector<std::string> const& arguments);
    ~KillingWriter();
    KillingWriter(KillingWriter const&) = delete;
    KillingWriter& operator=(KillingWriter const&) = delete;

    bool running() const { return process_ > 0 && commands_ && answers_; }

    // Saves from a generation on until killed; answers the last generation reported saved (-1
    // for none), or -2 when the writer was not killed but ended by itself.
    int killDuringSaves(int firstGeneration, bool duringFirstSave, unsigned seed);

private:
    pid_t process_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
};

// The number of kills a test makes: KOX_SAVE_KILLS asks for any number whatever the time;
// otherwise up to usual, and at least least once the time is up.
struct KillBudget {
    int kills;
    int atLeast;
    int seconds;
};
KillBudget killBudget(int usual, int least, int seconds);

// A run of kills of writers saving over the file at path, each from the generation the file
// holds: after each kill, and the start that follows it (start, when given), the file must hold
// exactly the last generation reported saved or the next one (a save killed after its rename,
// or after it overwrote the old content in place, before its report), and loads checks that the
// generation it holds can be used. A failure is added to the test and ends the run.
struct KillRun {
    int kills = 0;
    // Kills that found the next generation in place but not yet reported.
    int inProgress = 0;
    // Names seen beside the file.
    std::set<std::string> leftovers;
    // The generation the file holds at the end.
    int current = 0;
};
KillRun killRepeatedly(std::vector<std::string> const& writerArguments, KillBudget budget, QString const& path,
                       int firstGeneration, std::function<QByteArray(int)> const& text,
                       std::function<void(int generation)> const& loads, std::function<void()> const& start = {});

} // namespace kox::test
