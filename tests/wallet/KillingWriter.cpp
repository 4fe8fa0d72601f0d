/*
 * Drives a separate writer process at KOX_SAVE_WRITER that saves a file generation after
 * generation until it is killed, and checks what each kill leaves on disk. The constructor
 * connects two pipes to the writer's standard input and output. Each command line asks for one
 * round of saves, and the writer answers with the last generation it reported saved.
 * killRepeatedly carries run.current from one kill to the next: each round starts one past the
 * generation the file held. After a kill it accepts only that generation or the next one, then
 * calls the caller's checks and collects stray names next to the file.
 */
#include "KillingWriter.h"

#include "WalletFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace kox::test {

KillingWriter::KillingWriter(std::vector<std::string> const& arguments)
{
    // If either pipe fails, the constructor returns with process_ still -1, and running() reports
    // false.
    int toWriter[2];
    int fromWriter[2];
    if (pipe(toWriter) != 0 || pipe(fromWriter) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard input becomes the read end of the command pipe and standard output
    // the write end of the answer pipe. The parent's ends are closed in the child so that closing
    // them in the parent gives the writer end of file.
    posix_spawn_file_actions_adddup2(&actions, toWriter[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromWriter[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toWriter[1]);
    posix_spawn_file_actions_addclose(&actions, fromWriter[0]);
    std::vector<char*> argv{const_cast<char*>(KOX_SAVE_WRITER)};
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // If the spawn fails, process_ is set to -1. The streams are still opened below, but running()
    // is false.
    if (posix_spawn(&process_, KOX_SAVE_WRITER, &actions, nullptr, argv.data(), environ) != 0)
        process_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends. Without this, reading answers_ would never see end of
    // file once the writer is gone.
    close(toWriter[0]);
    close(fromWriter[1]);
    commands_ = fdopen(toWriter[1], "w");
    answers_ = fdopen(fromWriter[0], "r");
}

// commands_ is closed before waitpid so that the writer sees end of file on its input and can
// exit. Waiting first could block forever.
KillingWriter::~KillingWriter()
{
    if (commands_)
        fclose(commands_);
    if (answers_)
        fclose(answers_);
    if (process_ > 0)
        waitpid(process_, nullptr, 0);
}

int KillingWriter::killDuringSaves(int firstGeneration, bool duringFirstSave, unsigned seed)
{
    // The flush is needed because commands_ is buffered: without it the writer would never receive
    // the line, and the fscanf below would block.
    std::fprintf(commands_, "%d %d %u\n", firstGeneration, duringFirstSave ? 1 : 0, seed);
    std::fflush(commands_);
    int reported = -1;
    int killed = 0;
    // An answer of "5 1" returns 5 and "-1 1" returns -1. "5 0", where the writer was not killed,
    // or an answer that cannot be parsed, returns -2.
    if (std::fscanf(answers_, "%d %d", &reported, &killed) != 2 || !killed)
        return -2;
    return reported;
}

KillBudget killBudget(int usual, int least, int seconds)
{
    // KOX_SAVE_KILLS=50 gives {50, 50, 1000000}, so exactly 50 kills, with the time limit
    // effectively out of reach. A value atoi cannot read gives 0 kills.
    char const* const asked = std::getenv("KOX_SAVE_KILLS");
    if (asked)
        return {std::atoi(asked), std::atoi(asked), 1000000};
    return {usual, least, seconds};
}

KillRun killRepeatedly(std::vector<std::string> const& writerArguments, KillBudget budget, QString const& path,
                       int firstGeneration, std::function<QByteArray(int)> const& text,
                       std::function<void(int generation)> const& loads, std::function<void()> const& start)
{
    KillRun run;
    run.current = firstGeneration;
    KillingWriter writer(writerArguments);
    if (!writer.running()) {
        ADD_FAILURE() << "the writer did not start";
        return run;
    }
    QFileInfo const file(path);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(budget.seconds);
    // With a budget of {200, 20, 30}, the loop stops at 200 kills, or as soon as 30 seconds have
    // passed once at least 20 kills have been made.
    for (; run.kills < budget.kills && (run.kills < budget.atLeast || std::chrono::steady_clock::now() < deadline);
         ++run.kills) {
        SCOPED_TRACE("kill " + std::to_string(run.kills));
        // Most kills come in a writer's first save, over what the kill before left; some once a
        // save has gone through.
        int const reported = writer.killDuringSaves(run.current + 1, run.kills % 4 != 0, static_cast<unsigned>(run.kills));
        if (reported == -2) {
            ADD_FAILURE() << "the writer failed a save by itself";
            return run;
        }
        // -1 means nothing was reported in this round, so the file should still hold the
        // generation the round started from.
        int const saved = reported == -1 ? run.current : reported;
        // start runs before the content is read, so the check covers whatever start leaves on
        // disk.
        if (start)
            start();
        QByteArray const content = fileContent(path);
        // Finding the next generation means the kill landed after that save reached the file but
        // before it was reported. inProgress counts these kills.
        if (content == text(saved + 1)) {
            run.current = saved + 1;
            ++run.inProgress;
        } else if (content == text(saved)) {
            run.current = saved;
        } else {
            ADD_FAILURE() << "reported saved: " << saved << ", the file holds: " << content.toStdString();
            return run;
        }
        loads(run.current);
        // A failure added by loads ends the run straight away, and run.current is left at the
        // generation that failed.
        if (::testing::Test::HasFailure())
            return run;
        // Collects every entry, hidden or system included, whose name begins with the file's name.
        // Everything except the file itself is kept in leftovers, gathered across all kills.
        QStringList const entries = QDir(file.absolutePath()).entryList({file.fileName() + "*"},
                                                                         QDir::AllEntries | QDir::Hidden | QDir::System);
        for (QString const& entry : entries)
            if (entry != file.fileName())
                run.leftovers.insert(entry.toStdString());
    }
    return run;
}

} // namespace kox::test
