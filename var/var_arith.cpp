// String arithmetic of var: cal, calRight and the operators built on them.
#include <cstring>

#include "var/number_text.h"
#include "var/var.h"

namespace {

// Capacities of the scratch strings that number operands are printed into. Their spare capacity is
// visible (it makes a scratch string isAlpha), so the compound assignments keep it. 17 holds any int;
// a long takes 35, which also holds the 20 characters of a 64-bit long and every ten-digit form.
constexpr int intScratchCapacity = 17;
constexpr int longScratchCapacity = 35;
constexpr int doubleScratchCapacity = 35;

// A number printed as text, decimal for integers, ten-digit form for doubles.
struct Printed {
  // An int goes through the long constructor, so both integer types share one decimal form.
  explicit Printed(int n) : Printed(static_cast<long>(n)) {}
  explicit Printed(long n) : length(var_text::printDecimal(n, text)) {}
  explicit Printed(double d) : length(var_text::printTenDigit(d, text)) {}

  // Has room for the longest decimal or ten-digit text plus its closing zero byte; the assertion
  // below breaks the build if either limit outgrows it.
  char text[24];
  int length;
  static_assert(sizeof text > var_text::maxDecimalLength && sizeof text > var_text::maxTenDigitLength);
};

// Writes `number` straight into the block of `scratch`, when the block holds it.
void printInto(var& scratch, const Printed& number) {
  // The length leaves out the closing zero byte, which the copy adds with its + 1. A number that
  // does not fit is not written at all, rather than cut to a wrong value.
  if (number.length <= scratch.allocated())
    std::memcpy(static_cast<char*>(scratch), number.text, static_cast<std::size_t>(number.length) + 1);
}

// Dividing by zero gives back the left value, so 7 / 0 stays 7 and no infinity reaches the printed
// result. Add has no case of its own and is handled by the default.
double combine(double a, double b, Calc op) {
  switch (op) {
    case Divide:
      return b != 0.0 ? a / b : a;
    case Multiply:
      return a * b;
    case Subtract:
      return a - b;
    default:
      return a + b;
  }
}

}  // namespace

// The fallback of cal and calRight when the operands do not allow a calculation. Add appends,
// Subtract removes the match found for r, and Divide cuts this string before r: 'abcxdef' / 'x'
// leaves 'abc'. Multiply has no meaning for text and leaves the string unchanged.
var& var::textOperation(const var& r, Calc op) {
  switch (op) {
    case Add:
      return cat(r);
    case Subtract:
      return removeText(r);
    case Divide:
      split(r, false);  // keeps the text before r; the rest is dropped
      return *this;
    default:
      return *this;
  }
}

// Calculates with the numbers the two texts begin with, then puts the leftover text behind the
// result: '10px' + '5em' reads 10 and 5, prints 15 and ends as '15pxem'. If either side is not
// numeric, the whole operation becomes a text operation.
var& var::cal(const var& r, Calc op) {
  if (!isNumeric() || !r.isNumeric()) return textOperation(r, op);
  const double a = var_text::numberReading(buffer);
  const double b = var_text::numberReading(r.buffer);
  // The result is printed in ten-digit form whatever the operands were, so an integer sum with
  // more than ten digits does not keep them all. The printed operands serve only to find where
  // each number ends in its text.
  const Printed printedA(a), printedB(b), result(combine(a, b, op));
  // What follows the new number, taken before this string (which may be r) changes.
  var rest;
  // Both flags are read before anything is written, because r may be this very string and would
  // change with it.
  const bool leftAlpha = isAlpha(), rightAlpha = r.isAlpha();
  // The copy is cut instead of r, which is const and may be this string. The cut is as long as the
  // printed form of b, not as the number was typed.
  var rightRest(r);
  rightRest.substr(printedB.length, -1, ' ');
  if (leftAlpha && !rightAlpha) {
    // The text after the left number, found case-blind: '10px' + 5 keeps 'px'.
    rest.cpy(*this).rightOf(var(printedA.text), false, 0);
  } else {
    // Equal flags keep the leftovers of both sides, left one first. When only the right side is
    // alpha, the left leftover is passed over: '5' + '10px' becomes '15px'.
    if (leftAlpha == rightAlpha) {
      rest.cpy(*this).substr(printedA.length, -1, ' ');
    }
    rest.cat(rightRest);
  }
  // With -1 a growable string is resized to the result exactly, while a fixed one keeps its block.
  // The old text is lost here, so rest must be complete by now.
  cpy(result.text, -1);
  return cat(rest);
}

// Calculates with the digits at the end of this string and keeps the text before them. For 'file9'
// + 1, p is 3: right(1) yields '9', the sum is 10, left(4) keeps 'file', and the splice makes
// 'file10'.
var& var::calRight(const var& r, Calc op) {
  const int p = reverseContains("0123456789", 0, true);
  // p is used below as the index of the last character in front of the trailing digits. Without a
  // positive p, or with a right side that is not numeric, the text operation takes over.
  if (p <= 0 || !r.isNumeric()) return textOperation(r, op);
  // Read before left and splice change this string, since r may be the same object.
  const double b = var_text::numberReading(r.buffer);
  var digits(*this);
  digits.right(capacity - p - 1);
  const Printed result(combine(var_text::numberReading(digits.buffer), b, op));
  // Skipped when nothing follows position p, as there are no digits to cut away.
  if (p + 1 < capacity) left(p + 1);
  // The length is taken after the cut, so the result lands right behind the kept text. A fixed
  // string drops the digits that exceed its capacity.
  return splice(len(), result.text, result.length);
}

