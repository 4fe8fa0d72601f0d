#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs work on a thread of its own while a modal busy indicator keeps the windows painted and
// the user's input away from them; returns once the work is done and rethrows what it threw.
// The work must touch no widget and nothing the event loop may change meanwhile.
void runWhileBusy(QWidget* parent, QString const& text, std::function<void()> const& work);
