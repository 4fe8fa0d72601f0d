#pragma once

#include <QString>

// The outcome of a wallet operation: a message for the user, or one of the four constants that
// have nothing to show and are recognised by equality, so a caller can tell "success" from
// "cancelled" without a message box. Showing a result is the window's business (MessageBoxes.h).
struct OperationResult {
    // The kind of box a message is shown in; the numbers are the codes results have always had.
    enum class Severity { nothing = -1, information = 0, warning = 1, critical = 2 };

    QString text;
    QString title;
    Severity severity = Severity::nothing;

    static OperationResult const none;
    static OperationResult const callRequestHandlers;
    static OperationResult const password;
    static OperationResult const wif;
};

bool operator==(OperationResult const& a, OperationResult const& b);
inline bool operator!=(OperationResult const& a, OperationResult const& b) { return !(a == b); }
