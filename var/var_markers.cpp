// Substrings by position and around markers, and splitting, of var.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "var/var.h"

namespace {

int magnitude(int x) {
  // |INT_MIN| is not an int; positions and counts that large are beyond any block anyway.
  return x == INT_MIN ? INT_MAX : std::abs(x);
}

// Capping keeps a large sum from wrapping to a negative number, which substr would take as a
// magnitude or as 'up to the capacity'.
int limitedSum(int a, int b) {
  return static_cast<int>(std::min<long long>(static_cast<long long>(a) + b, INT_MAX));
}

}  // namespace

var var::exactCopy(const char* s, int n) {
  var copy;
  copy.cpy(s, lengthWithin(s, n));
  return copy.copyOf();
}

// A negative n keeps everything, as substr reads it as the capacity.
var& var::left(int n) { return substr(0, n, 0); }

// Counts from the end of the capacity, not of the text. A count beyond the capacity keeps all, and
// a negative one keeps nothing.
var& var::right(int n) {
  const int from = n > capacity ? 0 : n < 0 ? capacity : capacity - n;
  return substr(from, -1, 0);
}

// The found marker stays at the front of the result, whereas rightOf drops it.
var& var::right(const var& s) {
  const int p = boyerMooreSearch(s);
  return p < 0 ? *this : substr(p, -1, 0);
}

// Removes n characters from the centre instead of keeping them: 'hello' with 1 loses position 2
// and becomes 'helo'.
var& var::middle(int n) {
  return remstr(static_cast<int>((static_cast<long long>(capacity) - n) / 2), n);
}

// Signs of both arguments are ignored. A position behind the text changes nothing, and a count
// that is too large removes up to the end.
var& var::remstr(int pos, int count) {
  const int length = boundLength();
  const int p = magnitude(pos);
  if (p >= length) return *this;
  const int removed = std::min(magnitude(count), length - p);
  if (fixedCapacity) {
    std::memmove(buffer + p, buffer + p + removed, static_cast<std::size_t>(length - p - removed));
    zeroFrom(length - removed);
    return *this;
  }
  char* block = newBlock(length - removed);
  if (block == nullptr) return *this;
  std::memcpy(block, buffer, static_cast<std::size_t>(p));
  std::memcpy(block + p, buffer + p + removed, static_cast<std::size_t>(length - p - removed));
  adoptBlock(block, length - removed);
  return *this;
}

var remstr(var& v, int pos, int count) { return v.remstr(pos, count).copyOf(); }

var remstr(const char* s, int pos, int count) {
  var copy(s);
  return copy.remstr(pos, count).copyOf();
}

var& var::insert(const var& v, int pos, bool keepCapacity) {
  const int textLength = len();
  const int p = std::min(magnitude(pos), textLength);
  const int m = v.boundLength();
  // A fixed string keeps its block if told to or if the result fits; otherwise it too receives a
  // block larger by m.
  const bool keepsBlock =
      fixedCapacity && (keepCapacity || static_cast<long long>(boundLength()) + m <= capacity);
  if (!keepsBlock && m > INT_MAX - capacity) return *this;
  const int k = keepsBlock ? capacity : capacity + m;
  if (k == 0) return *this;  // nothing to insert, and nothing could be
  // The new text is built in a fresh block (`v` may be this string), then adopted or, for a string
  // that keeps its block, copied back.
  char* block = newBlock(k);
  if (block == nullptr) return *this;
  // When space is short the tail is cut first, then the inserted text: 'XY' put at 1 into 'abcd',
  // keeping a capacity of 5, gives 'aXYbc'.
  const int head = std::min(p, k);
  const int inserted = std::min(m, k - head);
  const int tail = std::min(textLength - p, k - head - inserted);
  std::memcpy(block, buffer, static_cast<std::size_t>(head));
  std::memcpy(block + head, v.buffer, static_cast<std::size_t>(inserted));
  std::memcpy(block + head + inserted, buffer + p, static_cast<std::size_t>(tail));
  if (keepsBlock && block != buffer) {
    // The + 1 brings the closing zero byte along. This string keeps its own block, so the
    // temporary one has to be freed here.
    std::memcpy(buffer, block, static_cast<std::size_t>(k) + 1);
    std::free(block);
  } else {
    adoptBlock(block, k);
  }
  return *this;
}

var& var::offset(int d) {
  const int length = boundLength();
  for (int i = 0; i < length; ++i) {
    const long long c = static_cast<unsigned char>(buffer[i]) + static_cast<long long>(d);
    // A character that would leave the range 0 to 255 stays unchanged instead of wrapping round.
    if (c >= 0 && c <= 255) buffer[i] = static_cast<char>(static_cast<unsigned char>(c));
  }
  return *this;
}

// With a positive `from` the result counts from there, so callers add `from` back. Cutting and
// upper-casing happen on copies, which leaves this string and the marker intact; an exact search
// from the start needs no copy.
int var::findMarker(const var& m, bool exactCase, int from) const {
  if (from <= 0 && exactCase) return boyerMooreSearch(m);
  var searched(*this);
  if (from > 0) searched.substr(from, -1, ' ');
  if (exactCase) return searched.boyerMooreSearch(m);
  var marker(m);
  return searched.upper().boyerMooreSearch(marker.upper());
}

