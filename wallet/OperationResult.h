#pragma once

#include <QString>

// The outcome of a wallet operation. Code 0 is information, 1 a warning, 2 critical, and -1
// means there is nothing to show. The four constants carry code -1 and are recognised by
// equality, so a caller can tell "success" from "cancelled" without a message box.
struct OperationResult {
    QString text;
    QString title;
    int code = -1;

    static OperationResult const none;
    static OperationResult const callRequestHandlers;
    static OperationResult const password;
    static OperationResult const wif;

    // Shows the result in a modal message box; returns when the box is closed.
    void show() const;
};

bool operator==(OperationResult const& a, OperationResult const& b);
inline bool operator!=(OperationResult const& a, OperationResult const& b) { return !(a == b); }

// Information for 0, warning for 1, critical for 2, nothing for any other code.
void showMessageBox(QString const& title, QString const& text, int code);
