#include <QApplication>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// The wallet under test writes and deletes key stores in the Documents folder of HOME, and its
// settings file is made there before main. CTest runs this program with a fresh HOME; started
// any other way it starts itself again the same way, before anything else of it runs.
__attribute__((constructor(101))) void restartInAFreshHome(int argc, char** argv)
{
    char const* home = std::getenv("HOME");
    char const* fresh = std::getenv("KOX_FRESH_HOME");
    if (home && fresh && std::strcmp(home, fresh) == 0)
        return;
    char self[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        std::vector<char*> arguments{const_cast<char*>(KOX_FRESH_HOME_SCRIPT), self};
        arguments.insert(arguments.end(), argv + 1, argv + argc);
        arguments.push_back(nullptr);
        execv(KOX_FRESH_HOME_SCRIPT, arguments.data());
    }
    std::fprintf(stderr, "Run this program through ctest or %s: it must not touch your own Documents folder.\n",
                 KOX_FRESH_HOME_SCRIPT);
    std::_Exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    // Listing the tests runs this program outside CTest's environment too: never reach for a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Times show in local time: make it the same on every machine.
    qputenv("TZ", "UTC");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
