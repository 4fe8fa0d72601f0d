#include "wallet/WalletMain.h"

#include "wallet/AboutDialog.h"
#include "wallet/MessageBoxes.h"
#include "wallet/ProxySettings.h"
#include "wallet/SlotGuard.h"
#include "wallet/core/DisplayText.h"
#include "wallet/core/ServerMessages.h"
#include "wallet/core/SettingsFile.h"
#include "wallet/core/StartOutcome.h"

#include "ui_WalletMain.h"

#include <QApplication>
#include <QClipboard>
#include <QTextDocument>
#include <QTimer>

namespace {
QString const nativeCurrency = QStringLiteral("KOX");

// Tabs and tool tips, unlike texts, are redone and repainted even when they stay the same, and
// the status is refreshed with every closed ledger: they are set only when they change.
void setTabEnabledIfChanged(QTabWidget& tabs, int index, bool enabled)
{
    if (tabs.isTabEnabled(index) != enabled)
        tabs.setTabEnabled(index, enabled);
}

// A tool tip that shows the text's characters as they are. Qt takes a tool tip for markup when
// it looks like markup, as a server's text may: such a text goes escaped into a paragraph that
// keeps its white space.
QString plainToolTip(QString const& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The label's text, and the same as its tool tip, which shows the whole of a text wider than the
// label.
void setTextAndToolTip(QLabel& label, QString const& text)
{
    if (label.text() == text)
        return;
    label.setText(text);
    label.setToolTip(plainToolTip(text));
}
} // namespace

WalletMain::WalletMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::WalletMain>())
{
    // On a first run this asks for a key inside the constructor, before the event loop runs.
    QString newAddress;
    OperationResult loaded;
    StartOutcome outcome = StartOutcome::refused;
    try {
        loaded = store.load(newAddress);
        outcome = startOutcome(loaded);
        if (outcome == StartOutcome::opens)
            addStoreAccountsToBook();
    } catch (std::exception const& error) {
        // A failing random engine, say, while a first key was made or the histories drew their
        // keys: the wallet cannot be used.
        loaded = walletError(QString::fromUtf8(error.what()));
        outcome = StartOutcome::refused;
    }
    if (outcome == StartOutcome::opens) {
        ui->setupUi(this);
        updateStatus(false, QStringLiteral("Initialization is in progress"));
        setupView();
        // Each connection attempt has a socket of its own: what the latest tells comes here, each
        // message once, and nothing of an attempt that a later one replaced.
        connection.onConnected = [this] { onConnected(); };
        connection.onTextMessage = [this](QString const& text) { onTextMessageReceived(text); };
        connection.onError = [this](QAbstractSocket::SocketError error) { onConnectionError(error); };
        connection.onDisconnected = [this] { onDisconnected(); };
        connection.onGivenUp = [this](ErrorReaction const& reaction) {
            logFailures("Handling a connection given up", [this, &reaction] { handleConnectionEnd(reaction); });
        };
        connection.onSubmissionsTimedOut = [this](int count) {
            logFailures("Reporting unanswered submissions", [this, count] { reportUnansweredSubmissions(count); });
        };
        // The first connection is opened from the event loop, once the window shows.
        QTimer::singleShot(500, this, &WalletMain::doReconnect);
        return;
    }
    // A store that cannot be used ends the program; the empty window shows until then.
    if (outcome == StartOutcome::refused)
        showResult(loaded);
    int const status = startExitStatus(outcome);
    QTimer::singleShot(250, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
}

WalletMain::~WalletMain() = default;

QString WalletMain::mainAddress() const
{
    return book.at(store.mainAccount()).address;
}

void WalletMain::updateStatus(bool online, QString const& statusText)
{
    // Texts joined, not formatted with arg: the status is refreshed with every closed ledger.
    setWindowTitle(QStringLiteral("KOX Wallet [") + mainAddress() + (online ? QString() : QStringLiteral(", offline")) + QLatin1Char(']'));
    if (!online) {
        ui->tabWidget->setCurrentIndex(0);
        book.forgetBalance(store.mainAccount());
        ledgerIndex = -1;
    }
    ui->sendButton->setEnabled(online);
    ui->previewButton->setEnabled(online);
    setTabEnabledIfChanged(*ui->tabWidget, 1, online);
    setTabEnabledIfChanged(*ui->tabWidget, 2, online);
    ui->sendTransactionFeeValue->setPlaceholderText(unitsText(feeRef.drops()));

    balanceLabel.setText(QStringLiteral("Balance: ") + amountText(book.at(store.mainAccount()).balance, false, nativeCurrency));
    ledgerLabel.setText(QStringLiteral("Current ledger: ") + QString::number(ledgerIndex));
    setTextAndToolTip(networkStatusLabel, QStringLiteral("Network status: ") + statusText);

    // Sixty-four digits may be wider than the window: the whole of them on hover.
    setTextAndToolTip(*ui->latestLedgerHash, ledgerHash);
    ui->latestLedgerNum->setText(QString::number(ledgerIndex));
    ui->transactionsCount->setText(QString::number(txnCount));
    ui->closeTime->setText(ledgerTimeText(static_cast<int>(ledgerTime)));
    ui->baseFeeValue->setText(amountText(feeBase, false, nativeCurrency));
    ui->feeRefValue->setText(amountText(feeRef.drops(), false, nativeCurrency));
    ui->baseReserveValue->setText(amountText(reserveBase, false, nativeCurrency));
}

void WalletMain::on_actionExit_triggered()
{
    QCoreApplication::quit();
}

void WalletMain::on_actionCopy_account_address_triggered()
{
    guardSlot([this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(mainAddress());
        showMessageBox(QStringLiteral("Copy account ID"), QStringLiteral("Your address is in clipboard now."),
                       OperationResult::Severity::information);
    });
}

void WalletMain::on_actionAbout_triggered()
{
    guardSlot([] {
        AboutDialog dialog;
        dialog.exec();
    });
}

void WalletMain::on_actionProxy_triggered()
{
    guardSlot([this] {
        ProxySettings dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.apply();
        showResult(settingsFile.write(SettingsFile::SaveProxy));
        // The connection is opened anew so that it runs through the proxy now set.
        doReconnect();
    });
}
