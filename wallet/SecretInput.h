#pragma once

#include "wallet/SecureContainers.h"

class QLineEdit;
class QString;

// The UTF-8 text of a field that holds a secret, up to its first zero character, in a container
// that wipes itself; the temporary conversion buffer is wiped too.
SecureString secretFieldText(QLineEdit const& field);

// Overwrites a secret field's text with as many blanks as it had characters.
void blankSecretField(QLineEdit& field);

// Overwrites the characters of a text that held a secret, before it is freed. A text shared with
// another copy gets its own buffer first, so only this copy is wiped.
void wipeText(QString& text);
