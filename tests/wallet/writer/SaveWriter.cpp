// Kills writers in the middle of their saves, for the tests of crash-safe saves:
//   save_writer key-store <path> [without-links]
//                                  saves key stores over the file, alternating plain and wiping
//                                  saves, and reports each save that returned true; without-links,
//                                  as on a file system that makes no hard links (link() fails);
//   save_writer settings           saves a proxy into the settings file of the Documents folder,
//                                  and reports each save that logged no failure;
//   save_writer lock <path>        opens the key store there as the wallet does, answers "locked"
//                                  or why not, and holds it until it is killed.
// For each line "<first generation> <kill during the first save: 0 or 1> <seed>" on the
// standard input it forks a writer that saves generation after generation; it kills the writer
// at a random moment, within one save's time, and answers with the last generation reported
// saved (-1 for none). The kills run from this small single-threaded process, so each costs a
// fork rather than the start of a program.

#include "Generations.h"

#include "tests/support/FileFaults.h"

#include "wallet/core/KeyStore.h"
#include "wallet/core/SafeFile.h"
#include "wallet/core/SettingsFile.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QString>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

void report(int to, int generation)
{
    std::string const line = std::to_string(generation) + "\n";
    if (::write(to, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        _exit(1);
}

[[noreturn]] void saveKeyStoresWithoutEnd(QString const& path, bool withoutLinks, int generation, int to)
{
    std::optional<kox::test::FileFaults> faults;
    if (withoutLinks) {
        faults.emplace(QFileInfo(path).absolutePath().toStdString());
        faults->failEvery(kox::test::FileFaults::Step::Link, EPERM);
    }
    for (;; ++generation) {
        if (!replaceFileContent(path, kox::test::generationText(generation), generation % 2 == 1))
            _exit(1);
        report(to, generation);
    }
}

// A settings save reports nothing but a line in the log when it fails.
bool failureLogged = false;

void watchLog(QtMsgType type, QMessageLogContext const&, QString const&)
{
    failureLogged = failureLogged || type != QtDebugMsg;
}

[[noreturn]] void saveSettingsWithoutEnd(int generation, int to)
{
    qInstallMessageHandler(watchLog);
    SettingsFile settings;
    for (;; ++generation) {
        QNetworkProxy::setApplicationProxy(kox::test::generationProxy(generation));
        settings.write(SettingsFile::SaveProxy);
        if (failureLogged)
            _exit(1);
        report(to, generation);
    }
}

// Asks no one anything: every question is cancelled.
class NoOne : public KeyStorePrompts {
public:
    bool askPassPhrase(SecureString&) override { return false; }
    bool askNewPassPhrase(SecureString&, SecureString&, PassPhraseCheck const&) override { return false; }
    std::optional<OperationResult> askKeyToImport(KeyAttempt const&) override { return OperationResult::password; }
    void tell(OperationResult const&) override {}
    void whileBusy(QString const&, std::function<void()> const& work) override { work(); }
};

[[noreturn]] void holdStore(QString const& path)
{
    NoOne prompts;
    KeyStore store(prompts, [&] { return path; });
    QString newAddress;
    OperationResult const loaded = store.load(newAddress);
    std::string const line = loaded == OperationResult::none ? std::string("locked\n") : loaded.text.toStdString() + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

std::string readLine(int from, std::string& pending)
{
    char buffer[256];
    while (pending.find('\n') == std::string::npos) {
        ssize_t const n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    return pending;
}

int lastGeneration(std::string const& reports)
{
    std::size_t const end = reports.rfind('\n');
    if (end == std::string::npos)
        return -1;
    std::size_t const start = end == 0 ? std::string::npos : reports.rfind('\n', end - 1);
    std::size_t const first = start == std::string::npos ? 0 : start + 1;
    return std::stoi(reports.substr(first, end - first));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "lock")
        holdStore(QString::fromLocal8Bit(argv[2]));
    bool const keyStores = (argc == 3 || argc == 4) && std::string(argv[1]) == "key-store";
    bool const withoutLinks = keyStores && argc == 4 && std::string(argv[3]) == "without-links";
    if (!keyStores && !(argc == 2 && std::string(argv[1]) == "settings"))
        return 2;
    QString const path = keyStores ? QString::fromLocal8Bit(argv[2]) : QString();
    // The time of one save, measured on the first writer that gets through one.
    auto saveTime = std::chrono::microseconds(5000);
    int first = 0;
    int duringFirstSave = 0;
    unsigned seed = 0;
    while (std::scanf("%d %d %u", &first, &duringFirstSave, &seed) == 3) {
        int ends[2];
        if (::pipe(ends) != 0)
            return 1;
        auto const start = std::chrono::steady_clock::now();
        pid_t const writer = ::fork();
        if (writer < 0)
            return 1;
        if (writer == 0) {
            ::close(ends[0]);
            if (keyStores)
                saveKeyStoresWithoutEnd(path, withoutLinks, first, ends[1]);
            saveSettingsWithoutEnd(first, ends[1]);
        }
        ::close(ends[1]);
        std::string reports;
        if (!duringFirstSave) {
            readLine(ends[0], reports);
            saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        }
        std::mt19937 random(seed);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, saveTime.count() * 3 / 2)(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        char buffer[256];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            reports.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        std::printf("%d %d\n", lastGeneration(reports), WIFSIGNALED(status) ? 1 : 0);
        std::fflush(stdout);
    }
    return 0;
}
