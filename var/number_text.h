// Number text of class var: the two readings of a text as a number and the two printed forms.
// Locale-independent: the decimal point is always '.', white space is that of the "C" locale.
#pragma once

namespace var_text {

// Longest decimal text of a 64-bit integer: a sign and 19 digits.
inline constexpr int maxDecimalLength = 20;
// Longest ten-digit form of a double: '-1.234567891E-308'.
inline constexpr int maxTenDigitLength = 17;

// The integer reading: leading white space, one optional sign, then decimal digits up to the first
// other character. No digit gives 0. A value beyond the range of int reads as INT_MAX or INT_MIN.
int integerReading(const char* text);

// The number reading: leading white space, an optional sign, digits with an optional decimal point
// (at least one digit), an optional exponent ('e' or 'E', an optional sign, digits); the longest such
// prefix, converted to the nearest double (beyond the range of double: an infinity, or 0 below it).
// No such prefix gives 0.
double numberReading(const char* text);

// Writes the decimal text of `value` into `out` (room for maxDecimalLength + 1), terminated;
// returns its length.
int printDecimal(long long value, char* out);

// Writes the ten-digit form of `value` into `out` (room for maxTenDigitLength + 1), terminated;
// returns its length. Ten significant digits of the exact decimal expansion, rounded half up; plain
// notation for decimal exponents -4 to 9, else d.dddE+nnn; no trailing zeros; "0" for both zeros;
// "inf", "nan" with "-" when the sign bit is set.
int printTenDigit(double value, char* out);

}  // namespace var_text
