#pragma once

#include <QDoubleValidator>
#include <QIntValidator>

// The base validators let a value above the top stand as unfinished input; these refuse it
// while it is typed.
class DoubleValidator : public QDoubleValidator {
public:
    using QDoubleValidator::QDoubleValidator;
    State validate(QString& input, int& pos) const override;
};

class IntValidator : public QIntValidator {
public:
    using QIntValidator::QIntValidator;
    State validate(QString& input, int& pos) const override;
};
