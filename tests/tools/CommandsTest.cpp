/*
 * Drives the command handler through answer(), feeding it request text together with a Ledger and
 * a Subscription that the fixture owns, and checks the replies to account_info, account_tx paging,
 * subscribe, submit and refused requests. Before each fixture test, Alice gets a funded account
 * with a two-entry history. giveCarolHistory builds larger histories, which pagesOfCarol walks by
 * putting each reply's marker into the next request. The last tests run without the fixture and
 * check ledger closing, the starting-ledger reader and account arguments.
 */
#include "Commands.h"
#include "Ledger.h"
#include "StartingLedger.h"

#include "tests/support/GoldenPayment.h"
#include "tests/support/NumberedKeys.h"

#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdio>

using namespace ledger;

namespace {

// Writes the number as 64 zero-padded uppercase hex digits, so 1 becomes 63 zeros and a 1. It
// reads them as a secret key and returns the text address of the account that key's public key
// derives, so a given scalar always gives the same address.
QString addressOf(int scalar)
{
    // 64 digits plus the terminating null that snprintf writes.
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064X", scalar);
    // The parsed key is dereferenced unchecked, so the scalar must give a key that the parser
    // accepts.
    auto const secret = ondine::secretKeyFromHex(hex);
    return QString::fromStdString(ondine::accountToText(ondine::accountIdOf(ondine::derivePublicKey(*secret))));
}

// Dereferenced unchecked, so only call it with an address that parses, such as one from addressOf.
ondine::AccountIdentifier identifierOf(QString const& address)
{
    return *ondine::accountFromText(address.toStdString());
}

// The whitespace-free form is what answer() takes as request text, and it is also the form whose
// byte size the quote bounds are measured in.
QString compact(QJsonObject const& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Holds only the hash in its transaction, so hashesOf can read back the order the command sent.
QJsonObject entry(char const* hash)
{
    return {{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}}, {"tx", QJsonObject{{"hash", hash}}}, {"validated", true}};
}

// Missing result, transactions or hash members read as empty values, so a reply that is an error
// gives an empty list rather than failing.
QStringList hashesOf(QJsonObject const& reply)
{
    QStringList list;
    for (QJsonValue const element : reply.value("result").toObject().value("transactions").toArray())
        list << element.toObject().value("tx").toObject().value("hash").toString();
    return list;
}

class Commands : public ::testing::Test {
protected:
    // Runs before each fixture test, so each test starts with Alice at 1000000000 and sequence 5,
    // with history OLD then NEW stored oldest first.
    void SetUp() override
    {
        QString failure;
        // An ASSERT in SetUp ends the test before its body if the account is refused.
        ASSERT_TRUE(ledger.addAccount(alice, 1000000000, 5, failure)) << failure.toStdString();
        ledger.account(alice)->history = {entry("OLD"), entry("NEW")};
    }

    // Each request goes through its text form, as a client would send it, against the one ledger
    // and subscription, so what a test subscribes to carries over to its later requests.
    QJsonObject ask(QJsonObject const& request) { return answer(compact(request), ledger, subscription); }

