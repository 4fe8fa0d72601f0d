#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace kox::test {

// What a modal dialog or message box looked like when it opened.
struct SeenModal {
    QString className;
    QString title;
    QString text;   // message boxes only
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    bool scripted = true;   // false: nothing was scripted for it, and it was rejected
};

// Answers modal dialogs and message boxes as each one opens (every exec, the same dialog object
// again included), one scripted step per opening. A dialog that opens with no step left is
// recorded as unscripted and rejected, so a wrong path fails a test instead of hanging it.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::vector<Step> steps = {});
    ~ModalScript() override;

    void add(Step step) { steps_.push_back(std::move(step)); }
    std::vector<SeenModal> const& seen() const { return seen_; }
    bool allStepsUsed() const { return steps_.empty(); }

    // Steps.
    static Step press(QMessageBox::StandardButton button);
    static Step accept();
    static Step reject();
    // Types a text into the dialog's line edit of that name, then accepts the dialog.
    static Step enterText(QString const& lineEditName, QString const& text);
    // Types a pass phrase into the pass-phrase dialog and accepts it.
    static Step passPhrase(QString const& text) { return enterText("passwordInput", text); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QWidget* modal);

    std::deque<Step> steps_;
    std::vector<SeenModal> seen_;
};

// Runs the application's event loop until something quits it; gives 99 when nothing did within
// the time given.
int runUntilQuit(int timeoutMs);

} // namespace kox::test
