#include "wallet/SecretInput.h"

#include <QLineEdit>

#include <cstring>

SecureString secretFieldText(QLineEdit const& field)
{
    SecureString text;
    // Large enough that the text lands on the heap, where the allocator wipes it.
    text.reserve(1024);
    QByteArray utf8 = field.text().toUtf8();
    text.assign(utf8.constData(), std::strlen(utf8.constData()));
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return text;
}

void blankSecretField(QLineEdit& field)
{
    field.setText(QString(field.text().size(), QLatin1Char(' ')));
}

void wipeText(QString& text)
{
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}
