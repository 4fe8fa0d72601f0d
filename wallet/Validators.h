#pragma once

#include <QDoubleValidator>
#include <QIntValidator>

// The amount fields' validator. It refuses, while it is typed, only a text that reads as an amount
// beyond the top or with more than its decimals. Every other text stays as typed, however little
// it reads as a number: dropping a keystroke would change the number silently ("12,5" would stand
// as "125"), so such a text is left for Send and Preview to refuse with a word. Nothing is ever
// fixed up behind the user's back either.
class DoubleValidator : public QDoubleValidator {
public:
    using QDoubleValidator::QDoubleValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// The base validator lets a value above the top stand as unfinished input; this one refuses it
// while it is typed.
class IntValidator : public QIntValidator {
public:
    using QIntValidator::QIntValidator;
    State validate(QString& input, int& pos) const override;
};
