// The JSON reader and the compact and streaming writers beside Qt's JSON classes, and the
// reader beside RapidJSON's, on the same texts and trees in the same run: only the ratios
// carry over between machines. Beside Qt's parse also the scan of member names that every
// text from outside the wallet goes through before Qt reads it.
#include "json/DocumentReader.h"
#include "json/MemberNames.h"
#include "json/StreamingWriter.h"
#include "json/Writers.h"

// After the JSON headers, as every Qt header: Qt's emit macro would rename the writers' emit().
#include "bench/AccountTxReply.h"

#include <QByteArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

std::string hexText(std::mt19937_64& random, int bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        auto const byte = static_cast<unsigned>(random() & 0xFF);
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// One entry of an account_tx reply: objects of strings and integers with nested arrays.
Json::Element transactionEntry(std::mt19937_64& random, int n)
{
    Json::Element entry(Json::typeObject);
    Json::Element& tx = entry["tx"];
    tx["Account"] = "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh";
    tx["Amount"] = std::to_string(1000000 + n * 37);
    tx["Destination"] = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";
    tx["DestinationTag"] = static_cast<unsigned>(random() & 0xFFFFFFFF);
    tx["Fee"] = "12";
    tx["Flags"] = 2147483648u;
    tx["Sequence"] = n;
    tx["SigningPubKey"] = hexText(random, 33);
    tx["TransactionType"] = "Payment";
    tx["TxnSignature"] = hexText(random, 71);
    tx["date"] = 700000000 + n * 4;
    tx["hash"] = hexText(random, 32);
    tx["ledger_index"] = 80000000 + n;
    Json::Element& memo = tx["Memos"][0u]["Memo"];
    memo["MemoData"] = hexText(random, 12);
    memo["MemoType"] = "746578742F706C61696E";
    Json::Element& meta = entry["meta"];
    Json::Element& nodes = meta["AffectedNodes"];
    for (unsigned i = 0; i < 2; ++i) {
        Json::Element& modified = nodes[i]["ModifiedNode"];
        modified["LedgerEntryType"] = "AccountRoot";
        modified["LedgerIndex"] = hexText(random, 32);
        Json::Element& fields = modified["FinalFields"];
        fields["Balance"] = std::to_string(random() % 100000000000);
        fields["Flags"] = 0;
        fields["OwnerCount"] = static_cast<int>(random() % 20);
        fields["Sequence"] = n + static_cast<int>(i);
        modified["PreviousTxnLgrSeq"] = 80000000 + n - 1;
    }
    meta["TransactionIndex"] = n % 50;
    meta["TransactionResult"] = "tesSUCCESS";
    entry["validated"] = true;
    return entry;
}

// About one megabyte of compact text shaped like a ledger server's reply.
std::string const& ledgerReplyText()
{
    static std::string const text = [] {
        std::mt19937_64 random(14);
        Json::Element reply(Json::typeObject);
        Json::Element& result = reply["result"];
        result["account"] = "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh";
        result["ledger_index_max"] = 80012345;
        result["ledger_index_min"] = 32570;
        result["limit"] = 200;
        Json::Element& transactions = result["transactions"];
        std::size_t size = 0;
        for (int n = 0; size < (1u << 20); ++n) {
            Json::Element const entry = transactionEntry(random, n);
            size += Json::compactText(entry).size() + 1;
            transactions.pushBack(entry);
        }
        reply["id"] = 7;
        reply["status"] = "success";
        reply["type"] = "response";
        return Json::compactText(reply);
    }();
    return text;
}

// About one megabyte of reals with all sixteen significant digits.
std::string const& realsText()
{
    static std::string const text = [] {
        std::mt19937_64 random(15);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        Json::Element reals(Json::typeArray);
        std::size_t size = 0;
        while (size < (1u << 20)) {
            double const real = value(random);
            size += Json::formatReal(real).size() + 1;
            reals.pushBack(real);
        }
        Json::Element document(Json::typeObject);
        document["reals"] = reals;
        return Json::compactText(document);
    }();
    return text;
}

// The wallet's account_tx reply with that many entries.
std::string const& accountTxText(int entries)
{
    static std::string const thousand = bench::accountTxReply(1000).toStdString();
    static std::string const tenThousand = bench::accountTxReply(10000).toStdString();
    return entries == 1000 ? thousand : tenThousand;
}

// The documents by number: 0 the ledger reply, 1 the reals, 2 and 3 the account_tx replies
// of 1,000 and 10,000 entries.
std::string const& documentText(int which)
{
    switch (which) {
    case 0:
        return ledgerReplyText();
    case 1:
        return realsText();
    case 2:
        return accountTxText(1000);
    default:
        return accountTxText(10000);
    }
}

Json::Element const& documentTree(int which)
{
    static Json::Element trees[4];
    Json::Element& tree = trees[which];
    if (tree.holdsNull())
        Json::DocumentReader().parse(documentText(which), tree);
    return tree;
}

// Heap bytes in use, to tell how much memory a parsed document holds.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// With freeing counted, each iteration also destroys what it read; without, the result is
// destroyed with the timer paused.
enum class Freeing { counted, paused };

// Times a parse that gives its tree through a std::unique_ptr. held_bytes is the heap one tree
// holds, measured after a first parse has warmed the parser's own buffers.
template <typename Parse>
void parseAndFree(benchmark::State& state, Freeing freeing, Parse parse)
{
    std::string const& text = documentText(static_cast<int>(state.range(0)));
    parse(text);
    std::size_t const before = heapInUse();
    {
        auto const held = parse(text);
        state.counters["held_bytes"] = static_cast<double>(heapInUse() - before);
    }
    for (auto _ : state) {
        auto tree = parse(text);
        benchmark::DoNotOptimize(*tree);
        if (freeing == Freeing::paused)
            state.PauseTiming();
        tree.reset();
        if (freeing == Freeing::paused)
            state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

void documentReader(benchmark::State& state, Freeing freeing)
{
    Json::DocumentReader reader;
    parseAndFree(state, freeing, [&reader](std::string const& text) {
        auto root = std::make_unique<Json::Element>();
        if (!reader.parse(text.data(), text.data() + text.size(), *root))
            throw std::runtime_error(reader.errorReport());
        return root;
    });
}

void qtFromJson(benchmark::State& state, Freeing freeing)
{
    parseAndFree(state, freeing, [](std::string const& text) {
        QJsonParseError error;
        auto document = std::make_unique<QJsonDocument>(
            QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())), &error));
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        return document;
    });
}

