/*
 * Answers one JSON request text of a client against the ledger. answer refuses text with repeated
 * member names, parses it, and dispatches on "command" to one of four handlers. Each handler
 * returns a success or error envelope built by success or failure. account_info and account_tx
 * only read the ledger, and submit hands the decoded blob to submitTransaction. subscribe changes
 * the caller's Subscription, which lasts across the requests of one client, and keeps its accounts
 * sorted and unique so that follows can binary-search them.
 */
#include "Commands.h"

#include "Submission.h"

#include "foundation/Hex.h"
#include "json/MemberNames.h"
#include "protocol/Tokens.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace ledger {

namespace {

// The request's id is echoed only when present, whatever its JSON type.
QJsonObject success(QJsonObject const& request, QJsonObject const& result)
{
    QJsonObject reply{{QStringLiteral("result"), result}, {QStringLiteral("status"), QStringLiteral("success")},
                      {QStringLiteral("type"), QStringLiteral("response")}};
    if (request.contains(QLatin1String("id")))
        reply.insert(QStringLiteral("id"), request.value(QLatin1String("id")));
    return reply;
}

// QJsonDocument writes only objects and arrays, so the value is wrapped as a member with an empty
// name. For "ab", {"":"ab"} is 9 bytes, and 9-5=4: the bytes of "ab" with its quotes.
int compactSize(QJsonValue const& value)
{
    QJsonObject const wrapped{{QString(), value}};
    // Less the braces, the empty name's quotes and its colon.
    return QJsonDocument(wrapped).toJson(QJsonDocument::Compact).size() - 5;
}

// The request's members, in order, as far as they fit in largestQuote bytes; one too long for the
// room left is passed over.
QJsonObject excerpt(QJsonObject const& request)
{
    QJsonObject quoted;
    // Two bytes are kept for the excerpt's own braces.
    int room = largestQuote - 2;
    for (auto member = request.begin(); member != request.end(); ++member) {
        // Its name written out, the colon and the comma that sets it apart.
        int const size = compactSize(member.key()) + compactSize(member.value()) + 2;
        // The loop skips a member rather than stopping, so a smaller member later in key order can
        // still fit.
        if (size > room)
            continue;
        room -= size;
        quoted.insert(member.key(), member.value());
    }
    return quoted;
}

QJsonObject failure(QJsonObject const& request, char const* error, QString const& message)
{
    QJsonObject reply{{QStringLiteral("error"), QLatin1String(error)},
                      {QStringLiteral("error_message"), message},
                      {QStringLiteral("request"), excerpt(request)},
                      {QStringLiteral("status"), QStringLiteral("error")},
                      {QStringLiteral("type"), QStringLiteral("response")}};
    if (request.contains(QLatin1String("id")))
        reply.insert(QStringLiteral("id"), request.value(QLatin1String("id")));
    return reply;
}

QJsonObject missingField(QJsonObject const& request, char const* field)
{
    return failure(request, "invalidParams", QStringLiteral("Missing field '%1'.").arg(QLatin1String(field)));
}

// The account a request names, or the error reply that says why there is none.
Account const* namedAccount(QJsonObject const& request, Ledger const& ledger, QString& address, QJsonObject& error)
{
    // There are three ways to fail. A non-string gives a missing-field error, text that is no
    // account gives actMalformed, and a valid account the ledger lacks gives actNotFound. address
    // is set once the value is a string.
    QJsonValue const value = request.value(QLatin1String("account"));
    if (!value.isString()) {
        error = missingField(request, "account");
        return nullptr;
    }
    address = value.toString();
    if (!ondine::accountFromText(address.toStdString())) {
        error = failure(request, "actMalformed", QStringLiteral("Account malformed."));
        return nullptr;
    }
    Account const* account = ledger.account(address);
    if (!account)
        error = failure(request, "actNotFound", QStringLiteral("Account not found."));
    return account;
}

QJsonObject accountInfo(QJsonObject const& request, Ledger const& ledger)
{
    QString address;
    QJsonObject error;
    Account const* account = namedAccount(request, ledger, address, error);
    if (!account)
        return error;
    // Flags and OwnerCount are always 0. Only the balance and sequence come from the ledger.
    QJsonObject const data{{QStringLiteral("Account"), address},
                           {QStringLiteral("Balance"), QString::number(account->balance)},
                           {QStringLiteral("Flags"), 0},
                           {QStringLiteral("LedgerEntryType"), QStringLiteral("AccountRoot")},
                           {QStringLiteral("OwnerCount"), 0},
                           {QStringLiteral("Sequence"), static_cast<qint64>(account->sequence)}};
    return success(request, {{QStringLiteral("account_data"), data},
                             {QStringLiteral("ledger_index"), static_cast<qint64>(ledger.closedIndex())},
                             {QStringLiteral("validated"), true}});
}

QJsonObject accountTx(QJsonObject const& request, Ledger const& ledger)
{
    QString address;
    QJsonObject error;
    Account const* account = namedAccount(request, ledger, address, error);
    if (!account)
        return error;
    std::vector<QJsonObject> const& history = account->history;
    auto const size = static_cast<qint64>(history.size());
    // A missing or non-boolean "forward" reads as false, so the page runs newest first.
    bool const forward = request.value(QLatin1String("forward")).toBool();

    int limit = accountTxPageLimit;
    if (request.contains(QLatin1String("limit"))) {
        // A non-number reads as -1 and fails the check. The limit 500 becomes 200, while 0 and 2.5
        // are refused.
        double const asked = request.value(QLatin1String("limit")).toDouble(-1);
        if (!(asked >= 1) || std::floor(asked) != asked)
            return failure(request, "invalidParams", QStringLiteral("Invalid field 'limit'."));
        limit = static_cast<int>(std::min(asked, static_cast<double>(accountTxPageLimit)));
    }
    // The entry the page starts at, counted from the oldest: entries that come later go after
    // every one there is now, so a marker names the same entry however the history grows.
    qint64 next = forward ? 0 : size - 1;
    if (request.contains(QLatin1String("marker"))) {
        // The marker must be an object whose "entry" is a whole number in [0, size). A marker from
        // an earlier page stays valid as history grows, because indexes never shift.
        double const entry = request.value(QLatin1String("marker")).toObject().value(QLatin1String("entry")).toDouble(-1);
        if (!(entry >= 0) || entry >= static_cast<double>(size) || std::floor(entry) != entry)
            return failure(request, "invalidParams", QStringLiteral("Invalid field 'marker'."));
        next = static_cast<qint64>(entry);
    }

    QJsonArray transactions;
    int bytes = 0;
    while (next >= 0 && next < size && transactions.size() < limit) {
        QJsonObject const& entry = history[static_cast<std::size_t>(next)];
        // With the comma that sets it apart from the one before.
        int const entryBytes = QJsonDocument(entry).toJson(QJsonDocument::Compact).size() + 1;
        // The first entry is taken whatever its size, so every page makes progress even past
        // accountTxPageBytes.
        if (!transactions.isEmpty() && bytes + entryBytes > accountTxPageBytes)
            break;
        bytes += entryBytes;
        transactions.append(entry);
        next += forward ? 1 : -1;
    }
    QJsonObject result{{QStringLiteral("account"), address},
                       {QStringLiteral("ledger_index_max"), static_cast<qint64>(ledger.closedIndex())},
                       {QStringLiteral("ledger_index_min"), static_cast<qint64>(ledger.firstIndex())},
                       {QStringLiteral("limit"), limit},
                       {QStringLiteral("transactions"), transactions},
                       {QStringLiteral("validated"), true}};
    // A marker appears only while entries remain in the direction of travel. With 450 entries
    // going backward at limit 200, the pages are 449..250 (marker 249), then 249..50 (marker 49),
    // then 49..0 with no marker.
    if (next >= 0 && next < size)
        result.insert(QStringLiteral("marker"), QJsonObject{{QStringLiteral("entry"), next}});
    return success(request, result);
}

QJsonObject subscribe(QJsonObject const& request, Ledger const& ledger, Subscription& subscription)
{
    // Everything is checked before anything is followed: a refused request changes nothing.
    QJsonArray const accounts = request.value(QLatin1String("accounts")).toArray();
    std::vector<ondine::AccountIdentifier> named;
    named.reserve(static_cast<std::size_t>(accounts.size()));
    for (QJsonValue const account : accounts) {
        std::optional<ondine::AccountIdentifier> const identifier =
            account.isString() ? ondine::accountFromText(account.toString().toStdString()) : std::nullopt;
        if (!identifier)
            return failure(request, "actMalformed", QStringLiteral("Account malformed."));
        named.push_back(*identifier);
    }
    QJsonArray const streams = request.value(QLatin1String("streams")).toArray();
    // A stream that is not a string reads as empty text, so it is refused too.
    for (QJsonValue const stream : streams)
        if (stream.toString() != QLatin1String("ledger"))
            return failure(request, "malformedStream", QStringLiteral("Stream malformed."));
    // set_union needs both ranges sorted, and unique makes an account named twice count once. The
    // union of the two sorted, unique ranges stays sorted and unique, which follows relies on.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    std::vector<ondine::AccountIdentifier> followed;
    followed.reserve(subscription.accounts.size() + named.size());
    std::set_union(subscription.accounts.begin(), subscription.accounts.end(), named.begin(), named.end(),
                   std::back_inserter(followed));
    // The bound is checked on the union, so naming accounts already followed costs nothing. A
    // refusal returns before the subscription is touched.
    if (followed.size() > mostFollowedAccounts)
        return failure(request, "slowDown", QStringLiteral("A client follows at most %1 accounts.").arg(mostFollowedAccounts));

    // This drops the spare room that reserve set aside for accounts that were already followed.
    followed.shrink_to_fit();
    subscription.accounts = std::move(followed);
    // Without streams, the ledger flag keeps its earlier value. A request that names the ledger
    // stream gets the ledger's figures as its result.
    if (streams.isEmpty())
        return success(request, {});
    subscription.ledger = true;
    return success(request, ledger.ledgerFigures());
}

QJsonObject submit(QJsonObject const& request, Ledger& ledger)
{
    QJsonValue const blobText = request.value(QLatin1String("tx_blob"));
    if (!blobText.isString())
        return missingField(request, "tx_blob");
    std::string const hex = blobText.toString().toStdString();
    auto const [blob, isHex] = ondine::fromHex(hex);
    // An odd number of hex digits and an empty blob are refused, along with non-hex text.
    if (!isHex || blob.empty() || hex.size() % 2 != 0)
        return failure(request, "invalidParams", QStringLiteral("Invalid field 'tx_blob', not hex."));
    Submission const submission = submitTransaction(ledger, blob);
    // The submission's error token becomes the reply's "error" code, and its message is passed
    // through unchanged.
    if (!submission.error.isEmpty())
        return failure(request, submission.error.toLatin1().constData(), submission.errorMessage);
    EngineResult const& verdict = submission.result;
    return success(request, {{QStringLiteral("engine_result"), verdict.token},
                             {QStringLiteral("engine_result_code"), verdict.code},
                             {QStringLiteral("engine_result_message"), verdict.message},
                             {QStringLiteral("status"), QStringLiteral("success")},
                             {QStringLiteral("tx_blob"), blobText}});
}

} // namespace