    // Carol's history holds that many entries, the n-th of them (oldest first) with the hash
    // "H<n>" and padding of that many bytes in its transaction.
    void giveCarolHistory(int entries, int padding = 0)
    {
        QString failure;
        // Carol is added only on the first call; later calls in the same test only replace her
        // history.
        if (!ledger.account(carol)) {
            ASSERT_TRUE(ledger.addAccount(carol, 1000000000, 1, failure)) << failure.toStdString();
        }
        std::vector<QJsonObject>& history = ledger.account(carol)->history;
        // Clearing first means each call sets the whole history, with no leftovers from an earlier
        // case.
        history.clear();
        for (int n = 0; n < entries; ++n)
            history.push_back({{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}}},
                               {"tx", QJsonObject{{"hash", QString("H%1").arg(n)}, {"padding", QString(padding, 'p')}}},
                               {"validated", true}});
    }

    // The pages of Carol's history in turn, each asked with the marker of the one before (at most
    // that many): the hashes of each, and the limit each reply names.
    struct Pages {
        std::vector<QStringList> hashes;
        std::vector<int> limits;
        QStringList all() const
        {
            QStringList list;
            for (QStringList const& page : hashes)
                list += page;
            return list;
        }
    };
    // The caller's members, such as forward and limit, are kept on every page, and only the marker
    // is replaced. The walk ends at the first reply without a marker or after most requests.
    Pages pagesOfCarol(QJsonObject request, int most)
    {
        Pages seen;
        request.insert("command", "account_tx");
        request.insert("account", carol);
        for (int asked = 0; asked < most; ++asked) {
            QJsonObject const reply = ask(request);
            QJsonObject const result = reply.value("result").toObject();
            EXPECT_EQ(reply.value("status"), "success");
            seen.hashes.push_back(hashesOf(reply));
            seen.limits.push_back(result.value("limit").toInt());
            if (!result.contains("marker"))
                break;
            // The marker goes back exactly as received; the test never looks inside it.
            request.insert("marker", result.value("marker"));
        }
        return seen;
    }

    // Scalars 1 to 3 give three accounts. SetUp adds only Alice and giveCarolHistory adds Carol,
    // so Bob stays unknown to the ledger.
    QString const alice = addressOf(1);
    QString const bob = addressOf(2);
    QString const carol = addressOf(3);
    Ledger ledger;
    // Records what subscribe requests followed; the refusal tests check that it stays empty.
    Subscription subscription;
};

} // namespace

TEST_F(Commands, AccountInfoAnswersBalanceAndSequence)
{
    QJsonObject const reply = ask({{"id", 1}, {"command", "account_info"}, {"account", alice}});
    // The id comes back unchanged, so a client can match the reply to its request.
    EXPECT_EQ(reply.value("id"), 1);
    EXPECT_EQ(reply.value("status"), "success");
    EXPECT_EQ(reply.value("type"), "response");
    QJsonObject const data = reply.value("result").toObject().value("account_data").toObject();
    EXPECT_EQ(data.value("Account"), alice);
    // Balance is answered as a string while Sequence is a number.
    EXPECT_EQ(data.value("Balance"), "1000000000");
    EXPECT_EQ(data.value("Sequence"), 5);
    EXPECT_EQ(data.value("LedgerEntryType"), "AccountRoot");
}

TEST_F(Commands, AccountTxListsTheHistoryNewestFirstUnlessForward)
{
    // The two -1 bounds and forward false are the members a wallet sends; with forward false the
    // newest entry, NEW, comes first.
    QJsonObject const backward = ask({{"id", 3}, {"command", "account_tx"}, {"account", alice}, {"ledger_index_min", -1},
                                      {"ledger_index_max", -1}, {"forward", false}});
    EXPECT_EQ(backward.value("result").toObject().value("account"), alice);
    EXPECT_EQ(hashesOf(backward), QStringList({"NEW", "OLD"}));
    EXPECT_EQ(hashesOf(ask({{"id", 4}, {"command", "account_tx"}, {"account", alice}, {"forward", true}})), QStringList({"OLD", "NEW"}));
}

