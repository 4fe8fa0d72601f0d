#include "wallet/MessageBoxes.h"

#include <QMessageBox>

void showMessageBox(QString const& title, QString const& text, OperationResult::Severity severity)
{
    QMessageBox::Icon icon;
    switch (severity) {
    case OperationResult::Severity::information:
        icon = QMessageBox::Information;
        break;
    case OperationResult::Severity::warning:
        icon = QMessageBox::Warning;
        break;
    case OperationResult::Severity::critical:
        icon = QMessageBox::Critical;
        break;
    default:
        return;
    }
    // Texts can carry words that came from a server or a file: never let them become markup.
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showResult(OperationResult const& result)
{
    showMessageBox(result.title, result.text, result.severity);
}
