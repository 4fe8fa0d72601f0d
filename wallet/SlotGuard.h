#pragma once

#include "wallet/MessageBoxes.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <utility>

// Runs the work of a slot that the socket or the event loop calls: a failure is written to the
// log and goes no further, as nothing can catch it beyond the slot.
template <typename Work>
void logFailures(char const* what, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (std::exception const& failure) {
        qWarning().noquote() << what << "failed:" << failure.what();
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}

// Runs the body of a command the user gave (a menu action, a dialog callback) so that no
// exception leaves it: Qt cannot carry one through its event loop, and the program would end.
// The user asked for something, so a failure is shown as a critical box.
template <typename Body>
void guardSlot(Body&& body) noexcept
{
    QString failure;
    try {
        std::forward<Body>(body)();
        return;
    } catch (std::exception const& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("An unexpected failure stopped the command.");
    }
    try {
        showMessageBox(QStringLiteral("Wallet"), failure, OperationResult::Severity::critical);
    } catch (...) {
        // Nothing is left that could report it.
    }
}
