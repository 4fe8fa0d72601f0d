#include "Hostility.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ledger {

namespace {

// Far beyond any message of the protocol, yet small enough to send hundreds of in a soak.
constexpr int oversizedPadding = 256 * 1024;

QString textOf(QJsonObject const& message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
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

Hostility::Outgoing Hostility::distort(QJsonObject const& message)
{
    ++counts_.messages;
    Outgoing out;
    QString const text = textOf(message);
    int const roll = below(100);
    if (roll < 55) {
        ++counts_.whole;
        out.texts.push_back({text});
    } else if (roll < 60) {
        ++counts_.malformed;
        QString garbage = QStringLiteral("{\"id\": %1, \"result\": ").arg(below(8));
        for (int n = below(64); n > 0; --n)
            garbage += QChar(static_cast<char16_t>(0x20 + below(0x5F)));
        out.texts.push_back({garbage});
    } else if (roll < 65) {
        ++counts_.truncated;
        out.texts.push_back({text.left(below(text.size()))});
    } else if (roll < 67) {
        ++counts_.oversized;
        QJsonObject inflated = message;
        inflated.insert(QStringLiteral("padding"), QString(oversizedPadding, QLatin1Char('x')));
        out.texts.push_back({textOf(inflated)});
    } else if (roll < 72) {
        ++counts_.duplicated;
        out.texts.push_back({text});
        out.texts.push_back({text});
    } else if (roll < 77 && !held_) {
        ++counts_.reordered;
        held_ = text;
        return out;
    } else if (roll < 82) {
        ++counts_.wronglyTyped;
        out.texts.push_back({textOf(retyped(message))});
    } else if (roll < 87) {
        ++counts_.unaskedIds;
        QJsonObject unasked = message;
        unasked.insert(QStringLiteral("id"), 1000000 + below(1000000));
        if (!unasked.contains(QLatin1String("result")))
            unasked.insert(QStringLiteral("result"), QJsonObject());
        out.texts.push_back({textOf(unasked)});
    } else if (roll < 94) {
        ++counts_.stalls;
        out.texts.push_back({text, 50 + below(250)});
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