TEST_F(Commands, AccountTxSendsAPageOfTheNewestAndTheRestPageByPageAsItsMarkersAsk)
{
    // Two full default pages and five more, so a default walk takes three pages and the last one
    // holds five.
    int const entries = 2 * accountTxPageLimit + 5;
    giveCarolHistory(entries);
    QStringList newestFirst;
    for (int n = entries - 1; n >= 0; --n)
        newestFirst << QString("H%1").arg(n);
    QStringList const oldestFirst(newestFirst.rbegin(), newestFirst.rend());

    struct Case {
        char const* name;
        QJsonObject request;
        int limit;
    };
    // A limit above accountTxPageLimit is cut down to it; the expected limit is the one every
    // page's reply must name.
    Case const cases[] = {
        {"as a wallet asks", {{"ledger_index_min", -1}, {"ledger_index_max", -1}, {"forward", false}}, accountTxPageLimit},
        {"with no members", {}, accountTxPageLimit},
        {"forward", {{"forward", true}}, accountTxPageLimit},
        {"a smaller limit", {{"limit", 150}}, 150},
        {"a smaller limit forward", {{"limit", 7}, {"forward", true}}, 7},
        {"a larger limit", {{"limit", 100000}}, accountTxPageLimit},
    };
    for (Case const& c : cases) {
        Pages const seen = pagesOfCarol(c.request, entries);
        // Ceiling of entries over limit: with 25 entries and a limit of 7 this would be (25 + 6) /
        // 7 = 4 pages.
        ASSERT_EQ(static_cast<int>(seen.hashes.size()), (entries + c.limit - 1) / c.limit) << c.name;
        // Joined in order, the pages must hold each entry exactly once, in the direction the
        // request asked for.
        EXPECT_EQ(seen.all(), c.request.value("forward").toBool() ? oldestFirst : newestFirst) << c.name;
        for (std::size_t page = 0; page < seen.hashes.size(); ++page) {
            EXPECT_EQ(seen.limits[page], c.limit) << c.name;
            if (page + 1 < seen.hashes.size()) {
                // Every page but the last is full; only the last may be short.
                EXPECT_EQ(seen.hashes[page].size(), c.limit) << c.name << ", page " << page;
            }
        }
    }
    // The first page is the newest: what a wallet that asks for one page shows.
    EXPECT_EQ(pagesOfCarol({}, 1).hashes.front(), newestFirst.mid(0, accountTxPageLimit));

    // Entries that come after a page was sent do not move the pages that follow it.
    QJsonObject const first = ask({{"command", "account_tx"}, {"account", carol}});
    // Appends a copy of the oldest entry as a new newest one, while the marker from the first page
    // is still outstanding.
    ledger.account(carol)->history.push_back(ledger.account(carol)->history.front());
    QJsonObject const second =
        ask({{"command", "account_tx"}, {"account", carol}, {"marker", first.value("result").toObject().value("marker")}});
    // The second page still holds the next accountTxPageLimit entries of the order as it was
    // before the append.
    EXPECT_EQ(hashesOf(second), newestFirst.mid(accountTxPageLimit, accountTxPageLimit));
}

TEST_F(Commands, AnAccountTxPageHoldsAtMostItsBytesOfEntriesAndAtLeastOneEntry)
{
    struct Case {
        char const* name;
        int entries;
        int padding;
    };
    // Entries that fill the bytes before the count, and single entries larger than the bytes alone
    // (as large as a request the server takes).
    Case const cases[] = {
        {"entries of 100 KB", 50, 100000},
        {"entries of 1 MiB", 4, 1 << 20},
        {"entries past the bytes alone", 3, accountTxPageBytes + 1000},
    };
    for (Case const& c : cases) {
        // Each case replaces Carol's history, so its hash numbers start again at H0.
        giveCarolHistory(c.entries, c.padding);
        QJsonObject request{{"command", "account_tx"}, {"account", carol}};
        QStringList all;
        // At most one request per entry plus one, which bounds the loop even if markers never stop
        // coming.
        for (int asked = 0; asked <= c.entries; ++asked) {
            QJsonObject const reply = ask(request);
            QJsonObject const result = reply.value("result").toObject();
            QJsonArray const transactions = result.value("transactions").toArray();
            // A page is never empty, even when a single entry is larger than the byte bound alone.
            ASSERT_GE(transactions.size(), 1) << c.name;
            // The byte bound is checked only on pages of several entries, since a lone entry may
            // exceed it.
            if (transactions.size() > 1) {
                // The size is measured on the compact JSON of the transactions array alone,
                // without the rest of the reply.
                EXPECT_LE(QJsonDocument(transactions).toJson(QJsonDocument::Compact).size(), accountTxPageBytes) << c.name;
            }
            all += hashesOf(reply);
            if (!result.contains("marker"))
                break;
            request.insert("marker", result.value("marker"));
        }
        // Nothing is lost or repeated across pages, and the walk runs from newest to oldest: with
        // 4 entries, H3 comes first and H0 last.
        EXPECT_EQ(all.size(), c.entries) << c.name;
        // QStringList::value returns an empty string past the end, so a short list fails the check
        // instead of crashing.
        EXPECT_EQ(all.value(0), QString("H%1").arg(c.entries - 1)) << c.name;
        EXPECT_EQ(all.value(c.entries - 1), "H0") << c.name;
    }
}