void memberNameScan(benchmark::State& state)
{
    std::string const& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::scanMemberNames(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// RapidJSON's document with its default pool allocator, strings copied out of the text.
void rapidJsonParse(benchmark::State& state, Freeing freeing)
{
    parseAndFree(state, freeing, [](std::string const& text) {
        auto document = std::make_unique<rapidjson::Document>();
        document->Parse(text.data(), text.size());
        if (document->HasParseError())
            throw std::runtime_error(rapidjson::GetParseError_En(document->GetParseError()));
        return document;
    });
}

void compactWriter(benchmark::State& state)
{
    Json::Element const& tree = documentTree(static_cast<int>(state.range(0)));
    Json::FastWriter writer;
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = writer.render(tree);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

// Through the library's TextAppender (appended to directly) or through a function of the
// caller's own (one std::function call per piece).
enum class Output { appender, callback };

void streamingWriter(benchmark::State& state, Output output)
{
    Json::Element const& tree = documentTree(static_cast<int>(state.range(0)));
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text;
        text.reserve(written);
        if (output == Output::appender)
            Json::streamElement(tree, Json::TextAppender(text));
        else
            Json::streamElement(tree, [&text](char const* piece, std::size_t length) { text.append(piece, length); });
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void qtToJson(benchmark::State& state)
{
    std::string const& text = documentText(static_cast<int>(state.range(0)));
    QJsonDocument const document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())));
    std::size_t written = 0;
    for (auto _ : state) {
        QByteArray out = document.toJson(QJsonDocument::Compact);
        written = static_cast<std::size_t>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void documents(benchmark::internal::Benchmark* b)
{
    b->ArgName("document")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(documentReader, freeing_counted, Freeing::counted)->Apply(documents);
BENCHMARK_CAPTURE(qtFromJson, freeing_counted, Freeing::counted)->Apply(documents);
BENCHMARK_CAPTURE(rapidJsonParse, freeing_counted, Freeing::counted)->Apply(documents);
BENCHMARK_CAPTURE(documentReader, freeing_paused, Freeing::paused)->Apply(documents);
BENCHMARK_CAPTURE(qtFromJson, freeing_paused, Freeing::paused)->Apply(documents);
BENCHMARK_CAPTURE(rapidJsonParse, freeing_paused, Freeing::paused)->Apply(documents);
BENCHMARK(memberNameScan)->Apply(documents);
BENCHMARK(compactWriter)->Apply(documents);
BENCHMARK_CAPTURE(streamingWriter, appender, Output::appender)->Apply(documents);
BENCHMARK_CAPTURE(streamingWriter, callback, Output::callback)->Apply(documents);
BENCHMARK(qtToJson)->Apply(documents);

BENCHMARK_MAIN();
