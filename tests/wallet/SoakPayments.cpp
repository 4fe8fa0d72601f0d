/*
 * Drives payments through the wallet window and sorts the modal boxes that follow into one outcome
 * per payment. A 10 ms timer calls tick, which waits until the last payment was answered. It then
 * draws a pause of 100 to 600 ms from the seeded generator and, once the Send button is enabled,
 * calls sendOne to fill in the receiver and amount and click preview. Each payment records how
 * many boxes the modal script had seen when it started. payments() cuts the script's list at those
 * marks, skipping the preview, and told() classifies the boxes left.
 */
#include "SoakPayments.h"

#include "WindowProbe.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerMessages.h"

#include <QDateTime>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>

namespace kox::test {

namespace {

bool isUnknownOutcome(SeenModal const& box)
{
    // These three results are the ones the wallet gives when it cannot know whether the network
    // took the submission. A box matches only when both its title and its text equal one of them.
    for (OperationResult const& unknown : {submissionCutOff, submissionUnanswered, submitReplyUnreadable})
        if (box.title == unknown.title && box.text == unknown.text)
            return true;
    return false;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

char const* toldName(Told told)
{
    switch (told) {
    case Told::Applied:
        return "applied";
    case Told::Refused:
        return "refused by the network";
    case Told::NotSent:
        return "not sent";
    case Told::Unknown:
        return "outcome not known";
    case Told::Nothing:
        return "nothing";
    case Told::Several:
        return "several boxes";
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return "?";
}

Told SoakPayment::told() const
{
    if (boxes.empty())
        return Told::Nothing;
    // Two or more boxes are reported as Several before any title is read, so one of them is never
    // taken as the payment's outcome.
    if (boxes.size() > 1)
        return Told::Several;
    SeenModal const& box = boxes.front();
    if (box.title == "Transaction applied")
        return Told::Applied;
    if (isUnknownOutcome(box))
        return Told::Unknown;
    // A refusal by the network is a "Transaction error" whose text begins with one of these two
    // prefixes. Any other error falls through to NotSent.
    if (box.title == "Transaction error"
        && (box.text.startsWith("Error while processing transaction") || box.text.startsWith("Failure while committing")))
        return Told::Refused;
    // Refused by the form before signing, or not sent for want of a connection.
    return Told::NotSent;
}

SoakPayments::SoakPayments(WalletMain& window, QString receiver, std::uint32_t seed)
    : window_(window), receiver_(std::move(receiver)), random_(seed)
{
    connect(&ticks_, &QTimer::timeout, this, &SoakPayments::tick);
    ticks_.start(10);
}

bool SoakPayments::lastAnswered() const
{
    // A payment is answered once the script has seen more boxes than when it started, plus one for
    // its preview. For example, with firstSeen 3 and a preview, a size of 5 is needed: box 3 is
    // the preview and box 4 the answer. Without a preview, box 3 alone answers it.
    return sent_.empty() || script_.seen().size() > sent_.back().firstSeen + (sent_.back().previewed ? 1 : 0);
}

void SoakPayments::tick()
{
    // The click runs the preview's loop, in which this timer fires again.
    if (busy_ || !sending_ || !lastAnswered())
        return;
    // The first tick after an answer only draws the pause. A nextAt_ of 0 means none has been
    // drawn yet.
    if (nextAt_ == 0) {
        nextAt_ = now() + std::uniform_int_distribution<int>(100, 600)(random_);
        return;
    }
    // Besides the pause, an enabled Send button is needed, so no payment starts while the window
    // keeps sending switched off.
    if (now() < nextAt_ || !child<QPushButton>(window_, "sendButton")->isEnabled())
        return;
    // Cleared before sending, so the next answered payment draws a fresh pause.
    nextAt_ = 0;
    // Held around sendOne, so a tick fired from inside the preview's loop returns at once instead
    // of starting a second payment.
    busy_ = true;
    sendOne();
    busy_ = false;
}

void SoakPayments::sendOne()
{
    // Amounts of their own, so that each payment is told apart in the ledger.
    Sent payment{QString::number(1 + static_cast<double>(sent_.size() + 1) / 1000000, 'f', 6), QString(), script_.seen().size()};
    sent_.push_back(payment);
    std::size_t const index = sent_.size() - 1;
    // The handler captures an index rather than a reference, because sent_ may reallocate as later
    // payments are pushed. A box without txBrowser, such as a form error, is rejected and leaves
    // previewed false.
    script_.add([this, index](QWidget* modal) {
        auto* browser = modal->findChild<QTextBrowser*>("txBrowser");
        if (!browser) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        sent_[index].previewed = true;
        // When the text is not a JSON object with a "hash" string, the hash becomes an empty
        // string.
        sent_[index].hash = QJsonDocument::fromJson(browser->toPlainText().toUtf8()).object().value("hash").toString();
        // Accepting the preview is what lets the payment go on; the box that opens next is its
        // answer.
        static_cast<QDialog*>(modal)->accept();
    });
    child<QLineEdit>(window_, "receiverAddressEdit")->setText(receiver_);
    child<QLineEdit>(window_, "amountToSend")->setText(payment.amount);
    child<QPushButton>(window_, "previewButton")->click();
}

std::vector<SoakPayment> SoakPayments::payments() const
{
    std::vector<SeenModal> const& seen = script_.seen();
    std::vector<SoakPayment> payments;
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        // A payment's boxes run from its firstSeen, past the preview if there was one, up to the
        // next payment's firstSeen or the end. Example: marks 3 and 6 with a preview give boxes 4
        // and 5.
        std::size_t const first = sent_[i].firstSeen + (sent_[i].previewed ? 1 : 0);
        std::size_t const end = i + 1 < sent_.size() ? sent_[i + 1].firstSeen : seen.size();
        payments.push_back({sent_[i].amount, sent_[i].hash,
                            std::vector<SeenModal>(seen.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                                                   seen.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return payments;
}

std::vector<SeenModal> SoakPayments::boxesBeforeTheFirst() const
{
    // With no payment sent, every box seen counts as before the first.
    std::size_t const end = sent_.empty() ? script_.seen().size() : sent_.front().firstSeen;
    return {script_.seen().begin(), script_.seen().begin() + static_cast<std::ptrdiff_t>(end)};
}

} // namespace kox::test
