#include "Hostility.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace ledger {

namespace {

// Far beyond any message of the protocol, yet small enough to send hundreds of in a soak.
constexpr int oversizedPadding = 256 * 1024;

// A value of some 32,000 small objects in 256,000 bytes: Qt's reader makes a container of each,
// some twenty times the text's size in all.
QString const& manySmallObjects()
{
    static QString const value = [] {
        QString text = QStringLiteral("[");
        for (int n = 0; n < 32000; ++n)
            text += QStringLiteral("{\"n\":%1},").arg(n % 10);
        text.back() = QLatin1Char(']');
        return text;
    }();
    return value;
}

// Names Qt's reader takes as one while they differ as text. It compares a name written with
// escapes to one written without code point by code point, reading a lone surrogate as U+FFFD,
// and two names written without escapes only up to a zero character. A backslash before a byte
// past ASCII is an escape JSON does not define; a text frame carries no such lone byte (a
// client's socket refuses text that is not UTF-8), so that form has the character U+0080 after
// the backslash instead, which Qt's reader refuses outright.
struct NamePair {
    QString first;
    QString second;
};

std::vector<NamePair> const& mergedNamePairs()
{
    static std::vector<NamePair> const pairs{
        {QStringLiteral("\\ud800"), QString(QChar(0xFFFD))},
        {QStringLiteral("\\udfff"), QString(QChar(0xFFFD))},
        {QStringLiteral("\\ude00"), QString(QChar(0xFFFD))},
        {QStringLiteral("\\") + QChar(0x80), QString(QChar(0xFFFD))},
        {QChar(0) + QStringLiteral("a"), QChar(0) + QStringLiteral("b")},
    };
    return pairs;
}

QString textOf(QJsonObject const& message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// The object's text with those members first.
QString withMembersFirst(QString const& text, QString const& members)
{
    if (!text.startsWith(QLatin1Char('{')))
        return text;
    bool const empty = text.midRef(1).trimmed() == QLatin1String("}");
    return QLatin1Char('{') + members + (empty ? QString() : QStringLiteral(",")) + text.mid(1);
}

} // namespace

Hostility::Hostility(std::uint32_t seed) : random_(seed) {}

int Hostility::below(int bound)
{
    return std::uniform_int_distribution<int>(0, bound - 1)(random_);
}

// One member, at the top or in "result", takes a value of another JSON type.
QJsonObject Hostility::retyped(QJsonObject message)
{
    bool const inResult = message.value(QLatin1String("result")).isObject() && below(2) == 0;
    QJsonObject target = inResult ? message.value(QLatin1String("result")).toObject() : message;
    // Mostly a number: the figures a client shows are numbers.
    QStringList keys = target.keys();
    QStringList numbers;
    for (QString const& key : keys)
        if (target.value(key).isDouble())
            numbers << key;
    if (!numbers.isEmpty() && below(4) != 0)
        keys = numbers;
    if (keys.isEmpty())
        return message;
    QString const key = keys.at(below(keys.size()));
    QJsonValue const value = target.value(key);
    QJsonValue replacement;
    if (value.isDouble())
        replacement = QStringLiteral("%1").arg(value.toDouble());
    else if (value.isString())
        replacement = below(2) == 0 ? QJsonValue(12345.5) : QJsonValue(QJsonArray{value});
    else if (value.isObject())
        replacement = QJsonArray{value};
    else
        replacement = QJsonObject{{QStringLiteral("value"), value}};
    target.insert(key, replacement);
    if (inResult)
        message.insert(QStringLiteral("result"), target);
    return message;
}

// The first name takes the large value, the one Qt drops unfreed. Half the time the names are
// "\ud800" and a raw U+FFFD, the other forms sharing the rest.
QString Hostility::withMergedNames(QString const& text)
{
    std::vector<NamePair> const& pairs = mergedNamePairs();
    NamePair const& pair = below(2) == 0 ? pairs.front() : pairs.at(1 + below(static_cast<int>(pairs.size()) - 1));
    return withMembersFirst(text, QStringLiteral("\"%1\":%2,\"%3\":0").arg(pair.first, manySmallObjects(), pair.second));
}

// Well-formed but for its depth: a reader that follows it level by level holds every level.
QString Hostility::withDeepNesting(QString const& text)
{
    int const levels = 64 * 1024 + below(64 * 1024);
    return withMembersFirst(text,
                            QStringLiteral("\"nested\":") + QString(levels, QLatin1Char('[')) + QString(levels, QLatin1Char(']')));
}

QString Hostility::failedTransaction(QString const& account, qint64 ledgerIndex, int n)
{
    static char const* const results[] = {"tecUNFUNDED_PAYMENT", "tefPAST_SEQ", "terPRE_SEQ", "tecPATH_DRY", "tecNO_DST"};
    return QStringLiteral(R"({"engine_result":"%1","ledger_index":%2,"transaction":{"Account":"%3","TransactionType":"Payment"},)"
                          R"("type":"transaction","validated":true})")
        .arg(QLatin1String(results[n % 5]))
        .arg(ledgerIndex)
        .arg(account);
}

Hostility::Outgoing Hostility::distort(QJsonObject const& message)
{
    ++counts_.messages;
    Outgoing out;
    QString const text = textOf(message);
    int const roll = below(100);
    if (roll < 45) {
        ++counts_.whole;
        out.texts.push_back({text});
    } else if (roll < 50) {
        ++counts_.malformed;
        QString garbage = QStringLiteral("{\"id\": %1, \"result\": ").arg(below(8));
        for (int n = below(64); n > 0; --n)
            garbage += QChar(static_cast<char16_t>(0x20 + below(0x5F)));
        out.texts.push_back({garbage});
    } else if (roll < 55) {
        ++counts_.truncated;
        out.texts.push_back({text.left(below(text.size()))});
    } else if (roll < 57) {
        ++counts_.oversized;
        QJsonObject inflated = message;
        inflated.insert(QStringLiteral("padding"), QString(oversizedPadding, QLatin1Char('x')));
        out.texts.push_back({textOf(inflated)});
    } else if (roll < 62) {
        ++counts_.duplicated;
        out.texts.push_back({text});
        out.texts.push_back({text});
    } else if (roll < 67 && !held_) {
        ++counts_.reordered;
        held_ = text;
        return out;
    } else if (roll < 72) {
        ++counts_.wronglyTyped;
        out.texts.push_back({textOf(retyped(message))});
    } else if (roll < 77) {
        ++counts_.unaskedIds;
        QJsonObject unasked = message;
        unasked.insert(QStringLiteral("id"), 1000000 + below(1000000));
        if (!unasked.contains(QLatin1String("result")))
            unasked.insert(QStringLiteral("result"), QJsonObject());
        out.texts.push_back({textOf(unasked)});
    } else if (roll < 84) {
        ++counts_.stalls;
        out.texts.push_back({text, 50 + below(250)});
    } else if (roll < 90) {
        ++counts_.mergedNames;
        out.texts.push_back({withMergedNames(text)});
    } else if (roll < 92) {
        ++counts_.deeplyNested;
        out.texts.push_back({withDeepNesting(text)});
    } else if (roll < 94) {
        bool const unread = roll == 93;
        ++(unread ? counts_.unreadFloods : counts_.unansweredFloods);
        out.texts.push_back({text});
        out.failedTransactions = 2000 + below(8000);
        out.quietLedgers = 10 + below(30);
        out.unread = unread;
    } else if (roll < 97) {
        ++counts_.disconnections;
        ++counts_.closings;
        out.texts.push_back({text});
        out.disconnect = true;
        out.closes = true;
    } else {
        ++counts_.disconnections;
        out.disconnect = true;
    }
    if (held_ && !out.disconnect) {
        out.texts.push_back({*held_});
        held_.reset();
    }
    return out;
}

} // namespace ledger
