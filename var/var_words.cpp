// Words and fields of var, and the searches built on them.
#include <algorithm>
#include <cstring>

#include "var/char_rules.h"
#include "var/var.h"

namespace {

// Walks the words of text[0..n) for a delimiter set, stopping at the first NUL.
class WordScanner {
 public:
  // A null set acts as an empty one, so the whole text up to its NUL is a single word.
  WordScanner(const char* text, int n, const char* set)
      : text_(text), n_(n), set_(set != nullptr ? set : "") {}

  // Advances to the next word; false when there is none.
  bool next() {
    int p = end_;
    while (p < n_ && text_[p] != 0 && isDelimiter(text_[p])) ++p;
    if (p >= n_ || text_[p] == 0) return false;
    begin_ = p;
    while (p < n_ && text_[p] != 0 && !isDelimiter(text_[p])) ++p;
    end_ = p;
    return true;
  }
  int begin() const { return begin_; }
  int end() const { return end_; }

 private:
  // strchr also finds the set's own terminator, so both loops in next() must test for NUL before
  // calling this.
  bool isDelimiter(char c) const { return std::strchr(set_, c) != nullptr; }

  const char* text_;
  int n_;
  const char* set_;
  int begin_ = 0;
  int end_ = 0;
};

}  // namespace

// Counts fields, not runs: each d closes one, and text after the last d adds another. "a,,b" gives
// 2 + 1 = 3 and "a,b," gives 2, while the set overload skips repeated delimiters.
int var::words(char d) const {
  const int length = len();
  if (length == 0) return 0;
  const int occurrences = static_cast<int>(std::count(buffer, buffer + length, d));
  return occurrences + (buffer[length - 1] != d ? 1 : 0);
}

int var::words(const char* set) const {
  WordScanner scanner(buffer, capacity, set);
  int count = 0;
  while (scanner.next()) ++count;
  return count;
}

// Words are numbered from 1, and a first beyond the last word empties the var. For "a b c d" with
// first 2 and count 2, last is 3 and the range handed to substr is 2 to 5.
var& var::subWord(int first, int count, const char* set) {
  const int total = words(set);
  first = std::max(first, 1);
  if (first > total) return flush();
  // Computed in long long because first + count can exceed int. The clamp below makes a count of 0
  // keep one word.
  long long last = count < 0 ? total : static_cast<long long>(first) + count - 1;
  last = std::clamp<long long>(last, first, total);
  WordScanner scanner(buffer, capacity, set);
  int begin = 0, end = 0;
  for (int k = 1; k <= last && scanner.next(); ++k) {
    if (k == first) begin = scanner.begin();
    end = scanner.end();
  }
  return substr(begin, end, ' ');
}

var& var::lastWord(const char* set) {
  const int n = words(set);
  // With one word or none the text is left as it is, including any delimiters around it.
  return n > 1 ? subWord(n, 1, set) : *this;
}

bool var::containWord(const var& w, const char* set, char stripChar, bool exactCase) const {
  const int n = words(set);
  for (int k = 1; k <= n; ++k) {
    // subWord cuts down the var it is called on, so every word starts from a fresh copy.
    var candidate(*this);
    candidate.subWord(k, 1, set).strip(stripChar, Both);
    if (candidate.cmp(w, exactCase) == 0) return true;
  }
  return false;
}

// Fields count from 0. In "a,b,c" with n = 1, the first delimiter at 1 sets p to 2 and the next
// one at 3 ends the field. With fewer than n delimiters the whole text comes back.
var var::word(int n, char d) const {
  int p = 0;
  for (int k = 0; k < n; ++k) {
    const int q = bruteForceSearch(d, p, true);
    if (q < 0) return copyOf();
    p = q + 1;
  }
  const int next = bruteForceSearch(d, p, true);
  var field(*this);
  field.substr(p, next >= 0 ? next : capacity, ' ');
  return field.copyOf();
}

// Compares up to capacity rather than to the end of the text, so spare zero bytes take part. An
// empty range gives true.
bool var::onlyContains(char c, int start, bool exactCase) const {
  for (int p = std::clamp(start, 0, capacity); p < capacity; ++p)
    if (!var_chars::same(buffer[p], c, exactCase)) return false;
  return true;
}

// Finds the last position before start whose character is not in the set, or -1 if there is none.
// A start of 0 or less means from the end: "abcxx" at capacity 5 with set "x" gives 2.
int var::reverseContainsIn(const char* set, int setLength, int start, bool exactCase) const {
  const int from = start > 0 ? std::min(start, capacity) : capacity;
  for (int p = from - 1; p >= 0; --p) {
    const bool inSet = std::any_of(set, set + setLength,
                                   [&](char s) { return var_chars::same(buffer[p], s, exactCase); });
    if (!inSet) return p;
  }
  return -1;
}

int var::reverseContains(const var& set, int start, bool exactCase) const {
  // The whole capacity of set is passed, so its spare zero bytes count as members.
  return reverseContainsIn(set.buffer, set.capacity, start, exactCase);
}

int var::reverseContains(const char* text, int start, bool exactCase) const {
  if (text == nullptr) text = "";
  return reverseContainsIn(text, len(text), start, exactCase);
}

bool var::beginsWith(const var& pattern, int start, bool exactCase) const {
  const int s = std::clamp(start, 0, capacity);
  int k = 0;
  while (k < capacity - s && k < pattern.capacity &&
         var_chars::same(buffer[s + k], pattern.buffer[k], exactCase))
    ++k;
  // k may run past the pattern's text into matching zero bytes, hence >= and not ==. An empty
  // pattern matches anywhere.
  return k >= pattern.len();
}

bool var::wordBeginsWith(const var& pattern, const char* delimiters, bool exactCase) const {
  const int needed = pattern.len();
  WordScanner scanner(buffer, capacity, delimiters);
  while (scanner.next()) {
    // beginsWith on the word alone: the comparison stays within the word and the pattern.
    const int limit = std::min(scanner.end() - scanner.begin(), pattern.capacity);
    int k = 0;
    while (k < limit && var_chars::same(buffer[scanner.begin() + k], pattern.buffer[k], exactCase)) ++k;
    // An empty pattern succeeds at the first word, but text without words still gives false.
    if (k >= needed) return true;
  }
  return false;
}

int var::containsWord(const var& word, char delimiter, bool exactCase) const {
  // Stripping and upper-casing are done on a copy, leaving the caller's word unchanged.
  var w(word);
  w.strip(' ', Both);
  if (!exactCase) w.upper();
  const int pos = boyerMooreSearch(w);
  if (pos < 0) return -1;
  const bool startsWord = pos == 0 || buffer[pos - 1] == delimiter;
  // The match lies within capacity, so this index is at most capacity, the extra byte of the
  // block. For "a cat" and "cat", pos is 2, a space precedes it and index 5 holds the NUL, so 2 is
  // returned.
  const char after = buffer[pos + w.boundLength()];
  const bool endsWord = after == 0 || after == delimiter;
  return startsWord && endsWord ? pos : -1;
}
