#pragma once

#include "wallet/core/OperationResult.h"

#include <QString>

// A modal box with one Ok button, information, warning or critical by the severity, and nothing
// for Severity::nothing or any other value; returns when the box is closed.
void showMessageBox(QString const& title, QString const& text, OperationResult::Severity severity);

// The same for a result: the constants show nothing.
void showResult(OperationResult const& result);
