#pragma once

#include "wallet/core/OperationResult.h"
#include "wallet/core/Payment.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

// The Send tab's fields as the user left them.
struct PaymentForm {
    QString receiver;
    QString invoiceId;
    QString amount;
    QString destinationTag;
    QString fee;
};

// Where the sender stands as the payment is made: its address and balance, and the network's
// base reserve and reference fee.
struct PaymentStanding {
    QString sender;
    qint64 balance = 0;
    qint64 reserveBase = 0;
    qint64 feeRef = 0;
};

// Reads the form in the locale it was typed in and checks it, in the order the user is told of
// what is wrong: the receiver, the amount, the fee and the destination tag as typed, the invoice
// ID, an unusually high fee of the network's, the funds. An empty fee is the network's reference fee. Answers
// OperationResult::none with order filled in, or the first refusal, to be shown; nothing may
// be built from a form that was refused.
OperationResult readPaymentOrder(PaymentForm const& form, PaymentStanding const& standing, QLocale const& locale,
                                 PaymentOrder& order);