// A caller counts requests by the command named back: only the server's own four are, so that
// no client grows the count by the names it makes up.
TEST_F(Commands, OnlyACommandTheServerKnowsIsNamedBack)
{
    struct Case {
        QString request;
        QString named;
    };
    Case const cases[] = {
        {compact({{"id", 1}, {"command", "account_info"}, {"account", alice}}), "account_info"},
        {compact({{"id", 2}, {"command", "submit"}}), "submit"},
        {compact({{"id", 3}, {"command", "made_up_7"}}), ""},
        {compact({{"id", 4}, {"command", QString(1000, 'x')}}), ""},
        {compact({{"id", 5}}), ""},
        {"not JSON", ""},
    };
    for (Case const& c : cases) {
        // Starting from a value that no case expects shows that answer() overwrites it, setting it
        // empty for any command it does not know.
        QString command = "before";
        // The fourth argument receives the command's name. submit is named even though its request
        // is refused for lacking tx_blob.
        answer(c.request, ledger, subscription, &command);
        // Cutting the request to 80 characters keeps the failure message short in the case with
        // the 1000-character command.
        EXPECT_EQ(command, c.named) << c.request.left(80).toStdString();
    }
}

TEST_F(Commands, RefusedRequestsGetErrorReplies)
{
    struct Case {
        char const* name;
        QString request;
        char const* error;
        char const* message;
    };
    // Alice has two entries, so a marker of entry 2 is past her history and -1 is before it. A
    // subscribe naming a bad account beside Alice is refused whole.
    Case const cases[] = {
        {"unknown account", compact({{"id", 2}, {"command", "account_info"}, {"account", bob}}), "actNotFound", "Account not found."},
        {"malformed account", compact({{"id", 2}, {"command", "account_tx"}, {"account", "rNotAnAddress"}}), "actMalformed",
         "Account malformed."},
        {"missing account", compact({{"id", 2}, {"command", "account_info"}}), "invalidParams", "Missing field 'account'."},
        {"bad subscribed account", compact({{"id", 2}, {"command", "subscribe"}, {"accounts", QJsonArray{alice, "x"}}}),
         "actMalformed", "Account malformed."},
        {"unknown stream", compact({{"id", 2}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger", "server"}}}),
         "malformedStream", "Stream malformed."},
        {"submit without blob", compact({{"id", 2}, {"command", "submit"}}), "invalidParams", "Missing field 'tx_blob'."},
        {"submit of no hex", compact({{"id", 2}, {"command", "submit"}, {"tx_blob", "12G4"}}), "invalidParams",
         "Invalid field 'tx_blob', not hex."},
        {"submit of odd hex", compact({{"id", 2}, {"command", "submit"}, {"tx_blob", "120"}}), "invalidParams",
         "Invalid field 'tx_blob', not hex."},
        {"unknown command", compact({{"id", 2}, {"command", "ledger_accept"}}), "unknownCmd", "Unknown method."},
        {"missing command", compact({{"id", 2}}), "invalidParams", "Missing field 'command'."},
        {"limit of none", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"limit", 0}}), "invalidParams",
         "Invalid field 'limit'."},
        {"negative limit", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"limit", -3}}), "invalidParams",
         "Invalid field 'limit'."},
        {"fractional limit", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"limit", 2.5}}), "invalidParams",
         "Invalid field 'limit'."},
        {"limit as text", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"limit", "10"}}), "invalidParams",
         "Invalid field 'limit'."},
        {"marker as text", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"marker", "next"}}), "invalidParams",
         "Invalid field 'marker'."},
        {"marker past the history",
         compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"marker", QJsonObject{{"entry", 2}}}}), "invalidParams",
         "Invalid field 'marker'."},
        {"marker before the history",
         compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"marker", QJsonObject{{"entry", -1}}}}), "invalidParams",
         "Invalid field 'marker'."},
        {"marker of no entry", compact({{"id", 2}, {"command", "account_tx"}, {"account", alice}, {"marker", QJsonObject{}}}),
         "invalidParams", "Invalid field 'marker'."},
    };
    for (Case const& c : cases) {
        QJsonObject const reply = answer(c.request, ledger, subscription);
        // Every refusal still echoes the id 2 that the request carried.
        EXPECT_EQ(reply.value("id"), 2) << c.name;
        EXPECT_EQ(reply.value("error"), c.error) << c.name;
        EXPECT_EQ(reply.value("error_message"), c.message) << c.name;
        EXPECT_EQ(reply.value("status"), "error") << c.name;
        // An error reply carries no result member at all.
        EXPECT_FALSE(reply.contains("result")) << c.name;
    }
    // Nothing refused is followed.
    EXPECT_FALSE(subscription.ledger);
    // Alice is not followed even though she was valid in the request that also named "x", so one
    // bad account stops the whole subscription.
    EXPECT_TRUE(subscription.accounts.empty());

    // Text the reader refuses: broken JSON, a name given twice, and names of the kinds the
    // starting-ledger test also refuses. Each of these texts also asks for the ledger stream.
    for (QString const& text : {QString("{not json"), QString(R"({"id": 2, "command": "subscribe", "streams": ["ledger"], "streams": []})"),
                                QString(R"({"id": 2, "command": "subscribe", "streams": ["ledger"], "\udfff": []})"),
                                QString("{\"id\": 2, \"command\": \"subscribe\", \"streams\": [\"ledger\"], \"\xEE\x80\x80\": [], \"\\ud800\\udc00\": []}")}) {
        QJsonObject const unread = answer(text, ledger, subscription);
        // Unread text gets jsonInvalid and no id, since no member of the request was taken from
        // it.
        EXPECT_EQ(unread.value("error"), "jsonInvalid") << text.toStdString();
        EXPECT_FALSE(unread.contains("id")) << text.toStdString();
        // The ledger stream named in each text must stay off.
        EXPECT_FALSE(subscription.ledger);
    }
}

