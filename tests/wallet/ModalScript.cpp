/*
 * Answers modal dialogs for tests. An application-wide event filter catches each modal QDialog as
 * it is shown, and a zero-delay timer later hands it to answer. answer records what the dialog
 * looked like and runs the next queued step, first in first out, or rejects the dialog when no
 * step is left. Steps are plain functions of the dialog, built by press, accept, reject and
 * enterText. runUntilQuit runs the event loop under a single-shot watchdog.
 */
#include "ModalScript.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace kox::test {

ModalScript::ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end())
{
    // Filtering qApp sees the events of every object, so a dialog shown anywhere is caught.
    qApp->installEventFilter(this);
}

ModalScript::~ModalScript()
{
    qApp->removeEventFilter(this);
}

bool ModalScript::eventFilter(QObject* watched, QEvent* event)
{
    // Only a Show event counts, and each exec shows the dialog again, so a reopened dialog gets
    // another step.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isModal()) {
            // Answer from inside the dialog's own loop, once it runs.
            QPointer<QDialog> opened(dialog);
            // The timer belongs to this, so it never fires once the script is gone. QPointer makes
            // a dialog deleted in the meantime null, and a dialog already hidden is left alone.
            QTimer::singleShot(0, this, [this, opened] {
                if (opened && opened->isVisible())
                    answer(opened);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalScript::answer(QWidget* modal)
{
    SeenModal seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.textFormat = box->textFormat();
    }
    seen.scripted = !steps_.empty();
    seen_.push_back(seen);
    if (steps_.empty()) {
        // The cast holds because only modal QDialogs reach answer from eventFilter.
        static_cast<QDialog*>(modal)->reject();
        return;
    }
    // The step is copied and popped before it runs, so a step that re-enters answer finds the
    // queue already advanced.
    Step const step = steps_.front();
    steps_.pop_front();
    step(modal);
}

ModalScript::Step ModalScript::press(QMessageBox::StandardButton button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A box without that button, or no box at all, is rejected, so the step still ends the
        // dialog's loop.
        if (box && box->button(button))
            box->button(button)->click();
        else
            static_cast<QDialog*>(modal)->reject();
    };
}

ModalScript::Step ModalScript::accept()
{
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); };
}

ModalScript::Step ModalScript::reject()
{
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
}

ModalScript::Step ModalScript::enterText(QString const& lineEditName, QString const& text)
{
    return [lineEditName, text](QWidget* modal) {
        // A missing line edit is skipped, and the dialog is accepted either way.
        if (auto* edit = modal->findChild<QLineEdit*>(lineEditName))
            edit->setText(text);
        static_cast<QDialog*>(modal)->accept();
    };
}

int runUntilQuit(int timeoutMs)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Exit code 99 tells a timeout apart. The watchdog lives on this frame and stops when exec
    // returns.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec();
}

} // namespace kox::test
