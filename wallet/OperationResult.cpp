/*
 * Defines the four sentinel results, result equality and the modal box that shows a result by its
 * code. Each sentinel has code -1, so showing one opens no box.
 */
#include "wallet/OperationResult.h"

#include <QMessageBox>

// Text and title both carry the constant's name, so equality still tells apart constants that
// share code -1.
OperationResult const OperationResult::none{"none", "none", -1};
OperationResult const OperationResult::callRequestHandlers{"call request handlers", "call request handlers", -1};
OperationResult const OperationResult::password{"password", "password", -1};
OperationResult const OperationResult::wif{"wif", "wif", -1};

bool operator==(OperationResult const& a, OperationResult const& b)
{
    return a.code == b.code && a.title == b.title && a.text == b.text;
}

void OperationResult::show() const
{
    showMessageBox(title, text, code);
}

void showMessageBox(QString const& title, QString const& text, int code)
{
    QMessageBox::Icon icon;
    switch (code) {
    case 0:
        icon = QMessageBox::Information;
        break;
    case 1:
        icon = QMessageBox::Warning;
        break;
    case 2:
        icon = QMessageBox::Critical;
        break;
    default:
        // Any code outside 0 to 2, -1 included, shows nothing.
        return;
    }
    // Texts can carry words that came from a server or a file: never let them become markup.
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
