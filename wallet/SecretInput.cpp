#include "wallet/SecretInput.h"

#include "wallet/SlotGuard.h"

#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>

namespace {

// Lives as a child of the field it guards.
class SecretFieldGuard : public QObject {
public:
    explicit SecretFieldGuard(QLineEdit& field) : QObject(&field), field_(field)
    {
        field.installEventFilter(this);
        connect(&field, &QLineEdit::textEdited, this, [this] { logFailures("A secret field's edit", [this] { forgetHistory(); }); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool answered = false;
        if (watched == &field_ && event->type() == QEvent::InputMethodQuery)
            logFailures("A secret field's input method query",
                        [&] { answered = answerWithoutText(*static_cast<QInputMethodQueryEvent*>(event)); });
        return answered;
    }

private:
    // Setting the text clears the history; the same text keeps the same buffer.
    void forgetHistory()
    {
        int const cursor = field_.cursorPosition();
        field_.setText(field_.text());
        field_.setCursorPosition(cursor);
    }

    // Answers as the field itself would, but with no text and the cursor at its start.
    bool answerWithoutText(QInputMethodQueryEvent& query) const
    {
        if (!field_.testAttribute(Qt::WA_InputMethodEnabled))
            return false;
        for (unsigned bit = 0; bit < 32; ++bit) {
            auto const asked = static_cast<Qt::InputMethodQuery>(static_cast<int>(query.queries() & (1u << bit)));
            if (asked == 0)
                continue;
            switch (asked) {
            case Qt::ImSurroundingText:
            case Qt::ImCurrentSelection:
            case Qt::ImTextBeforeCursor:
            case Qt::ImTextAfterCursor:
                query.setValue(asked, QString());
                break;
            case Qt::ImCursorPosition:
            case Qt::ImAnchorPosition:
                query.setValue(asked, 0);
                break;
            default: {
                QVariant value = field_.inputMethodQuery(asked);
                // As QWidget answers for a widget that does not say.
                if (asked == Qt::ImEnabled && !value.isValid() && field_.isEnabled())
                    value = true;
                query.setValue(asked, value);
                break;
            }
            }
        }
        query.accept();
        return true;
    }

    QLineEdit& field_;
};

// Empties the field into one buffer with room for the longest text.
void giveRoom(QLineEdit& field)
{
    // The field takes this empty text's buffer as its own once the local copy is gone.
    QString room;
    room.reserve(longestSecretText);
    field.setText(room);
}

} // namespace

void guardSecretField(QLineEdit& field)
{
    field.setMaxLength(longestSecretText);
    giveRoom(field);
    new SecretFieldGuard(field);
}

void clearSecretField(QLineEdit& field)
{
    wipeSecretField(field);
    giveRoom(field);
}

SecureString secretFieldText(QLineEdit const& field)
{
    SecureString text;
    // Room for the longest text, on the heap, where the allocator wipes it: no UTF-16 unit makes
    // more than three bytes.
    text.reserve(3 * static_cast<std::size_t>(longestSecretText));
    // Encoded here, one character at a time, rather than by QString::toUtf8: that would leave
    // the bytes in a buffer of its own, and pieces of the text in the stack frames of its
    // vector code. The bytes are the ones toUtf8 makes, a lone surrogate becoming '?', so that a
    // pass phrase opens what it encrypted before.
    QString const utf16 = field.text();
    QChar const* const units = utf16.constData();
    int const size = utf16.size();
    for (int i = 0; i < size; ++i) {
        char32_t code = units[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = U'?';
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | code >> 6));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | code >> 12));
            text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | code >> 18));
            text.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

void wipeSecretField(QLineEdit& field)
{
    QString text = field.text();
    field.setText(QString());
    // Only a buffer the field alone held is wiped: one it shares with a text it was given is
    // the giver's, and stays as it is. Once the field has let go, the copy holds the field's own
    // buffer alone, and writing through it does not move it; resizing it to its room reaches the
    // characters a deletion left past the end. Empty texts and literals have nothing to wipe.
    if (!text.isDetached())
        return;
    text.resize(text.capacity());
    wipeText(text);
}
