#include "wallet/BusyIndicator.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace {

// Not a dialog: nothing can accept, reject or close it while the work runs.
class BusyWindow : public QWidget {
public:
    BusyWindow(QWidget* parent, QString const& text) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("busyIndicator"));
        setWindowTitle(QStringLiteral("KOX Wallet"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("busyText"));
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);
        layout->addWidget(bar);
    }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

void runWhileBusy(QWidget* parent, QString const& text, std::function<void()> const& work)
{
    BusyWindow indicator(parent, text);
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Over the window it keeps waiting: a top-level widget that is no dialog is put nowhere in
    // particular, which may be a corner of another screen.
    if (parent) {
        indicator.adjustSize();
        QRect frame = indicator.frameGeometry();
        frame.moveCenter(parent->window()->frameGeometry().center());
        indicator.move(frame.topLeft());
    }
    indicator.show();
    // Something else may end the loop early (the application quitting): the work still has to
    // finish before anything it uses goes away.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}
