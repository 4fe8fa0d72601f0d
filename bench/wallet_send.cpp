// One whole send without its dialogs (the typed texts read and checked, the Payment built,
// signed and rendered as JSON and hex, the submit request written) beside signing alone.
#include "wallet/core/Payment.h"
#include "wallet/core/Requests.h"
#include "wallet/core/ServerList.h"
#include "wallet/core/TypedAmount.h"

#include "protocol/PublicKey.h"
#include "protocol/STAmount.h"
#include "protocol/STTx.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

// The program links the wallet library, which asks for a server list; nothing connects here.
QList<QUrl> defaultServers()
{
    return {QUrl(QStringLiteral("ws://127.0.0.1:1/"))};
}

namespace {

// Both the public key and the account id are derived from the one secret. Signatures made with
// this record therefore match the SigningPubKey the transaction carries.
AccountRecord sender()
{
    auto const secret = ondine::secretKeyFromHex("1AC877CB6587699295BDE129B45C34F9D8EA4610C346C7BFE05F9023563DB153");
    ondine::PublicKey const publicKey = ondine::derivePublicKey(*secret);
    return {*secret, publicKey, {}, ondine::accountIdOf(publicKey)};
}

// BM_SignOnly parses this text with accountFromText, while BM_WholeSend passes it to
// buildSignedPayment as text.
QString const receiver = QStringLiteral("1cMh228HTCiwS8ZsaakH8A8wze1JR5ZsP");

// The transaction is built once, outside the timed loop, so each iteration measures only sign() on
// the same fields: fee 12, sequence 7 and amount 25,000,000.
void BM_SignOnly(benchmark::State& state)
{
    AccountRecord const record = sender();
    ondine::STTx tx(ondine::TxType::Payment, [&](ondine::STObject& object) {
        object[ondine::fdAccount] = record.accountId;
        object[ondine::fdFee] = ondine::STAmount(ondine::fdGeneric, std::int64_t{12});
        object[ondine::fdFlags] = ondine::tfFullyCanonicalSig;
        object[ondine::fdSequence] = 7u;
        object[ondine::fdSigningPubKey] = record.publicKey.slice();
        object[ondine::fdAmount] = ondine::STAmount(ondine::fdGeneric, std::int64_t{25000000});
        object[ondine::fdDestination] = *ondine::accountFromText(receiver.toStdString());
    });
    for (auto _ : state)
        tx.sign(record.publicKey, record.secretKey);
}

void BM_WholeSend(benchmark::State& state)
{
    AccountRecord record = sender();
    // Compiled once, outside the loop. It accepts exactly 64 hex digits in either case.
    QRegularExpression const invoicePattern(QStringLiteral("^[a-f0-9]{64}$"), QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state) {
        qint64 const amount = readTypedAmount(QStringLiteral("25"), QLatin1Char(',')).drops;
        qint64 const fee = readTypedAmount(QStringLiteral("0,000012"), QLatin1Char(',')).drops;
        // The invoice is empty, so the || below is true before the pattern is ever matched.
        QString const invoice;
        bool const invoiceOk = invoice.isEmpty() || invoicePattern.match(invoice).hasMatch();
        // With a fee of 12, any amount up to 979,999,988 passes this check.
        bool const funded = 1000000000 - 20000000 - fee >= amount;
        QString json;
        QString hex;
        // Fills json and hex through its reference parameters, and the hex is what the submit
        // request carries. The sequence is 7, as in BM_SignOnly.
        OperationResult const built = buildSignedPayment({receiver, amount, fee, 0, invoice}, record, 7, false,
                                                         [] { return OperationResult::none; }, json, hex);
        // Using the results keeps the checks and the build from being optimized away as dead code.
        benchmark::DoNotOptimize(invoiceOk && funded && built == OperationResult::none);
        benchmark::DoNotOptimize(requestText(6, RequestKind::Submit, submitMembers(hex)));
    }
}

BENCHMARK(BM_SignOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeSend)->Unit(benchmark::kMicrosecond);

} // namespace

// Google Benchmark supplies main, which reads its command-line flags and runs both registered
// benchmarks.
BENCHMARK_MAIN();