var& var::rightOf(const var& m, bool exactCase, int from) {
  from = std::max(from, 0);
  const int p = findMarker(m, exactCase, from);
  // For 'a=b;c=d' with marker '=' and from 2, the search sees 'b;c=d' and returns 3; 2 + 3 + 1 = 6
  // leaves 'd'.
  return p < 0 ? *this : substr(limitedSum(limitedSum(from, p), m.boundLength()), -1, 0);
}

var& var::leftOf(const var& m, bool exactCase, int from) {
  from = std::max(from, 0);
  const int p = findMarker(m, exactCase, from);
  // The result starts at `from`, not at the start of the text: the same input gives 'b;c'.
  return p < 0 ? *this : substr(from, limitedSum(from, p), 0);
}

var& var::between(const var& l, const var& r, bool exactCase) {
  // Each step leaves the text alone if its marker is missing, so a lone marker still cuts its own
  // side.
  return rightOf(l, exactCase, 0).leftOf(r, exactCase, 0);
}

var& var::revBetween(const var& l, const var& r, bool exactCase) {
  var text(*this), leftMarker(l), rightMarker(r);
  if (!exactCase) {
    text.upper();
    leftMarker.upper();
    rightMarker.upper();
  }
  const int p = text.boyerMooreSearch(leftMarker);
  const int q = text.reverseBoyerMooreSearch(rightMarker);
  if (p < 0 && q < 0) return *this;
  const int start = p < 0 ? 0 : p + l.len();
  // q counts the characters behind the right marker. In 'a(b)c)d', q is 1 and end is 7 - 1 - 1 =
  // 5, so with start 2 the result is 'b)c'. A missing marker leaves its side uncut.
  const int end = q < 0 ? boundLength() : len() - q - r.len();
  return substr(start, end, 0);
}

var& var::notBetween(const var& l, const var& r, bool exactCase) {
  if (boyerMooreSearch(l) < 0) return *this;
  var rest = split(l, exactCase);
  rest.rightOf(r, exactCase, 0);
  return cat(rest);
}

// Keeps the found character, while afterLast drops it: 'a/b/c' gives 'a/b/' here and 'c' there.
var& var::toLast(char c) {
  const int p = reverseBruteForceSearch(c, -1, true);
  return p < 0 ? *this : substr(0, limitedSum(p, 1), 0);
}

var& var::afterLast(char c) {
  const int p = reverseBruteForceSearch(c, -1, true);
  return p < 0 ? *this : substr(limitedSum(p, 1), -1, 0);
}

// Puts v in front of this text.
var& var::addRightOf(const var& v) { return revCat(v); }

// Keeps the head here and returns the tail: 'key=value' with 3 and 1 keeps 'key' and returns
// 'value'. The tail must be copied before substr cuts it off.
var var::split(int pos, int skip) {
  const int length = boundLength();
  const int p = magnitude(pos);
  const int tailStart = limitedSum(p, magnitude(skip));
  var tail = tailStart < length ? exactCopy(buffer + tailStart, length - tailStart) : var();
  substr(0, p, ' ');
  return tail.copyOf();
}

var var::split(const var& sep, bool drop) {
  const int p = boyerMooreSearch(sep);
  // Without a match the result is empty and this string stays whole; the version for a character
  // returns a copy of the whole text instead.
  if (p < 0) return var();
  return split(p, drop ? sep.boundLength() : 0);
}

var var::split(char c, int from, int skip) {
  const int p = bruteForceSearch(c, from, true);
  if (p < 0) return copyOf();
  return split(p, skip);
}

var var::split(const char* s, int pos, int skip) {
  if (s == nullptr) s = "";
  const int length = len(s);
  const int p = magnitude(pos);
  const int tailStart = limitedSum(p, magnitude(skip));
  // Copied before cpy replaces this text, because s may point into it.
  var tail = tailStart < length ? exactCopy(s + tailStart, length - tailStart) : var();
  cpy(s, std::min(p, length));
  return tail.copyOf();
}

// The mirror of split: the head is returned and the tail stays here.
var var::splitTo(int pos, int skip) {
  const int p = magnitude(pos);
  var head = exactCopy(buffer, std::min(p, boundLength()));
  substr(limitedSum(p, magnitude(skip)), -1, 0);
  return head.copyOf();
}

var var::splitTo(const var& sep, bool drop) {
  const int p = boyerMooreSearch(sep);
  // Without a match the whole text is returned, yet this string keeps it too, so a loop that
  // splits off words needs its own end test.
  if (p < 0) return copyOf();
  return splitTo(p, drop ? sep.boundLength() : 0);
}

var var::splitTo(char c, int from, int skip) {
  const int p = bruteForceSearch(c, from, true);
  if (p < 0) return copyOf();
  return splitTo(p, skip);
}
