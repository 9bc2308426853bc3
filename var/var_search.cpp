// Primitive searches of var: Boyer-Moore, character searches, contains and isWithin.
#include <algorithm>
#include <iterator>

#include "var/char_rules.h"
#include "var/var.h"

namespace {

// Boyer-Moore with the bad-character rule only: the leftmost occurrence of the m characters
// pattern(0..m-1) in the n characters text(0..n-1). The accessors let the same search run over a
// text and pattern read backwards.
template <typename Text, typename Pattern>
int boyerMoore(Text text, int n, Pattern pattern, int m) {
  if (m > n) return -1;
  int skip[256];
  std::fill(std::begin(skip), std::end(skip), m);
  for (int k = 0; k < m; ++k) skip[static_cast<unsigned char>(pattern(k))] = m - 1 - k;
  long long i = m - 1;
  int j = m - 1;
  while (j >= 0) {
    if (text(static_cast<int>(i)) == pattern(j)) {
      --i;
      --j;
    } else {
      i += std::max(m - j, skip[static_cast<unsigned char>(text(static_cast<int>(i)))]);
      if (i >= n) return -1;
      j = m - 1;
    }
  }
  return static_cast<int>(i + 1);
}

}  // namespace

int var::boyerMooreSearch(const var& pattern) const {
  const char* t = buffer;
  const char* p = pattern.buffer;
  return boyerMoore([t](int i) { return t[i]; }, capacity, [p](int j) { return p[j]; },
                    pattern.boundLength());
}

int var::reverseBoyerMooreSearch(const var& pattern) const {
  const char* t = buffer;
  const char* p = pattern.buffer;
  const int n = len(), m = pattern.len();
  return boyerMoore([t, n](int i) { return t[n - 1 - i]; }, n, [p, m](int j) { return p[m - 1 - j]; },
                    m);
}

int var::bruteForceSearch(char c, int start, bool exactCase) const {
  for (int p = std::clamp(start, 0, capacity); p < capacity; ++p)
    if (var_chars::same(buffer[p], c, exactCase)) return p;
  return -1;
}

int var::reverseBruteForceSearch(char c, int start, bool exactCase) const {
  for (int p = start < 0 || start > capacity ? capacity : start; p >= 0; --p)
    if (var_chars::same(buffer[p], c, exactCase)) return p;
  return -1;
}

int var::containsIn(const char* text, int n, const char* pattern, int m, int start, bool exactCase) {
  for (int p = std::clamp(start, 0, n); p < n; ++p) {
    // A candidate that would have to read past the end of the text fails, and so do the later ones.
    if (m > n - p) return -1;
    int k = 0;
    while (k < m && var_chars::same(text[p + k], pattern[k], exactCase)) ++k;
    if (k == m) return m;
  }
  return -1;
}

int var::contains(const var& pattern, int start, bool exactCase) const {
  return containsIn(buffer, capacity, pattern.buffer, pattern.boundLength(), start, exactCase);
}

int var::contains(const char* text, int start, bool exactCase) const {
  if (text == nullptr) text = "";
  return containsIn(buffer, capacity, text, len(text), start, exactCase);
}

int var::contains(char c, int start, bool exactCase) const {
  return containsIn(buffer, capacity, &c, c != 0 ? 1 : 0, start, exactCase);
}

int var::isWithin(const var& other, int start, bool exactCase) const {
  return other.contains(*this, start, exactCase);
}

int var::isWithin(const char* text, int start, bool exactCase) const {
  if (text == nullptr) text = "";
  return containsIn(text, len(text), buffer, boundLength(), start, exactCase);
}

int boyerMooreSearch(var& v, const var& pattern) { return v.boyerMooreSearch(pattern); }

int bruteForceSearch(var& v, char c, int start, bool exactCase) {
  return v.bruteForceSearch(c, start, exactCase);
}

int reverseBruteForceSearch(const var& v, char c, int start, bool exactCase) {
  return v.reverseBruteForceSearch(c, start, exactCase);
}
