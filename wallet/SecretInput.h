#pragma once

#include "wallet/core/SecureContainers.h"

class QLineEdit;

// The longest text a secret field takes, in characters.
inline constexpr int longestSecretText = 1024;

// Makes a line edit fit to hold a secret, before anything is typed into it. Its text gets one
// buffer of room for the longest text it takes, so that typing never moves the text (a moved
// text is freed with the characters typed so far in it); the field keeps no undo history (each
// step of it holds a character typed); and input methods are not told its text, which Qt would
// hand them even for a password field.
void guardSecretField(QLineEdit& field);

// The UTF-8 text of a field that holds a secret, whole (a zero character in it included), the
// bytes QString::toUtf8 would make, written straight into a container that wipes itself.
SecureString secretFieldText(QLineEdit const& field);

// Empties the field, then overwrites the text buffer it held, all of its room, when nothing else
// holds that buffer (a text set on the field, rather than typed into it, stays its giver's). For
// the destructor of the dialog that owns the field.
void wipeSecretField(QLineEdit& field);

// Wipes the field as wipeSecretField does and leaves it empty and guarded, to be typed into anew.
void clearSecretField(QLineEdit& field);
