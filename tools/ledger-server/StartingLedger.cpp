/*
 * Builds a Ledger from a JSON description or from --account style arguments. readStartingLedger
 * refuses text with repeated member names before Qt parses it, reads the optional fees, reserves
 * and first index through readFigure, then adds each account and appends its history entries in
 * file order. wholeNumber is the one check every figure passes, whether given as a JSON number or
 * as a decimal string.
 */
#include "StartingLedger.h"

#include "json/MemberNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace ledger {

namespace {

// A whole, non-negative number up to the limit, or nothing.
std::optional<qint64> wholeNumber(QJsonValue const& value, qint64 limit)
{
    // Strings are read as base-10 integers, so a figure beyond a double's exact range can still be
    // given exactly.
    if (value.isString()) {
        bool ok = false;
        qint64 const number = value.toString().toLongLong(&ok, 10);
        return ok && number >= 0 && number <= limit ? std::optional<qint64>(number) : std::nullopt;
    }
    double const number = value.toDouble(-1);
    // Numbers must be whole and from 0 to limit; the negated comparison also turns away NaN, and a
    // non-number fails through isDouble.
    if (!value.isDouble() || !(number >= 0) || number > static_cast<double>(limit) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool readFigure(QJsonObject const& document, char const* key, qint64 limit, qint64& figure, QString& failure)
{
    QJsonValue const value = document.value(QLatin1String(key));
    // An absent member keeps the caller's default; a present null, text or fraction is an error.
    if (value.isUndefined())
        return true;
    auto const number = wholeNumber(value, limit);
    if (!number) {
        failure = QStringLiteral("\"%1\" must be a whole number from 0 to %2").arg(QLatin1String(key)).arg(limit);
        return false;
    }
    figure = *number;
    return true;
}

constexpr qint64 maxDrops = 100000000000LL * 1000000LL;
constexpr qint64 maxUInt32 = std::numeric_limits<std::uint32_t>::max();

} // namespace

std::unique_ptr<Ledger> readStartingLedger(QByteArray const& text, QString& failure)
{
    // Qt's reader never frees a value that a repeated member name replaces.
    if (Json::scanMemberNames({text.constData(), static_cast<std::size_t>(text.size())}).refused()) {
        failure = QStringLiteral("the starting ledger %1").arg(QLatin1String(Json::refusalReason));
        return nullptr;
    }
    QJsonParseError parseError;
    QJsonDocument const document = QJsonDocument::fromJson(text, &parseError);
    if (!document.isObject()) {
        failure = QStringLiteral("the starting ledger is not a JSON object: %1").arg(parseError.errorString());
        return nullptr;
    }
    QJsonObject const description = document.object();
    LedgerSettings settings;
    // Read into a qint64 for readFigure; its limit of 2^32 - 2 keeps the narrowing cast below
    // exact.
    qint64 firstIndex = settings.firstIndex;
    if (!readFigure(description, "fee_base", maxDrops, settings.feeBase, failure) || !readFigure(description, "fee_ref", maxDrops, settings.feeRef, failure)
        || !readFigure(description, "reserve_base", maxDrops, settings.reserveBase, failure)
        || !readFigure(description, "reserve_inc", maxDrops, settings.reserveInc, failure)
        || !readFigure(description, "ledger_index", maxUInt32 - 1, firstIndex, failure))
        return nullptr;
    settings.firstIndex = static_cast<std::uint32_t>(firstIndex);

    auto ledger = std::make_unique<Ledger>(settings);
    // A missing "accounts" gives an empty array and a ledger with no accounts; an element that is
    // not an object reads as an empty one.
    for (QJsonValue const element : description.value(QLatin1String("accounts")).toArray()) {
        QJsonObject const entry = element.toObject();
        QString const address = entry.value(QLatin1String("account")).toString();
        qint64 balance = 0;
        qint64 sequence = 1;
        if (!readFigure(entry, "balance", maxDrops, balance, failure) || !readFigure(entry, "sequence", maxUInt32, sequence, failure)
            || !ledger->addAccount(address, balance, static_cast<std::uint32_t>(sequence), failure)) {
            // The reason from readFigure or addAccount is kept and prefixed with the address.
            failure = QStringLiteral("account %1: %2").arg(address, failure);
            return nullptr;
        }
        for (QJsonValue const past : entry.value(QLatin1String("history")).toArray()) {
            if (!past.toObject().value(QLatin1String("tx")).isObject()) {
                failure = QStringLiteral("account %1: a history entry without a \"tx\" object").arg(address);
                return nullptr;
            }
            // Each entry must hold a "tx" object and fit in largestStartingEntry as compact JSON;
            // the first that does not ends the whole read.
            if (QJsonDocument(past.toObject()).toJson(QJsonDocument::Compact).size() > largestStartingEntry) {
                failure = QStringLiteral("account %1: a history entry of more than %2 bytes").arg(address).arg(largestStartingEntry);
                return nullptr;
            }
            ledger->account(address)->history.push_back(past.toObject());
        }
    }
    return ledger;
}

bool addAccountArgument(Ledger& ledger, QString const& argument, QString& failure)
{
    int const separator = argument.indexOf(QLatin1Char('='));
    // The address is everything before the first '=': "rAbc=500" gives balance 500, "rAbc" gives
    // 0, and "rAbc=" fails, an empty string being no number.
    QString const address = separator < 0 ? argument : argument.left(separator);
    qint64 balance = 0;
    if (separator >= 0) {
        auto const drops = wholeNumber(QJsonValue(argument.mid(separator + 1)), maxDrops);
        if (!drops) {
            failure = QStringLiteral("%1: the balance must be whole drops from 0 to %2").arg(argument).arg(maxDrops);
            return false;
        }
        balance = *drops;
    }
    return ledger.addAccount(address, balance, 1, failure);
}

} // namespace ledger
