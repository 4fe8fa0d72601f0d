#pragma once

#include "ModalScript.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <random>
#include <vector>

class WalletMain;

namespace kox::test {

// What the wallet told the user of one payment.
enum class Told { Applied, Refused, NotSent, Unknown, Nothing, Several };

char const* toldName(Told told);

// One payment of the soak: the amount typed, the hash the preview showed (empty when the form
// refused it before), and the boxes that opened for it.
struct SoakPayment {
    QString amount;
    QString hash;
    std::vector<SeenModal> boxes;
    Told told() const;
};

// Sends payments to the receiver through the window's Send tab and its preview, as a user
// would: one at a time, each once the one before was answered with a box and the window lets a
// payment go, after a pause drawn from the seed. Every box that opens is the box of the payment
// last sent; one before the first payment is kept apart.
class SoakPayments : public QObject {
public:
    SoakPayments(WalletMain& window, QString receiver, std::uint32_t seed);

    // No payment is started after this; the last one sent may still be answered.
    void stop() { sending_ = false; }
    bool lastAnswered() const;

    std::vector<SoakPayment> payments() const;
    // Boxes that opened before any payment was sent.
    std::vector<SeenModal> boxesBeforeTheFirst() const;

private:
    void tick();
    void sendOne();

    WalletMain& window_;
    QString receiver_;
    std::mt19937 random_;
    ModalScript script_;
    QTimer ticks_;
    bool sending_ = true;
    bool busy_ = false;
    qint64 nextAt_ = 0;
    // Per payment: the amount, the hash, and the first of its entries among the boxes seen.
    struct Sent {
        QString amount;
        QString hash;
        std::size_t firstSeen;
        bool previewed = false;
    };
    std::vector<Sent> sent_;
};

} // namespace kox::test
