// Copy, concatenation and comparison of var.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "var/char_rules.h"
#include "var/number_text.h"
#include "var/var.h"

var& var::cpySub(const char* s, int from, int to, int cap) {
  if (s == nullptr) s = "";
  const int target = fixedCapacity ? capacity : cap >= 0 ? cap : len(s);
  const int start = std::clamp(from, 0, target);
  // The end of `s` matters only up to `target`, so `s` is never scanned further.
  const int stop = to >= 0 ? to : lengthWithin(s, target);
  const int end = std::clamp(stop, start, target);
  if (start == end) return flush();
  const int available = lengthWithin(s, end);
  const int count = std::max(available - start, 0);
  if (fixedCapacity) {
    std::memmove(buffer, s + start, static_cast<std::size_t>(count));
    zeroFrom(count);
    return *this;
  }
  char* block = newBlock(target);
  if (block == nullptr) return *this;
  std::memcpy(block, s + start, static_cast<std::size_t>(count));  // before the old block goes
  adoptBlock(block, target);
  return *this;
}

var& var::cpySub(const var& source, int from, int to) {
  return cpySub(source.buffer, from, to, source.capacity);
}

var& var::cpy(const var& source) { return cpySub(source.buffer, 0, -1, source.len()); }

var& var::cpy(const char* s, int cap) { return cpySub(s, 0, -1, cap); }

var& var::cpy(char c) {
  const char text[2] = {c, 0};
  return cpySub(text, 0, -1, 1);
}

var& var::operator=(const char* s) { return cpy(s, -1); }

var& var::operator=(char c) { return cpy(c); }

var& var::operator=(const var& source) { return &source == this ? *this : cpy(source); }

var& var::splice(int pos, const char* s, int n) {
  const int length = len();
  if (fixedCapacity) {
    const int room = capacity - pos;
    const int inserted = std::min(n, room);
    const int tail = std::min(length - pos, room - inserted);
    std::memmove(buffer + pos + inserted, buffer + pos, static_cast<std::size_t>(tail));
    std::memmove(buffer + pos, s, static_cast<std::size_t>(inserted));
    zeroFrom(pos + inserted + tail);
    return *this;
  }
  if (n > INT_MAX - length) return *this;
  char* block = newBlock(length + n);
  if (block == nullptr) return *this;
  // `s` may lie in the old block: everything is read before that block is released.
  std::memmove(block, buffer, static_cast<std::size_t>(pos));
  std::memmove(block + pos, s, static_cast<std::size_t>(n));
  std::memmove(block + pos + n, buffer + pos, static_cast<std::size_t>(length - pos));
  adoptBlock(block, length + n);
  return *this;
}

var& var::cat(const var& other) { return splice(len(), other.buffer, other.len()); }

var& var::cat(char c) { return c == 0 ? *this : splice(len(), &c, 1); }

var& var::revCat(const var& other) {
  // A string put in front of itself doubles, as when appended; this keeps the in-place path of a
  // fixed string from reading text it has already moved.
  return &other == this ? cat(other) : splice(0, other.buffer, other.len());
}

var& var::revCat(char c) { return c == 0 ? *this : splice(0, &c, 1); }

var& var::reverse() {
  std::reverse(buffer, buffer + len());
  return *this;
}

namespace {

using var_chars::folded;

// The integer value of a text that looks numeric: its leading number truncated toward zero (kept
// as a double, so values beyond 32 bits keep their size). Empty when the text does not look numeric.
bool looksNumeric(const char* text, double& integerValue) {
  integerValue = std::trunc(var_text::numberReading(text));
  return integerValue != 0.0 || text[0] == '0';
}

// a − b limited to the range of int; exact for every pair of 32-bit values.
int limitedDifference(double a, double b) {
  if (a == b) return 0;
  const double d = a - b;
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}

}  // namespace

int var::cmp(const char* s, bool exactCase) const {
  if (s == nullptr) s = "";
  double a = 0.0, b = 0.0;
  if (looksNumeric(buffer, a) && looksNumeric(s, b)) return limitedDifference(a, b);
  const int n = lengthWithin(s, capacity);
  int i = 0;
  while (i < n && var_chars::same(buffer[i], s[i], exactCase)) ++i;
  if (i == 0) return 1;
  if (i == n) return 0;
  return static_cast<unsigned char>(buffer[i]) > static_cast<unsigned char>(s[i]) ? i : -i;
}

int var::cmp(const var& other, bool exactCase) const { return cmp(other.buffer, exactCase); }

int var::cmp(char c, bool exactCase) const {
  if (buffer[0] == 0 || c == 0) return 0;
  const unsigned char a = exactCase ? static_cast<unsigned char>(buffer[0]) : folded(buffer[0]);
  const unsigned char b = exactCase ? static_cast<unsigned char>(c) : folded(c);
  return a > b ? 1 : a < b ? -1 : 0;
}

var cpy(var& destination, const var& source) {
  destination.cpySub(source, 0, -1);
  return destination.copyOf();
}

var cpy(var& destination, char c) { return destination.cpy(c).copyOf(); }

var cat(var& destination, const var& other) { return destination.cat(other).copyOf(); }

var cat(var& destination, char c) { return destination.cat(c).copyOf(); }

int cmp(const var& a, const var& b, bool exactCase) { return a.cmp(b, exactCase); }

int cmp(const char* a, const char* b, bool exactCase) { return var(a).cmp(b, exactCase); }

int cmp(const var& a, char c, bool exactCase) { return a.cmp(c, exactCase); }
