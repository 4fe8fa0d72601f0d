#pragma once

// A JSON value of many small objects, of which Qt's reader makes a container each: what a hostile
// server hides behind a name that Qt's reader never frees.
#include <QString>

namespace bench {

// About six MB: 150,000 rows of two members.
inline QString const& sixMegabytesOfSmallObjects()
{
    static QString const text = [] {
        QString value = QStringLiteral("{\"rows\": [");
        for (int row = 0; row < 150000; ++row)
            value += QStringLiteral("%1{\"n\": %2, \"text\": \"padding of a row\"}").arg(row ? "," : "").arg(row);
        return value + QStringLiteral("]}");
    }();
    return text;
}

} // namespace bench