bool Subscription::follows(ondine::AccountIdentifier const& account) const
{
    // This is correct only because subscribe keeps accounts sorted and without repeats.
    return std::binary_search(accounts.begin(), accounts.end(), account);
}

QJsonObject answer(QString const& requestText, Ledger& ledger, Subscription& subscription, QString* command)
{
    // Clearing first leaves command empty on every early return below.
    if (command)
        command->clear();
    // Qt's reader never frees a value that a repeated member name replaces: a request the scan
    // refuses is not read.
    QByteArray const text = requestText.toUtf8();
    if (Json::scanMemberNames({text.constData(), static_cast<std::size_t>(text.size())}).refused())
        return failure({}, "jsonInvalid", QStringLiteral("Unable to parse request."));
    QJsonDocument const document = QJsonDocument::fromJson(text);
    // An array, a scalar or text that does not parse gets jsonInvalid with an empty request, so
    // nothing is quoted and no id is echoed.
    if (!document.isObject())
        return failure({}, "jsonInvalid", QStringLiteral("Unable to parse request."));
    QJsonObject const request = document.object();
    QJsonValue const commandValue = request.value(QLatin1String("command"));
    if (!commandValue.isString())
        return missingField(request, "command");
    QString const name = commandValue.toString();
    // Only a command the server knows is named back: a caller that counts requests by it keeps
    // five counts, whatever names its clients make up.
    auto const known = [&](char const* candidate) {
        // The comparison is exact and case-sensitive. command is set only on a match, so an
        // unknown name leaves it empty.
        bool const is = name == QLatin1String(candidate);
        if (is && command)
            *command = name;
        return is;
    };
    if (known("account_info"))
        return accountInfo(request, ledger);
    if (known("account_tx"))
        return accountTx(request, ledger);
    if (known("subscribe"))
        return subscribe(request, ledger, subscription);
    if (known("submit"))
        return submit(request, ledger);
    // The unknown name is still quoted back in the reply's excerpt, though not through command.
    return failure(request, "unknownCmd", QStringLiteral("Unknown method."));
}

} // namespace ledger
