#include "KillingWriter.h"
#include "QtLogCapture.h"
#include "WalletFixture.h"
#include "writer/Generations.h"

#include "tests/support/FileFaults.h"

#include "wallet/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kox::test;

namespace {

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString settingsPath()
{
    return documentsPath("KOXSettings.json");
}

QByteArray const defaultText = "{\n    \"Dummy\": 0\n}\n";

// The settings file and whatever its saves left beside it.
QStringList settingsEntries()
{
    return QDir(documents()).entryList({"KOXSettings.json*"}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

bool failureLogged(QStringList const& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](QString const& line) { return line.startsWith("Unable to") && line.contains("the settings file"); });
}

// What the next start of the program installs from the file.
QNetworkProxy proxyAtNextStart()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    SettingsFile next;
    next.read(SettingsFile::LoadProxy);
    return QNetworkProxy::applicationProxy();
}

void expectProxy(QNetworkProxy const& proxy, QNetworkProxy const& expected)
{
    EXPECT_EQ(proxy.type(), expected.type());
    EXPECT_EQ(proxy.hostName(), expected.hostName());
    EXPECT_EQ(proxy.port(), expected.port());
}

int errorFor(kox::test::FileFaults::Step step)
{
    return step == kox::test::FileFaults::Step::Write ? ENOSPC : EIO;
}

class SettingsSaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(documents());
        for (QString const& entry : settingsEntries())
            QFile::remove(documents() + "/" + entry);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }
};

// A save of the settings as the program makes it: a proxy saved over older settings, or the
// default document of a first start, written by the object as it opens an empty file.
struct SaveCase {
    char const* what;
    bool firstStart;
    QByteArray before;   // "<unreadable>": no file
    QByteArray after;
};

std::vector<SaveCase> saveCases()
{
    return {{"a proxy saved over older settings", false, settingsGenerationText(0), settingsGenerationText(1)},
            {"the first start", true, "<unreadable>", defaultText}};
}

void prepare(SaveCase const& c, std::optional<SettingsFile>& settings)
{
    if (c.firstStart)
        return;
    writeFile(settingsPath(), c.before);
    settings.emplace();
    QNetworkProxy::setApplicationProxy(generationProxy(1));
}

void save(SaveCase const& c, std::optional<SettingsFile>& settings)
{
    if (c.firstStart)
        settings.emplace();
    else
        settings->write(SettingsFile::SaveProxy);
}

// After a save that failed, or ran into a full disk: the file holds the old settings or the new
// ones, no failure was logged only when it holds the new, and the next start reads it. The same
// object then saves again, and leaves nothing beside the file.
void checkAfterFault(SaveCase const& c, std::optional<SettingsFile>& settings, bool logged)
{
    QByteArray const content = fileContent(settingsPath());
    // The open that makes the file for a first start may have gone through.
    EXPECT_TRUE(content == c.before || content == c.after || (c.firstStart && content.isEmpty())) << content.toStdString();
    if (!logged) {
        EXPECT_EQ(content, c.after);
    }
    QNetworkProxy const read = proxyAtNextStart();
    if (content == settingsGenerationText(0))
        expectProxy(read, generationProxy(0));
    else if (content == settingsGenerationText(1))
        expectProxy(read, generationProxy(1));
    else
        EXPECT_EQ(read.type(), QNetworkProxy::NoProxy);

    QNetworkProxy::setApplicationProxy(generationProxy(2));
    QtLogCapture log;
    settings->write(SettingsFile::SaveProxy);
    EXPECT_EQ(log.lines(), QStringList());
    expectProxy(proxyAtNextStart(), generationProxy(2));
    EXPECT_EQ(settingsEntries(), QStringList{"KOXSettings.json"});
}

// Runs the save from a fresh start with the faults that plan sets; answers the calls it made
// and whether a failure was logged.
template <typename Plan>
std::pair<std::vector<FileFaults::Call>, bool> saveUnderFaults(SaveCase const& c, std::optional<SettingsFile>& settings,
                                                                Plan const& plan)
{
    settings.reset();
    for (QString const& entry : settingsEntries())
        QFile::remove(documents() + "/" + entry);
    prepare(c, settings);
    QtLogCapture log;
    FileFaults faults(documents().toStdString());
    plan(faults);
    save(c, settings);
    return {faults.calls(), failureLogged(log.lines())};
}

} // namespace

TEST_F(SettingsSaveFaults, FailureAtAnyStepLeavesTheOldOrTheNewSettingsAndOnlyTheNewIsTakenForSaved)
{
    for (SaveCase const& c : saveCases()) {
        std::optional<SettingsFile> settings;
        std::vector<FileFaults::Call> const steps = saveUnderFaults(c, settings, [](FileFaults&) {}).first;
        ASSERT_EQ(fileContent(settingsPath()), c.after) << c.what;
        ASSERT_GE(steps.size(), 4u) << c.what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + ", failing step " + std::to_string(i) + ": " + stepName(steps[i].step) +
                         " " + steps[i].path);
            bool const logged =
                saveUnderFaults(c, settings, [&](FileFaults& faults) { faults.failCall(i, errorFor(steps[i].step)); }).second;
            checkAfterFault(c, settings, logged);
        }
    }
}

TEST_F(SettingsSaveFaults, FullDiskAtAnyPointLeavesTheOldOrTheNewSettings)
{
    for (SaveCase const& c : saveCases()) {
        std::vector<std::size_t> budgets{static_cast<std::size_t>(c.after.size()) - 1};
        for (std::size_t bytes = 0; bytes < static_cast<std::size_t>(c.after.size()); bytes += 7)
            budgets.push_back(bytes);
        for (std::size_t const budget : budgets) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(budget) + " bytes free");
            std::optional<SettingsFile> settings;
            bool const logged = saveUnderFaults(c, settings, [&](FileFaults& faults) { faults.limitSpace(budget); }).second;
            EXPECT_TRUE(logged);
            checkAfterFault(c, settings, logged);
        }
    }
}

TEST_F(SettingsSaveFaults, WriterKilledAtRandomPointsLeavesWholeSettingsNoOlderThanReported)
{
    writeFile(settingsPath(), settingsGenerationText(0));
    // Fewer kills than for the key store, whose saves go through the same replacement: this
    // checks what the settings object does around it.
    KillRun const run = killRepeatedly({"settings"}, killBudget(120, 40, 8), settingsPath(), 0, settingsGenerationText,
                                       [](int generation) { expectProxy(proxyAtNextStart(), generationProxy(generation)); });
    ASSERT_FALSE(HasFailure());
    std::printf("%d kills of settings saves survived: %d with the next generation in place but not yet reported, "
                "%zu files left beside\n", run.kills, run.inProgress, run.leftovers.size());
    // Whatever the kills left beside the file, the next save clears.
    SettingsFile settings;
    QNetworkProxy::setApplicationProxy(generationProxy(run.current + 1));
    settings.write(SettingsFile::SaveProxy);
    EXPECT_EQ(fileContent(settingsPath()), settingsGenerationText(run.current + 1));
    EXPECT_EQ(settingsEntries(), QStringList{"KOXSettings.json"});
}