TEST_F(Commands, AnErrorQuotesTheRequestWhenItIsShortAndAtMostAnExcerptOfItOtherwise)
{
    QJsonObject const shortRequest{{"id", 9}, {"command", "ledger_accept"}, {"note", "short"}};
    // A short request is quoted back whole under request.
    EXPECT_EQ(ask(shortRequest).value("request"), shortRequest);

    // 1 << 20 is 1048576 characters, far past any quote bound.
    QString const megabyte(1 << 20, 'x');
    struct Case {
        char const* name;
        QJsonObject request;
    };
    QJsonObject manyMembers{{"id", 9}, {"command", "ledger_accept"}};
    // 20000 small members, a request that is too large to quote whole without any single large
    // value.
    for (int n = 0; n < 20000; ++n)
        manyMembers.insert(QString("m%1").arg(n), n);
    Case const cases[] = {
        {"a member of a megabyte", {{"id", 9}, {"command", "ledger_accept"}, {"padding", megabyte}}},
        {"a command of a megabyte", {{"id", 9}, {"command", megabyte}}},
        {"many members", manyMembers},
        {"a megabyte of what is no command", {{"id", 9}, {"account", alice}, {"command", QJsonArray{megabyte}}}},
    };
    for (Case const& c : cases) {
        QJsonObject const reply = ask(c.request);
        EXPECT_EQ(reply.value("status"), "error") << c.name;
        EXPECT_EQ(reply.value("id"), 9) << c.name;
        QJsonObject const quoted = reply.value("request").toObject();
        // The quote, serialized compactly, fits within largestQuote bytes.
        EXPECT_LE(compact(quoted).toUtf8().size(), largestQuote) << c.name;
        // The id survives the cutting in every case.
        EXPECT_EQ(quoted.value("id"), 9) << c.name;
        // What is quoted is as it was sent.
        for (QString const& key : quoted.keys())
            EXPECT_EQ(quoted.value(key), c.request.value(key)) << c.name << " " << key.toStdString();
        // The whole reply stays within twice the quote bound, so the error text around the quote
        // does not grow with the request.
        EXPECT_LE(compact(reply).toUtf8().size(), 2 * largestQuote) << c.name;
    }
}