// A text operand is still calculated with when both sides are numeric: '10' += '5' gives '15', not
// '105'.
var& var::operator+=(const char* s) { return cal(var(s), Add); }
var& var::operator-=(const char* s) { return cal(var(s), Subtract); }
var& var::operator/=(const char* s) { return cal(var(s), Divide); }

namespace {

// Gives a string of capacity 1 without spare bytes, unlike characterLeft below. A zero character
// gives an empty string.
var oneCharacter(char c) {
  var v;
  v.cpy(c);
  return v.copyOf();
}

}  // namespace

var& var::operator+=(char c) { return cal(oneCharacter(c), Add); }
var& var::operator-=(char c) { return cal(oneCharacter(c), Subtract); }
var& var::operator/=(char c) { return cal(oneCharacter(c), Divide); }

namespace {

// The scratch string counts as alpha through its spare capacity, which steers the branches in cal.
// '10px' += 5 therefore takes the branch for equal flags, where the scratch adds no text of its
// own, and still ends as '15px'. For a left side that is not numeric, += appends just the digits,
// because cat stops at the end of the text.
var& calNumber(var& left, const Printed& number, int scratchCapacity, Calc op) {
  var scratch(scratchCapacity, false);
  printInto(scratch, number);
  return left.cal(scratch, op);
}

}  // namespace

var& var::operator+=(int n) { return calNumber(*this, Printed(n), intScratchCapacity, Add); }
var& var::operator-=(int n) { return calNumber(*this, Printed(n), intScratchCapacity, Subtract); }
var& var::operator*=(int n) { return calNumber(*this, Printed(n), intScratchCapacity, Multiply); }
var& var::operator/=(int n) { return calNumber(*this, Printed(n), intScratchCapacity, Divide); }
var& var::operator+=(long n) { return calNumber(*this, Printed(n), longScratchCapacity, Add); }
var& var::operator-=(long n) { return calNumber(*this, Printed(n), longScratchCapacity, Subtract); }
var& var::operator*=(long n) { return calNumber(*this, Printed(n), longScratchCapacity, Multiply); }
var& var::operator/=(long n) { return calNumber(*this, Printed(n), longScratchCapacity, Divide); }
var& var::operator+=(double d) { return calNumber(*this, Printed(d), doubleScratchCapacity, Add); }
var& var::operator-=(double d) { return calNumber(*this, Printed(d), doubleScratchCapacity, Subtract); }
var& var::operator*=(double d) { return calNumber(*this, Printed(d), doubleScratchCapacity, Multiply); }
var& var::operator/=(double d) { return calNumber(*this, Printed(d), doubleScratchCapacity, Divide); }

// The prefix forms change the number at the front, the postfix forms the digits at the end: from
// '5file9', ++v makes '6file9' and v++ makes '5file10'. Both return the changed string itself, so
// v++ does not yield the old value.
var& var::operator++() { return cal(var("1"), Add); }
var& var::operator--() { return cal(var("1"), Subtract); }
var& var::operator++(int) { return calRight(var("1"), Add); }
var& var::operator--(int) { return calRight(var("1"), Subtract); }

// The two-operand members: a copy receives the compound assignment.
var var::operator+(const char* s) const { return (var(*this) += s).copyOf(); }
var var::operator-(const char* s) const { return (var(*this) -= s).copyOf(); }
var var::operator/(const char* s) const { return (var(*this) /= s).copyOf(); }
var var::operator+(char c) const { return (var(*this) += c).copyOf(); }
var var::operator-(char c) const { return (var(*this) -= c).copyOf(); }
var var::operator/(char c) const { return (var(*this) /= c).copyOf(); }
var var::operator+(const var& v) const { return (var(*this) += v).copyOf(); }
var var::operator-(const var& v) const { return (var(*this) -= v).copyOf(); }
var var::operator/(const var& v) const { return (var(*this) /= v).copyOf(); }
var var::operator+(int n) const { return (var(*this) += n).copyOf(); }
var var::operator-(int n) const { return (var(*this) -= n).copyOf(); }
var var::operator*(int n) const { return (var(*this) *= n).copyOf(); }
var var::operator/(int n) const { return (var(*this) /= n).copyOf(); }
var var::operator+(long n) const { return (var(*this) += n).copyOf(); }
var var::operator-(long n) const { return (var(*this) -= n).copyOf(); }
var var::operator*(long n) const { return (var(*this) *= n).copyOf(); }
var var::operator/(long n) const { return (var(*this) /= n).copyOf(); }
var var::operator+(double d) const { return (var(*this) += d).copyOf(); }
var var::operator-(double d) const { return (var(*this) -= d).copyOf(); }
var var::operator*(double d) const { return (var(*this) *= d).copyOf(); }
var var::operator/(double d) const { return (var(*this) /= d).copyOf(); }

