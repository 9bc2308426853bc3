// Number text and classification of var.
#include "var/number_text.h"
#include "var/var.h"

// Turns numbers into text for assignment and appending, and judges text by reading it back as a
// number. The int overloads widen to long, so integers share one path: print into a stack buffer,
// then pass it to cpy or, at the current length, to splice. The free cat functions change the
// destination itself and return a separate copy of the result.
var& var::cpy(int n) { return cpy(static_cast<long>(n)); }

var& var::cpy(long n) {
  char text[var_text::maxDecimalLength + 1];
  var_text::printDecimal(n, text);
  return cpy(text, -1);
}

var& var::cpy(double d) {
  char text[var_text::maxTenDigitLength + 1];
  var_text::printTenDigit(d, text);
  return cpy(text, -1);
}

var& var::cat(int n) { return cat(static_cast<long>(n)); }

var& var::cat(long n) {
  char text[var_text::maxDecimalLength + 1];
  return splice(len(), text, var_text::printDecimal(n, text));
}

var& var::cat(double d) {
  char text[var_text::maxTenDigitLength + 1];
  return splice(len(), text, var_text::printTenDigit(d, text));
}

var cat(var& destination, int n) { return destination.cat(n).copyOf(); }

var cat(var& destination, long n) { return destination.cat(n).copyOf(); }

var cat(var& destination, double d) { return destination.cat(d).copyOf(); }

bool var::isInteger(const char* s) {
  if (s == nullptr) return false;
  // A reading of 0 cannot settle the matter, so a leading '0' is accepted by itself; "0abc"
  // therefore passes too.
  return var_text::integerReading(s) != 0 || s[0] == '0';
}

bool var::isNumeric(const char* s) {
  if (s == nullptr) return false;
  return s[0] == '0' || var_text::numberReading(s) != 0.0;
}

namespace {

int tenDigitLengthOfReading(const char* s) {
  char text[var_text::maxTenDigitLength + 1];
  return var_text::printTenDigit(var_text::numberReading(s), text);
}

}  // namespace

bool var::isAlpha() const { return tenDigitLengthOfReading(buffer) < capacity; }

bool var::isAlpha(const char* s) {
  if (s == nullptr) return false;
  return tenDigitLengthOfReading(s) < len(s);
}

bool var::isBetween(int low, int high) const {
  return isBetween(low, var_text::integerReading(buffer), high);
}