TEST_F(Commands, SubscribeFollowsAccountsAndTheLedger)
{
    QJsonObject const accountsOnly = ask({{"id", 5}, {"command", "subscribe"}, {"accounts", QJsonArray{alice, bob}}});
    // Accounts alone are answered with an empty result object.
    EXPECT_EQ(accountsOnly.value("result"), QJsonObject());
    EXPECT_EQ(subscription.accounts.size(), 2u);
    EXPECT_TRUE(subscription.follows(identifierOf(alice)));
    EXPECT_TRUE(subscription.follows(identifierOf(bob)));
    // Following accounts does not turn on the ledger stream.
    EXPECT_FALSE(subscription.ledger);

    QJsonObject const result =
        ask({{"id", 6}, {"command", "subscribe"}, {"streams", QJsonArray{"ledger"}}}).value("result").toObject();
    EXPECT_TRUE(subscription.ledger);
    // Figures of a default-constructed Ledger: index 1000, both fees 10, reserve 20000000, and a
    // hash of 64 characters.
    EXPECT_EQ(result.value("ledger_index"), 1000);
    EXPECT_EQ(result.value("fee_base"), 10);
    EXPECT_EQ(result.value("fee_ref"), 10);
    EXPECT_EQ(result.value("reserve_base"), 20000000);
    EXPECT_EQ(result.value("ledger_hash").toString().size(), 64);
}

TEST_F(Commands, AClientFollowsAtMostItsBoundOfAccountsAndARequestPastItFollowsNone)
{
    // Accounts enough for the bound and one more.
    auto const addresses = [](std::size_t from, std::size_t to) {
        QJsonArray list;
        for (std::size_t n = from; n < to; ++n)
            list.append(QString::fromStdString(ondine::accountToText(kox::test::countedAccount(n))));
        return list;
    };
    auto const subscribe = [&](QJsonArray const& accounts) {
        return ask({{"id", 7}, {"command", "subscribe"}, {"accounts", accounts}, {"streams", QJsonArray{"ledger"}}});
    };

    // One past the bound is refused whole: no account is followed, and neither is the ledger
    // stream in the same request.
    QJsonObject const tooMany = subscribe(addresses(0, mostFollowedAccounts + 1));
    EXPECT_EQ(tooMany.value("error"), "slowDown");
    EXPECT_EQ(tooMany.value("id"), 7);
    EXPECT_TRUE(subscription.accounts.empty());
    EXPECT_FALSE(subscription.ledger);

    // The bound minus one is accepted.
    ASSERT_EQ(subscribe(addresses(0, mostFollowedAccounts - 1)).value("status"), "success");
    // Accounts already followed, and one named twice, count once.
    QJsonValue const last = addresses(mostFollowedAccounts - 1, mostFollowedAccounts).first();
    QJsonArray again = addresses(0, 3);
    again.append(last);
    again.append(last);
    // Three addresses already followed plus the last address twice add only one, so the count
    // becomes exactly the bound.
    ASSERT_EQ(subscribe(again).value("status"), "success");
    EXPECT_EQ(subscription.accounts.size(), mostFollowedAccounts);

    // Cleared so the next check shows that the refused request turned nothing on.
    subscription.ledger = false;
    QJsonArray const oneMore{alice};
    QJsonObject const past = subscribe(oneMore);
    EXPECT_EQ(past.value("error"), "slowDown");
    // The message names the figure a client is held to.
    EXPECT_EQ(past.value("error_message"), "A client follows at most 1000 accounts.");
    EXPECT_EQ(subscription.accounts.size(), mostFollowedAccounts);
    EXPECT_FALSE(subscription.follows(identifierOf(alice)));
    EXPECT_FALSE(subscription.ledger);
    // At the bound, an address already followed is still accepted, since it adds none.
    EXPECT_EQ(subscribe(addresses(5, 6)).value("status"), "success");
}

