/*
 * Turns a signed blob into a ledger effect through a fixed order of checks: read and signature
 * failures become an error and message, shape checks on the payment give tem results, then the
 * source account's sequence, fee and balance give tef, ter or tel results that leave the ledger
 * untouched. Past those, the transaction goes to Ledger::apply whatever its verdict, and the
 * verdict only decides whether the amount is passed on.
 */
#include "Submission.h"

#include "foundation/Exceptions.h"
#include "protocol/ResultCodes.h"
#include "protocol/STAmount.h"
#include "protocol/STTx.h"
#include "protocol/Serializer.h"
#include "protocol/Tokens.h"

#include <QJsonDocument>

namespace ledger {

namespace {

EngineResult engineResult(ondine::ResultCode code)
{
    // Fills EngineResult from the code: its token, the code itself and its readable text.
    return {QString::fromStdString(ondine::resultToken(code)), code, QString::fromStdString(ondine::resultText(code))};
}

// Native drops of an amount field; nothing for an issued or negative amount.
std::optional<qint64> nativeDrops(ondine::STObject const& tx, ondine::FieldDef const& field)
{
    ondine::STAmount const& amount = tx.getAmount(field);
    // An issued amount is refused outright; for a native one the mantissa is the count of drops.
    if (!amount.native() || amount.negative())
        return std::nullopt;
    return static_cast<qint64>(amount.mantissa());
}

} // namespace

Submission submitTransaction(Ledger& ledger, ondine::Blob const& blob)
{
    std::unique_ptr<ondine::STTx> tx;
    try {
        tx = std::make_unique<ondine::STTx>(ondine::SerialIter(blob.data(), blob.size()));
    } catch (std::exception const& failure) {
        return {QStringLiteral("invalidTransaction"), QStringLiteral("Unable to read the transaction: %1").arg(failure.what()), {}};
    }
    ondine::SignatureCheck const signature = tx->verifySingleSigner();
    if (!signature.ok)
        return {QStringLiteral("invalidTransaction"),
                QStringLiteral("fails local checks: %1").arg(QString::fromStdString(signature.error)), {}};
    if (tx->txType() != ondine::TxType::Payment)
        return {{}, {}, engineResult(ondine::temUNKNOWN)};

    std::optional<qint64> const fee = nativeDrops(*tx, ondine::fdFee);
    if (!fee)
        return {{}, {}, engineResult(ondine::temBAD_FEE)};
    std::optional<qint64> const amount = nativeDrops(*tx, ondine::fdAmount);
    if (!amount || *amount == 0)
        return {{}, {}, engineResult(ondine::temBAD_AMOUNT)};
    QString const sender = addressText(tx->getAccount(ondine::fdAccount));
    QString const receiver = addressText(tx->getAccount(ondine::fdDestination));
    if (sender == receiver)
        return {{}, {}, engineResult(ondine::temREDUNDANT)};

    Account* source = ledger.account(sender);
    if (!source)
        return {{}, {}, engineResult(ondine::terNO_ACCOUNT)};
    std::uint32_t const sequence = tx->getU32(ondine::fdSequence);
    // The sequence must match the account's exactly: lower is already used, higher is not yet due.
    if (sequence < source->sequence)
        return {{}, {}, engineResult(ondine::tefPAST_SEQ)};
    if (sequence > source->sequence)
        return {{}, {}, engineResult(ondine::terPRE_SEQ)};
    if (*fee < ledger.settings().feeRef)
        return {{}, {}, engineResult(ondine::telINSUF_FEE_P)};
    if (*fee > source->balance)
        return {{}, {}, engineResult(ondine::terINSUF_FEE_B)};

    // From here the fee is claimed and the sequence number used, whatever becomes of the payment.
    Account const* destination = ledger.account(receiver);
    ondine::ResultCode verdict = ondine::tesSUCCESS;
    // The reserve stays behind: with balance 100,000,000, fee 10 and reserve base 20,000,000, at
    // most 79,999,990 can be sent, so 80,000,000 is unfunded.
    if (source->balance - *fee - ledger.settings().reserveBase < *amount)
        verdict = ondine::tecUNFUNDED_PAYMENT;
    else if (!destination && *amount < ledger.settings().reserveBase)
        verdict = ondine::tecNO_DST_INSUF_QIV;

    QJsonObject const json = QJsonDocument::fromJson(QByteArray::fromStdString(tx->toJson(0).toStyledText())).object();
    // A tec verdict still reaches apply with the fee and its verdict, but with 0 as the amount.
    ledger.apply(json, sender, receiver, *fee, verdict == ondine::tesSUCCESS ? *amount : 0, engineResult(verdict));
    return {{}, {}, engineResult(verdict)};
}

} // namespace ledger
