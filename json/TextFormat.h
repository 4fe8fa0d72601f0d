#pragma once

#include <string>

namespace Json {

// Number and string texts shared by the compact, styled and stream writers. Numbers never
// depend on the process locale: a comma-decimal locale still writes 1.5, not 1,5.

std::string formatInt(int value);
std::string formatUInt(unsigned value);
// The shortest of fixed and exponent form with 16 significant digits ("%.16g" in the C
// locale): 1.0 gives 1, 1e20 gives 1e+20. NaN and infinities give null, so writers always
// produce valid JSON.
std::string formatReal(double value);
// "%f" in the C locale: six decimals, however long the integral part (1e22 keeps all 23
// digits); NaN and infinities give the C library's "nan", "inf" and "-inf".
std::string formatFixed(double value);
std::string formatBool(bool value);
// The JSON string literal of the text up to its first NUL; a null text counts as empty.
std::string quoteText(char const* text);

// The same texts appended to a text being built, for writers that render large documents.
void appendInt(std::string& out, int value);
void appendUInt(std::string& out, unsigned value);
void appendReal(std::string& out, double value);
void appendQuoted(std::string& out, char const* text);

} // namespace Json