TEST_F(Commands, SubmitAnswersTheEnginesVerdictOrAnErrorForNoTransaction)
{
    namespace golden = kox::test::golden;
    QString failure;
    // The golden sender is added at the golden sequence so the golden payment can apply.
    ASSERT_TRUE(ledger.addAccount(golden::senderAddress, 1000000000, golden::sequence, failure));
    QJsonObject const reply = ask({{"id", 7}, {"command", "submit"}, {"tx_blob", QString::fromStdString(golden::plainPayment().hex)},
                                   {"fail_hard", true}});
    QJsonObject const result = reply.value("result").toObject();
    EXPECT_EQ(reply.value("status"), "success");
    EXPECT_EQ(result.value("engine_result"), "tesSUCCESS");
    EXPECT_EQ(result.value("engine_result_code"), 0);
    EXPECT_EQ(result.value("engine_result_message"), "The transaction was applied. Only final in a validated ledger.");

    // Hex that decodes to no transaction the handler accepts gets an invalidTransaction error
    // instead of an engine verdict.
    QJsonObject const refused = ask({{"id", 8}, {"command", "submit"}, {"tx_blob", "1200002280000000"}});
    EXPECT_EQ(refused.value("id"), 8);
    EXPECT_EQ(refused.value("error"), "invalidTransaction");
    EXPECT_FALSE(refused.contains("result"));
    // Alice, whom neither submit names, keeps her balance.
    EXPECT_EQ(ledger.account(alice)->balance, 1000000000);
}

TEST(LedgerClose, EachCloseIsTheNextLedgerWithAHashOfItsOwn)
{
    // The ledger starts at index 77, with fee_base 12, fee_ref 15 and reserve_base 30000000 as the
    // figures then show.
    Ledger ledger(LedgerSettings{12, 15, 30000000, 5000000, 77});
    QString const first = ledger.closedHash();
    // The close time passed in is the ledger_time reported back.
    ledger.close(604303682);
    QJsonObject const figures = ledger.ledgerFigures();
    EXPECT_EQ(figures.value("ledger_index"), 78);
    EXPECT_EQ(figures.value("ledger_time"), 604303682);
    EXPECT_EQ(figures.value("fee_base"), 12);
    EXPECT_EQ(figures.value("fee_ref"), 15);
    EXPECT_EQ(figures.value("reserve_base"), 30000000);
    EXPECT_EQ(figures.value("txn_count"), 0);
    // One close from 77 gives index 78, and the validated range spans both.
    EXPECT_EQ(figures.value("validated_ledgers"), "77-78");
    QString const second = figures.value("ledger_hash").toString();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.size(), 64);
    // The hash is written in uppercase.
    EXPECT_EQ(second, second.toUpper());
    ledger.close(604303685);
    // Each further close gives yet another hash.
    EXPECT_NE(ledger.closedHash(), second);
}

TEST(StartingLedger, ReadsFiguresAccountsAndHistory)
{
    QString const alice = addressOf(1);
    // reserve_base is given as a string and read as the number 25000000.
    QByteArray const text = QJsonDocument(QJsonObject{
        {"fee_base", 11}, {"fee_ref", 12}, {"reserve_base", "25000000"}, {"ledger_index", 500},
        {"accounts", QJsonArray{QJsonObject{{"account", alice}, {"balance", "123456789"}, {"sequence", 9},
                                            {"history", QJsonArray{entry("A1")}}},
                                QJsonObject{{"account", addressOf(2)}}}}}).toJson();
    QString failure;
    auto const ledger = readStartingLedger(text, failure);
    ASSERT_TRUE(ledger) << failure.toStdString();
    EXPECT_EQ(ledger->settings().feeBase, 11);
    EXPECT_EQ(ledger->settings().feeRef, 12);
    EXPECT_EQ(ledger->settings().reserveBase, 25000000);
    EXPECT_EQ(ledger->closedIndex(), 500u);
    ASSERT_TRUE(ledger->account(alice));
    EXPECT_EQ(ledger->account(alice)->balance, 123456789);
    EXPECT_EQ(ledger->account(alice)->sequence, 9u);
    EXPECT_EQ(ledger->account(alice)->history, std::vector<QJsonObject>({entry("A1")}));
    ASSERT_TRUE(ledger->account(addressOf(2)));
    EXPECT_EQ(ledger->account(addressOf(2))->balance, 0);
    EXPECT_EQ(ledger->account(addressOf(2))->sequence, 1u);
}

