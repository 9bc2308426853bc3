// Removal, translation and the stream operators of var.
#include <algorithm>
#include <istream>
#include <locale>
#include <ostream>

#include "var/var.h"

// Takes out one match per call; without a match the string stays as it is.
var& var::removeText(const var& pattern) {
  const int p = boyerMooreSearch(pattern);
  return p < 0 ? *this : remstr(p, pattern.boundLength());
}

var& var::removeChar(char c) {
  const int length = boundLength();
  // Counting first gives the exact size of the new block and spares a string without c from being
  // copied.
  const int kept = length - static_cast<int>(std::count(buffer, buffer + length, c));
  if (kept == length) return *this;
  if (fixedCapacity) {
    std::remove(buffer, buffer + length, c);
    zeroFrom(kept);
    return *this;
  }
  char* block = newBlock(kept);
  if (block == nullptr) return *this;
  std::remove_copy(buffer, buffer + length, block, c);
  adoptBlock(block, kept);
  return *this;
}

var& var::removeByChar(const var& set) {
  // Removing characters of this string from itself would change the set on the way.
  var copy;
  const var& chars = &set == this ? copy.cpySub(set, 0, -1) : set;
  // A character that occurs twice in the set does no harm, as the second pass finds nothing left
  // to remove.
  for (int i = 0; i < chars.capacity; ++i) removeChar(chars.buffer[i]);
  return *this;
}

var& var::translateChar(char from, char to) {
  if (from == to || from == 0) return *this;
  char* const end = buffer + len();
  char* const first = std::find(buffer, end, from);
  if (first == end) return *this;
  if (to == 0) {
    // The text ends at the first replaced position; what stood behind it goes.
    const int cut = static_cast<int>(first - buffer);
    if (!fixedCapacity) return substr(0, cut, 0);
    zeroFrom(cut);
    return *this;
  }
  std::replace(first, end, from, to);
  return *this;
}

// Pairs are applied one after another to the entire text, so a later pair also changes what an
// earlier one wrote: from 'ab' to 'bc' turns 'a' into 'c'. Characters of `from` without a partner
// cut the text at their first occurrence.
var& var::translateByChar(const var& from, const var& to) {
  var fromCopy, toCopy;
  const var& f = &from == this ? fromCopy.cpySub(from, 0, -1) : from;
  const var& t = &to == this ? toCopy.cpySub(to, 0, -1) : to;
  const int pairs = std::min(f.capacity, t.capacity);
  for (int i = 0; i < pairs; ++i) translateChar(f.buffer[i], t.buffer[i]);
  for (int i = pairs; i < f.capacity; ++i) translateChar(f.buffer[i], 0);
  return *this;
}

// Both bounds are excluded. Numeric texts are compared by value, so '5' lies between '1' and '10'.
bool var::isBetween(const char* low, const char* high) const {
  return cmp(low, true) > 0 && cmp(high, true) < 0;
}

var& removeText(var& v, const var& pattern) { return v.removeText(pattern); }

var& removeChar(var& v, char c) { return v.removeChar(c); }

std::ostream& operator<<(std::ostream& os, const var& v) {
  return os << static_cast<const char*>(static_cast<char*>(v));
}

std::istream& operator>>(std::istream& is, var& v) {
  const std::istream::sentry sentry(is);  // skips leading white space
  if (!sentry) return is;
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(is.getloc());
  std::streambuf* in = is.rdbuf();
  char* const block = v;
  const int room = v.allocated();
  int n = 0;
  // The word is read up to the capacity; the rest of a longer word stays in the stream.
  while (n < room) {
    // Only looks at the character, so the white space that ends the word stays in the stream;
    // sbumpc takes it once it is stored.
    const std::streambuf::int_type c = in->sgetc();
    if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
      is.setstate(std::ios_base::eofbit);
      break;
    }
    const char ch = std::streambuf::traits_type::to_char_type(c);
    if (ctype.is(std::ctype_base::space, ch)) break;
    // The old text is cleared only when a first character has arrived, so a read that gets nothing
    // leaves v unchanged. `block` was fetched earlier and must remain valid across this call.
    if (n == 0) v.clean();
    block[n++] = ch;
    in->sbumpc();
  }
  // Also reached when the string has no room at all.
  if (n == 0) is.setstate(std::ios_base::failbit);
  is.width(0);
  return is;
}
