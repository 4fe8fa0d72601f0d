/*
 * Turns a checked PaymentOrder into a signed native Payment. The tag and invoice ID come from the
 * two functions that the confirmation text also reads. buildSignedPayment checks the receiver and
 * amount, builds the transaction, and only then calls unlock. It then signs and renders JSON and
 * hex. Every exception becomes a critical message, and a guard wipes the secret key for an
 * encrypted store.
 */
#include "wallet/core/Payment.h"

#include "foundation/Hex.h"
#include "protocol/STAmount.h"
#include "protocol/STTx.h"
#include "protocol/Serializer.h"
#include "protocol/Tokens.h"

namespace {

// Every refusal in this file is a critical message titled Payment.
OperationResult paymentError(QString const& text)
{
    return {text, QStringLiteral("Payment"), OperationResult::Severity::critical};
}

// The record's secret key is usable only between unlocking and signing.
struct SecretKeyWipe {
    // The guard holds a reference, so it wipes the caller's record, not a copy.
    AccountRecord& record;
    bool active;
    ~SecretKeyWipe()
    {
        // This runs when buildSignedPayment leaves by any path, including a return from one of its
        // catch blocks.
        if (active)
            record.secretKey = zeroSecretKey();
    }
};

} // namespace

std::optional<std::uint32_t> signedDestinationTag(PaymentOrder const& order)
{
    // Zero means no tag, so a tag of 0 is never signed.
    if (order.destinationTag == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(order.destinationTag);
}

std::optional<ondine::Bits256> signedInvoiceId(PaymentOrder const& order)
{
    if (order.invoiceId.isEmpty())
        return std::nullopt;
    // Pair by pair, high digit first, up to the first character that is no hex digit; the rest
    // stays zero.
    ondine::Bits256 invoice;
    // toLatin1 gives one byte per character. For "ab12zz", only bytes 0 and 1 are set, to 0xab and
    // 0x12. A last digit without a pair is skipped, and at most 32 bytes are written.
    QByteArray const text = order.invoiceId.toLatin1();
    for (int i = 0; i + 1 < text.size() && i / 2 < 32; i += 2) {
        int const high = ondine::hexDigitValue(text[i]);
        int const low = ondine::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        invoice.data()[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return invoice;
}

OperationResult buildSignedPayment(PaymentOrder const& order, AccountRecord& sender, std::uint32_t sequence,
                                    bool encryptedStore, std::function<OperationResult()> const& unlock, QString& json,
                                    QString& hex)
{
    // The receiver goes to the decoder as UTF-8 bytes with an explicit length. A text that does
    // not decode to an account is refused before the key is touched.
    QByteArray const receiverText = order.receiver.toUtf8();
    std::optional<ondine::AccountIdentifier> const destination =
        ondine::accountFromText(std::string(receiverText.constData(), static_cast<std::size_t>(receiverText.size())));
    if (!destination)
        return paymentError(QStringLiteral("Invalid receiver address"));
    // Zero or negative drops are refused here.
    if (order.amount <= 0)
        return paymentError(QStringLiteral("You can send only positive amounts."));

    // The guard is made outside the try, so its wipe also covers the failures caught below.
    // Without encryptedStore the key stays in the record.
    SecretKeyWipe const wipe{sender, encryptedStore};
    try {
        std::optional<std::uint32_t> const destinationTag = signedDestinationTag(order);
        std::optional<ondine::Bits256> const invoice = signedInvoiceId(order);
        // The unsigned transaction is built before unlock is called. A field that throws therefore
        // ends the attempt before any unlocking.
        ondine::STTx tx(ondine::TxType::Payment, [&](ondine::STObject& object) {
            object[ondine::fdAccount] = sender.accountId;
            object[ondine::fdFee] = ondine::STAmount(ondine::fdGeneric, static_cast<std::int64_t>(order.fee));
            object[ondine::fdFlags] = ondine::tfFullyCanonicalSig;
            object[ondine::fdSequence] = sequence;
            object[ondine::fdSigningPubKey] = sender.publicKey.slice();
            object[ondine::fdAmount] = ondine::STAmount(ondine::fdGeneric, static_cast<std::int64_t>(order.amount));
            object[ondine::fdDestination] = *destination;
            if (destinationTag)
                object[ondine::fdDestinationTag] = *destinationTag;
            if (invoice)
                object[ondine::fdInvoiceID] = *invoice;
        });
        // Any answer from unlock other than none, such as a cancellation, is passed back
        // unchanged, and the guard still wipes the key.
        if (OperationResult const unlocked = unlock(); unlocked != OperationResult::none)
            return unlocked;
        // Signing uses the secret key that unlock has just made usable.
        tx.sign(sender.publicKey, sender.secretKey);
        json = QString::fromStdString(tx.toJson(0).toStyledText());
        ondine::SerialWriter writer;
        writer.reserve(256);
        // Every field, the signature included, is serialized into a buffer that is given 256 bytes
        // ahead of time.
        tx.serializeFields(writer, ondine::FieldSelection::AllFields);
        hex = QString::fromStdString(ondine::toHex(writer.bytes()));
        return OperationResult::none;
    } catch (std::exception const& failure) {
        // An exception with an empty message still gives readable text.
        QString const text = QString::fromUtf8(failure.what());
        return paymentError(text.isEmpty() ? QStringLiteral("Unknown exception") : text);
    } catch (...) {
        // Anything thrown that is not a std::exception gets the same general text.
        return paymentError(QStringLiteral("Unknown exception"));
    }
}