TEST(StartingLedger, RefusesWhatIsNotALedger)
{
    QString const alice = addressOf(1);
    auto withAccount = [](QJsonObject const& account) {
        return QJsonDocument(QJsonObject{{"accounts", QJsonArray{account}}}).toJson();
    };
    struct Case {
        char const* name;
        QByteArray text;
    };
    // 4294967295 is the largest 32-bit unsigned value and is still refused as an index.
    // 100000000000000001 is one more than 10^17. The history entry is filled to
    // largestStartingEntry with padding alone.
    Case const cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"a name twice", R"({"fee_ref": {"x": 1}, "fee_ref": 10})"},
        {"a name Qt takes for another", R"({"fee_ref": 10, "\ud800": {"x": 1}, "\ufffd": 1})"},
        {"names Qt orders so that it misses one", "{\"fee_ref\": 10, \"\xEE\x80\x80\": 1, \"\\ud800\\udc00\": 2}"},
        {"negative fee", R"({"fee_ref": -1})"},
        {"fractional reserve", R"({"reserve_base": 1.5})"},
        {"fee as a word", R"({"fee_base": "ten"})"},
        {"ledger index too large", R"({"ledger_index": 4294967295})"},
        {"bad address", withAccount({{"account", "rNotAnAddress"}})},
        {"negative balance", withAccount({{"account", alice}, {"balance", "-5"}})},
        {"balance beyond all KOX", withAccount({{"account", alice}, {"balance", "100000000000000001"}})},
        {"history without tx", withAccount({{"account", alice}, {"history", QJsonArray{QJsonObject{{"meta", QJsonObject{}}}}}})},
        {"history entry past its bound",
         withAccount({{"account", alice},
                      {"history", QJsonArray{QJsonObject{{"tx", QJsonObject{{"padding", QString(largestStartingEntry, 'p')}}}}}}})},
        {"account twice",
         QJsonDocument(QJsonObject{{"accounts", QJsonArray{QJsonObject{{"account", alice}}, QJsonObject{{"account", alice}}}}}).toJson()},
    };
    for (Case const& c : cases) {
        QString failure;
        EXPECT_FALSE(readStartingLedger(c.text, failure)) << c.name;
        // Every refusal explains itself in failure.
        EXPECT_FALSE(failure.isEmpty()) << c.name;
    }
}

TEST(StartingLedger, AccountArguments)
{
    QString const alice = addressOf(1);
    struct Case {
        QString argument;
        bool added;
        qint64 balance;
    };
    // address=balance reads the balance, and a bare address adds the account at 0. An empty,
    // negative or fractional balance, or an address that does not parse, is refused.
    Case const cases[] = {
        {alice + "=10000000000", true, 10000000000},
        {alice, true, 0},
        {alice + "=", false, 0},
        {alice + "=-1", false, 0},
        {alice + "=1.5", false, 0},
        {"rNotAnAddress=5", false, 0},
    };
    for (Case const& c : cases) {
        // A fresh ledger for each case, so an account added by one case cannot make the next one a
        // duplicate.
        Ledger ledger;
        QString failure;
        EXPECT_EQ(addAccountArgument(ledger, c.argument, failure), c.added) << c.argument.toStdString();
        if (c.added) {
            EXPECT_EQ(ledger.account(alice)->balance, c.balance);
        }
    }
}