// The number is compared as printed text, but cmp compares the whole parts as numbers when both
// sides look numeric, so '10px' == 10 holds. Otherwise characters decide, and a text whose first
// character differs counts as greater: 'abc' > 5.
bool var::operator<(int n) const { return cmp(Printed(n).text, true) < 0; }
bool var::operator>(int n) const { return cmp(Printed(n).text, true) > 0; }
bool var::operator<=(int n) const { return cmp(Printed(n).text, true) <= 0; }
bool var::operator>=(int n) const { return cmp(Printed(n).text, true) >= 0; }
bool var::operator==(int n) const { return cmp(Printed(n).text, true) == 0; }
bool var::operator!=(int n) const { return cmp(Printed(n).text, true) != 0; }
// Despite its form this assigns nothing: it is the equality test without regard to case.
bool var::operator^=(int n) const { return cmp(Printed(n).text, false) == 0; }
bool var::operator<(long n) const { return cmp(Printed(n).text, true) < 0; }
bool var::operator>(long n) const { return cmp(Printed(n).text, true) > 0; }
bool var::operator<=(long n) const { return cmp(Printed(n).text, true) <= 0; }
bool var::operator>=(long n) const { return cmp(Printed(n).text, true) >= 0; }
bool var::operator==(long n) const { return cmp(Printed(n).text, true) == 0; }
bool var::operator!=(long n) const { return cmp(Printed(n).text, true) != 0; }
bool var::operator^=(long n) const { return cmp(Printed(n).text, false) == 0; }
// Fractions do not count here either, since cmp truncates both sides: '2.7' == 2.2 holds.
bool var::operator<(double d) const { return cmp(Printed(d).text, true) < 0; }
bool var::operator>(double d) const { return cmp(Printed(d).text, true) > 0; }
bool var::operator<=(double d) const { return cmp(Printed(d).text, true) <= 0; }
bool var::operator>=(double d) const { return cmp(Printed(d).text, true) >= 0; }
bool var::operator==(double d) const { return cmp(Printed(d).text, true) == 0; }
bool var::operator!=(double d) const { return cmp(Printed(d).text, true) != 0; }
bool var::operator^=(double d) const { return cmp(Printed(d).text, false) == 0; }

// Free operators: the left operand becomes a temporary that receives the operation.
var operator+(const char* s, const var& r) { return (var(s) += r).copyOf(); }
var operator-(const char* s, const var& r) { return (var(s) -= r).copyOf(); }
var operator/(const char* s, const var& r) { return (var(s) /= r).copyOf(); }

namespace {

// The character as a string of capacity 2: the character and one spare zero byte.
var characterLeft(char c, const var& r, Calc op) {
  var left(2, false);
  // The write is skipped when the string did not get its block of 2.
  if (left.allocated() == 2) static_cast<char*>(left)[0] = c;
  return left.cal(r, op).copyOf();
}

// The number's printed text, shrunk to an exact fit.
var numberLeft(const Printed& number, int scratchCapacity, const var& r, Calc op) {
  var left(scratchCapacity, false);
  printInto(left, number);
  // Shrinking removes the spare capacity, so the left number does not count as alpha and cal keeps
  // only the text behind the right number: 5 + '10px' gives '15px'.
  return left.reSize(-1, false, false).cal(r, op).copyOf();
}

}  // namespace

var operator+(char c, const var& r) { return characterLeft(c, r, Add); }
var operator-(char c, const var& r) { return characterLeft(c, r, Subtract); }
var operator/(char c, const var& r) { return characterLeft(c, r, Divide); }
var operator+(int n, const var& r) { return numberLeft(Printed(n), intScratchCapacity, r, Add); }
var operator-(int n, const var& r) { return numberLeft(Printed(n), intScratchCapacity, r, Subtract); }
// With a right side that is not numeric the product is the left number alone: 3 * 'abc' gives '3'.
var operator*(int n, const var& r) { return numberLeft(Printed(n), intScratchCapacity, r, Multiply); }
var operator/(int n, const var& r) { return numberLeft(Printed(n), intScratchCapacity, r, Divide); }
var operator+(long n, const var& r) { return numberLeft(Printed(n), longScratchCapacity, r, Add); }
var operator-(long n, const var& r) { return numberLeft(Printed(n), longScratchCapacity, r, Subtract); }
var operator*(long n, const var& r) { return numberLeft(Printed(n), longScratchCapacity, r, Multiply); }
var operator/(long n, const var& r) { return numberLeft(Printed(n), longScratchCapacity, r, Divide); }
var operator+(double d, const var& r) { return numberLeft(Printed(d), doubleScratchCapacity, r, Add); }
var operator-(double d, const var& r) { return numberLeft(Printed(d), doubleScratchCapacity, r, Subtract); }
var operator*(double d, const var& r) { return numberLeft(Printed(d), doubleScratchCapacity, r, Multiply); }
var operator/(double d, const var& r) { return numberLeft(Printed(d), doubleScratchCapacity, r, Divide); }
