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

} // namespace

void guardSecretField(QLineEdit& field)
{
    field.setMaxLength(longestSecretText);
    {
        // The field takes this empty text's buffer as its own once the local copy is gone.
        QString room;
        room.reserve(longestSecretText);
        field.setText(room);
    }
    new SecretFieldGuard(field);
}

SecureString secretFieldText(QLineEdit const& field)
{
    SecureString text;
    // Large enough that the text lands on the heap, where the allocator wipes it.
    text.reserve(longestSecretText);
    QByteArray utf8 = field.text().toUtf8();
    text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return text;
}

void wipeSecretField(QLineEdit& field)
{
    {
        // This copy shares the field's buffer. Writing through it reaches that one buffer, which
        // QString::data() would not: it would detach and wipe a fresh copy. Texts of no room of
        // their own (empty, or literals) have nothing to wipe, and must not be written to.
        QString const text = field.text();
        if (text.capacity() > 0)
            OPENSSL_cleanse(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.capacity() + 1) * sizeof(QChar));
    }
    field.setText(QString());
}

void wipeText(QString& text)
{
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}
