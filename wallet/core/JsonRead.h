#pragma once

#include <QJsonValue>

#include <cstdint>

// Numbers from a server are doubles: cut toward zero to the target type. A value that is not a
// number, not finite or out of the target's range reads as 0, like a missing member.
qint64 int64Of(QJsonValue const& value);
std::int32_t int32Of(QJsonValue const& value);

// Drops written as a decimal string. Whole numbers are read exactly, so amounts beyond what a
// double holds keep their last digits; any other text is read as a double and cut toward
// zero. Not a string, or out of range: 0.
qint64 dropsOf(QJsonValue const& value);

// Whether a member is missing (which reads as 0 or empty by rule) or reads as what it is meant to
// be. A member that is there with a value of another type, or out of range, marks a message no
// server of the protocol sends: its figures must not be shown.
bool absentOrInt64(QJsonValue const& value);
bool absentOrInt32(QJsonValue const& value);
bool absentOrString(QJsonValue const& value);
