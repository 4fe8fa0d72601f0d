#pragma once

#include "wallet/core/Payment.h"

#include <QString>

// The question a payment is agreed to by before it is sent: the amount as typed and the
// receiver, then a line for the fee (marked when it is the network's, or the wallet's starting
// fee while the network has given none), the destination tag and the invoice ID, each read from
// what is signed, so a fee kept from an earlier payment or a tag the field cut short cannot go
// out unseen.
QString paymentConfirmationText(PaymentOrder const& order, QString const& amountAsTyped);
