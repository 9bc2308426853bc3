/*
 * Converts between text and numbers with from_chars and to_chars, so the locale plays no part. The
 * readings walk the text by hand to find the longest numeric prefix; the floating-point one then
 * passes just that range to the library. The ten-digit form first becomes rounded digits plus a
 * decimal exponent, and that exponent picks the plain or scientific layout. Nothing is kept
 * between calls, and output goes to a buffer the caller must size by the header's length
 * constants.
 */
#include "var/number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>

namespace var_text {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Needs a terminated text: NUL is not white space, so the loop stops there at the latest.
const char* skipSpace(const char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

const char* skipDigits(const char* p) {
  while (isDigit(*p)) ++p;
  return p;
}

// The power of ten of the first significant digit of the number [begin, end) (digits with an
// optional point, then an optional exponent), which has a non-zero digit. Only used to tell overflow
// from underflow, so the exponent may saturate.
long long decimalMagnitude(const char* begin, const char* end) {
  long long integerDigits = 0, leadingZeros = 0;
  bool inFraction = false, significant = false;
  const char* p = begin;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      inFraction = true;
      continue;
    }
    if (!inFraction) ++integerDigits;
    if (*p != '0') significant = true;
    if (!significant) ++leadingZeros;
  }
  long long exponent = 0;
  if (p < end) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Stopping at a million keeps the exponent below ten million, far from overflow however many
    // digits follow.
    for (; p < end && exponent < 1000000; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  // For 0.00123e5 this is 1 - 1 - 3 + 5 = 2, matching 123.
  return integerDigits - 1 - leadingZeros + exponent;
}

}  // namespace

int integerReading(const char* text) {
  const char* p = skipSpace(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // One more than INT_MAX, so that the magnitude of INT_MIN can be held before the sign is
  // applied.
  constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; isDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Clamping at each digit keeps the next multiplication in range for a digit run of any length.
    if (magnitude > limit) magnitude = limit;
  }
  const long long value = negative ? -magnitude : magnitude;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double numberReading(const char* text) {
  const char* p = skipSpace(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* begin = p;
  p = skipDigits(p);
  bool anyDigit = p != begin;
  if (*p == '.') {
    const char* fraction = p + 1;
    p = skipDigits(fraction);
    anyDigit = anyDigit || p != fraction;
  }
  // A lone point or sign stops here, while '.5' and '5.' go on.
  if (!anyDigit) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    // Without a digit the 'e' stays outside the number, so '3em' reads as 3.
    if (isDigit(*e)) p = skipDigits(e);
  }
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(begin, p, value, std::chars_format::general);
  // from_chars leaves value untouched when out of range, so the result is chosen here: 1e400 has
  // magnitude 400 and gives infinity, 1e-400 gives 0.
  if (result.ec == std::errc::result_out_of_range)
    value = decimalMagnitude(begin, p) > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

int printDecimal(long long value, char* out) {
  const std::to_chars_result result = std::to_chars(out, out + maxDecimalLength, value);
  *result.ptr = 0;
  return static_cast<int>(result.ptr - out);
}

namespace {

// Significant digits of a finite, positive double, rounded half up to ten from its exact expansion.
struct TenDigits {
  char digits[10];
  int count;     // significant digits without trailing zeros, 1 to 10
  int exponent;  // power of ten of the first digit
};

TenDigits roundToTenDigits(double value) {
  // Every double has at most 767 significant digits, so this precision prints its exact expansion.
  char exact[800];
  // The longest output, 768 digits with point and exponent, takes 774 characters and fits.
  const std::to_chars_result printed =
      std::to_chars(exact, exact + sizeof exact, value, std::chars_format::scientific, 767);
  // exact = "d.ddd...e[+-]xx"
  TenDigits t{};
  t.digits[0] = exact[0];
  // The index is shifted by one to step over the point.
  for (int i = 1; i < 10; ++i) t.digits[i] = exact[i + 1];
  const char eleventh = exact[11];
  const char* e = static_cast<const char*>(std::memchr(exact, 'e', static_cast<std::size_t>(printed.ptr - exact)));
  // from_chars accepts a minus but no plus, so a plus is skipped.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, printed.ptr, t.exponent);
  // As the expansion is exact, the eleventh digit alone decides. Eleven nines (exponent 10) carry
  // through all ten digits and become 1 with exponent 11.
  if (eleventh >= '5') {
    int i = 9;
    while (i >= 0 && t.digits[i] == '9') t.digits[i--] = '0';
    if (i >= 0) {
      ++t.digits[i];
    } else {
      t.digits[0] = '1';
      ++t.exponent;
    }
  }
  t.count = 10;
  while (t.count > 1 && t.digits[t.count - 1] == '0') --t.count;
  return t;
}

char* append(char* out, const char* text, int n) {
  std::memcpy(out, text, static_cast<std::size_t>(n));
  return out + n;
}

char* appendZeros(char* out, int n) {
  std::memset(out, '0', static_cast<std::size_t>(n));
  return out + n;
}

char* printPlain(const TenDigits& t, char* out) {
  if (t.exponent < 0) {
    out = append(out, "0.", 2);
    out = appendZeros(out, -t.exponent - 1);
    return append(out, t.digits, t.count);
  }
  const int integerDigits = t.exponent + 1;
  // 1500 has digits 15 and four integer places, so two zeros follow.
  if (t.count <= integerDigits) {
    out = append(out, t.digits, t.count);
    return appendZeros(out, integerDigits - t.count);
  }
  out = append(out, t.digits, integerDigits);
  *out++ = '.';
  return append(out, t.digits + integerDigits, t.count - integerDigits);
}

char* printScientific(const TenDigits& t, char* out) {
  *out++ = t.digits[0];
  if (t.count > 1) {
    *out++ = '.';
    out = append(out, t.digits + 1, t.count - 1);
  }
  *out++ = 'E';
  *out++ = t.exponent < 0 ? '-' : '+';
  const int magnitude = t.exponent < 0 ? -t.exponent : t.exponent;
  char exponent[8];
  const int n = static_cast<int>(std::to_chars(exponent, exponent + sizeof exponent, magnitude).ptr - exponent);
  if (n < 3) out = appendZeros(out, 3 - n);
  return append(out, exponent, n);
}

}  // namespace

int printTenDigit(double value, char* out) {
  char* p = out;
  // Negative zero also compares equal, so it prints without a sign.
  if (value == 0.0) {
    *p++ = '0';
  } else {
    if (std::signbit(value)) *p++ = '-';
    if (std::isnan(value)) {
      p = append(p, "nan", 3);
    } else if (std::isinf(value)) {
      p = append(p, "inf", 3);
    } else {
      const TenDigits t = roundToTenDigits(std::fabs(value));
      // The exponent is tested after rounding: 9999999999.9 rounds up to 1E+010 and leaves plain
      // notation.
      p = t.exponent >= -4 && t.exponent < 10 ? printPlain(t, p) : printScientific(t, p);
    }
  }
  *p = 0;
  return static_cast<int>(p - out);
}

}  // namespace var_text
