// Substring cut, case folding and stripping of var.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "var/var.h"

namespace {

// Widened before negating, because the magnitude of INT_MIN does not fit an int.
long long magnitude(int x) { return x < 0 ? -static_cast<long long>(x) : x; }

}  // namespace

// A negative `to` means the capacity, reversed bounds are swapped, and only then is a negative
// `from` replaced by its magnitude. Everything is limited to the capacity: 'hello' with 1 and 3
// gives 'el'. Only a fixed string uses `pad`.
var& var::substr(int from, int to, char pad) {
  if (to < 0) to = capacity;
  if (from > to) std::swap(from, to);
  const long long start = std::min<long long>(magnitude(from), capacity);
  const long long count = std::min<long long>(std::llabs(to - start), capacity - start);
  const int s = static_cast<int>(start), n = static_cast<int>(count);
  if (fixedCapacity) {
    std::memmove(buffer, buffer + s, static_cast<std::size_t>(n));
    // The taken range may run into the zero bytes behind the text; padding starts where the text
    // ends, so that no zero byte is left inside it.
    const int text = lengthWithin(buffer, n);
    // Padding runs up to `to`, not to the number of characters taken: 'hello' in a fixed block of
    // 10, cut with 1 and 8, becomes 'ello' and four pad characters.
    const int padEnd = std::max(std::min(to, capacity), text);
    std::memset(buffer + text, pad, static_cast<std::size_t>(padEnd - text));
    zeroFrom(padEnd);
    return *this;
  }
  char* block = newBlock(n);
  if (block == nullptr) return *this;
  if (block != buffer) std::memcpy(block, buffer + s, static_cast<std::size_t>(n));
  adoptBlock(block, n);
  return *this;
}

// Works on v alone; this string is neither read nor changed.
var& var::substrOf(var& v, int from, int to, char pad) const { return v.substr(from, to, pad); }

var var::at(int i) const {
  var character;
  character.cpy((*this)[i]);
  return character.copyOf();
}

var& var::upper() {
  for (int i = 0; i < capacity; ++i)
    if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
  return *this;
}

var& var::lower() {
  for (int i = 0; i < capacity; ++i)
    if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
  return *this;
}

var& var::strip(char c, Strip mode) {
  int s = 0, e = capacity;
  if (mode != Trailing)
    while (s < capacity && buffer[s] == c) ++s;
  if (mode != Leading)
    while (e > s && buffer[e - 1] == c) --e;
  return substr(s, e, ' ');
}

var& var::stripTrailing(char c) {
  int p = boundLength() - 1;
  // Stopping at p > 0 keeps the first character even if it equals c, so '000' stripped of '0'
  // leaves '0'.
  while (p > 0 && buffer[p] == c) {
    if (fixedCapacity) buffer[p] = 0;
    --p;
  }
  return fixedCapacity ? *this : substr(0, p + 1, ' ');
}
