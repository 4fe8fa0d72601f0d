#pragma once

#include "wallet/core/OperationResult.h"
#include "wallet/core/Payment.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

// The Send tab's fields as the user left them.
struct PaymentForm {
    QString receiver;
    QString invoiceId;
    QString amount;
    QString destinationTag;
    QString fee;
};

// The reference fee a payment whose fee field is left empty pays: the network's latest usable
// one (ServerMessages.h takes none below a drop), or the wallet's own starting fee of a drop
// until the network has given one.
struct ReferenceFee {
    static constexpr qint64 startingFee = 1;
    std::optional<qint64> ofTheNetwork;

    qint64 drops() const { return ofTheNetwork.value_or(startingFee); }
    // A fee the network gave replaces the one before; none leaves it as it is.
    void take(std::optional<qint64> given)
    {
        if (given)
            ofTheNetwork = given;
    }
};

// Where the sender stands as the payment is made: its address and balance, and the network's
// base reserve and reference fee.
struct PaymentStanding {
    QString sender;
    qint64 balance = 0;
    qint64 reserveBase = 0;
    ReferenceFee feeRef;
};

// Reads the form in the locale it was typed in and checks it, in the order the user is told of
// what is wrong: the receiver, the amount, the fee and the destination tag as typed, the invoice
// ID, an unusually high fee of the network's, the funds. An empty fee is the reference fee. Answers
// OperationResult::none with order filled in, or the first refusal, to be shown; nothing may
// be built from a form that was refused.
OperationResult readPaymentOrder(PaymentForm const& form, PaymentStanding const& standing, QLocale const& locale,
                                 PaymentOrder& order);
