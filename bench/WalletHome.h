#pragma once

// What a benchmark of the wallet's window needs: a throw-away HOME with a key store of the main
// account in it, and an application that draws offscreen. Include it in one file of a program.
#include "bench/AccountTxReply.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// Before anything opens the settings file or a key store: only a throw-away HOME will do.
__attribute__((constructor(101))) inline void refuseARealHome()
{
    char const* home = std::getenv("HOME");
    char const* fresh = std::getenv("KOX_FRESH_HOME");
    if (home && fresh && std::strcmp(home, fresh) == 0)
        return;
    std::fprintf(stderr, "Run this benchmark through tests/support/fresh-home: it writes a key store into HOME.\n");
    std::_Exit(2);
}

inline void writeStore()
{
    QString const folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    QFile file(folder + "/keyStore.json");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QJsonArray const accounts{QJsonObject{{"account_id", mainAccountAddress()},
                                          {"private_key", QString::fromStdString(mainAccountSecret())}}};
    file.write(QJsonDocument(QJsonObject{{"accounts", accounts}, {"main_account", 0}}).toJson());
}

// The benchmarks of a program whose window draws on no screen.
inline int runWindowBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

} // namespace bench
