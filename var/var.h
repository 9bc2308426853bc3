// var: the package's string class.
//
// A var owns a NUL-terminated block of 8-bit characters, `capacity` + 1 bytes long. The text starts
// at the first byte and ends at the first NUL; every byte after the text up to and including index
// `capacity` is zero. Strings have value semantics: every copy has its own block.
//
// Two modes:
//   - auto-resizable (the default, and the only mode the package uses): every operation that builds
//     new text gives the string a block of exactly the new length plus one, so `capacity` equals the
//     length of the text. Spare capacity (zero bytes behind the text) exists only where a caller asks
//     for a capacity explicitly; indexing, comparison, the substring cuts and `set` into a result
//     descriptor use `capacity` as their bound and so see those zero bytes as part of the string.
//   - fixed capacity: the block never changes and operations cut their result to `capacity`.
//
// No exceptions and no error channel: a text that is not a number reads as 0, a missing marker leaves
// a string unchanged, positions beyond the end are cut to the end. A null text pointer reads as the
// empty text wherever a text is accepted.
//
// Exhausted heap. Every block comes from one allocation function (var/block_allocator.h). When a
// block cannot be had, a constructor gives the empty string with capacity 0, and an operation leaves
// the string as it was before the step that needed the block (an operation made of several steps,
// such as the marker cuts or the arithmetic, may so stop half way). Either way each string owns a
// valid block with a terminator and `capacity` never exceeds it. (An empty string with capacity 0
// needs no heap: its one-byte block lives inside the object.)
//
// Capacities are ints; a text that would need more than INT_MAX characters is treated like a failed
// allocation.
//
// Positions are 0-based, word numbers 1-based. `exactCase` true compares bytes as they are; false
// folds the letters a to z to upper case on both sides and no other byte.
#pragma once

#include <climits>
#include <iosfwd>

// The REXX interpreter's string descriptor (RXSTRING of <rexxsaa.h>: a length followed by a pointer to
// the characters). Only the members that exchange text with the interpreter use it; they are defined
// with the interpreter interface in platform/rexx.
struct RXSTRING_type;

// The ends that var::strip works on. Any value other than Leading and Trailing strips both.
enum Strip : int { Leading = 0, Trailing = 1, Both = 2 };

// The operation of var::cal and var::calRight: on two numbers, the arithmetic; on text, append the
// right operand (Add), remove its first occurrence (Subtract), nothing (Multiply), keep what precedes
// its first occurrence (Divide). Any other value adds numbers and leaves text alone.
enum Calc : int { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };

class var {
 public:
  // ---- Construction ------------------------------------------------------------------------------

  // A copy of `text` (null reads as ""). A `capacity` of 0 means the length of `text`; otherwise the
  // block holds `capacity` characters: the text is cut to it, or followed by spare zero bytes. A
  // negative `capacity` counts as 0 (an exact-fit copy). `var r;` is the empty auto-resizable string.
  var(const char* text = nullptr, int capacity = 0, bool fixedCapacity = false);
  // A deep copy of `other`'s text, exact fit whatever `other`'s capacity was.
  var(const var& other, bool fixedCapacity = false);
  // An empty string with room for `capacity` characters (a negative one counts as 0).
  explicit var(int capacity, bool fixedCapacity);
  ~var();

  // ---- Queries and raw access --------------------------------------------------------------------

  // Characters before the first NUL of the block.
  int len() const;
  // Characters before the first NUL of `text` (0 for null), unrelated to this string.
  static int len(const char* text);
  int allocated() const { return capacity; }
  bool isAutoResizable() const { return !fixedCapacity; }
  // The block itself, for reading and for writing in place (at most `allocated()` characters).
  operator char*() const { return buffer; }
  // An auto-resizable, exact-fit copy of the text.
  var copyOf() const;
  // The character at index |i| modulo the capacity; index 0 (the terminator) when the capacity is 0.
  // Never leaves the block: on a 4-character string index 5 is index 1 and index -2 is index 2.
  char& operator[](int i);
  char operator[](int i) const;

  // ---- Resetting and resizing --------------------------------------------------------------------

  // Zeroes the whole block; capacity and block stay.
  var& clean();
  // Empties the string: an auto-resizable one gets capacity 0, a fixed one keeps its block.
  var& flush();
  // Target capacity T: the text length L when `newCapacity` < 0, else min(newCapacity, L) when
  // `truncate` (the text may be cut) and max(newCapacity, L) otherwise. An auto-resizable result gets
  // a new block of T + 1 bytes. With `fixedCapacity` true the string becomes fixed and keeps its
  // block: T is then limited to the current capacity, so the capacity can shrink but never grow
  // beyond the block. reSize(-1, false, false) shrinks to an exact fit.
  var& reSize(int newCapacity, bool fixedCapacity, bool truncate);

  // ---- Exchange with the REXX interpreter (defined in platform/rexx/var_rxstring.cpp) ------------

  // Writes this string as a function result into `*r`. The interpreter's block (`strptr`, of
  // `strlength` bytes on entry) is used when the result and its terminator fit; otherwise a new block
  // comes from the interpreter's result allocator, and when that fails the result is cut to what the
  // supplied block holds. Nothing is ever written past a block. `strlength` becomes the capacity
  // (auto-resizable; the zero bytes of spare capacity are copied too) or the text length (fixed).
  var& set(RXSTRING_type* r);
  // Lends this string's block to `r`: no copy; valid while the string lives and is not changed.
  var& set(RXSTRING_type& r);
  // Empties `r` (null pointer, length 0), releasing nothing: the counterpart of set by reference.
  var& flush(RXSTRING_type& r);
  // Reads `*r` into this string: the first `strlength` characters of `strptr`, stopping at a NUL;
  // never reads past `strlength`. An auto-resizable string gets capacity `strlength` (at most
  // INT_MAX), a fixed one keeps its own and takes what fits. A null pointer or length 0 leaves the
  // string as it was.
  var& get(RXSTRING_type* r);

  // ---- Copying -----------------------------------------------------------------------------------

  // The text becomes the characters of `s` from `from` (included) to `to` (excluded; < 0 means to the
  // end of `s`), stopping at its terminator, with capacity `capacity` (< 0 means the length of `s`;
  // a fixed string keeps its own). Positions are limited to 0..capacity. An empty range empties the
  // string as `flush` does. `s` may point into this string's own block.
  var& cpySub(const char* s, int from, int to, int capacity);
  // cpySub of `source`'s block with `source`'s capacity.
  var& cpySub(const var& source, int from, int to);
  // A copy of `source`'s text (exact fit; a fixed string takes what fits).
  var& cpy(const var& source);
  // The first `capacity` characters of `s` (all of it when negative), with that capacity.
  var& cpy(const char* s, int capacity = -1);
  // The single character `c` (capacity 1); NUL gives the empty text.
  var& cpy(char c);
  var& operator=(const char* s);
  var& operator=(char c);
  // Assigning a string to itself leaves it unchanged.
  var& operator=(const var& source);

  // ---- Adding and reversing ----------------------------------------------------------------------

  // Appends `other`'s text (which may be this string: the text is then doubled). A fixed string cuts
  // the appended text at its capacity.
  var& cat(const var& other);
  // Appends `c`; NUL leaves the text unchanged; a full fixed string drops it.
  var& cat(char c);
  // Puts `other`'s text in front; a fixed string keeps as much of its old text as still fits.
  var& revCat(const var& other);
  // Puts `c` in front; a full fixed string drops its last character; NUL leaves the text unchanged.
  var& revCat(char c);
  // Reverses the text in place.
  var& reverse();

  // ---- Comparing ---------------------------------------------------------------------------------
  //
  // When both texts look numeric (their leading decimal number, truncated toward zero, is not 0, or
  // their first character is the digit 0) the result is the difference of those integer values,
  // limited to the range of int. Inside 32 bits this is the plain difference; larger values, and
  // differences that leave the range, keep their sign (so '3000000000' > '2999999999').
  // Otherwise the texts compare as abbreviations: with n = min(length of `s`, capacity) and i the
  // number of equal leading characters among the first n, the result is 1 when i is 0 (different
  // first characters, or an empty side), 0 when i is n (the shorter is a prefix of the longer), else
  // i or -i as the character of this string at i is greater or smaller (raw unsigned bytes).
  int cmp(const char* s, bool exactCase = true) const;
  int cmp(const var& other, bool exactCase = true) const;
  // First-character comparison: 0 when the text is empty or `c` is NUL, else the sign of the first
  // character against `c` (unsigned bytes, folded when `exactCase` is false).
  int cmp(char c, bool exactCase = true) const;

  // Relational operators compare with exactCase true; ^= is equality ignoring the case of a to z.
  bool operator<(const char* s) const { return cmp(s, true) < 0; }
  bool operator>(const char* s) const { return cmp(s, true) > 0; }
  bool operator<=(const char* s) const { return cmp(s, true) <= 0; }
  bool operator>=(const char* s) const { return cmp(s, true) >= 0; }
  bool operator==(const char* s) const { return cmp(s, true) == 0; }
  bool operator!=(const char* s) const { return cmp(s, true) != 0; }
  bool operator^=(const char* s) const { return cmp(s, false) == 0; }
  bool operator<(char c) const { return cmp(c, true) < 0; }
  bool operator>(char c) const { return cmp(c, true) > 0; }
  bool operator<=(char c) const { return cmp(c, true) <= 0; }
  bool operator>=(char c) const { return cmp(c, true) >= 0; }
  bool operator==(char c) const { return cmp(c, true) == 0; }
  bool operator!=(char c) const { return cmp(c, true) != 0; }
  bool operator^=(char c) const { return cmp(c, false) == 0; }
  bool operator<(const var& v) const { return cmp(v, true) < 0; }
  bool operator>(const var& v) const { return cmp(v, true) > 0; }
  bool operator<=(const var& v) const { return cmp(v, true) <= 0; }
  bool operator>=(const var& v) const { return cmp(v, true) >= 0; }
  bool operator==(const var& v) const { return cmp(v, true) == 0; }
  bool operator!=(const var& v) const { return cmp(v, true) != 0; }
  bool operator^=(const var& v) const { return cmp(v, false) == 0; }

  // ---- Number text -------------------------------------------------------------------------------
  //
  // Integers are written in decimal without leading zeros or plus sign; doubles in the ten-digit
  // form: ten significant digits of the exact decimal expansion rounded half up, plain notation for
  // decimal exponents -4 to 9 ('0.0001', '65.536', '0.6666666667'), else scientific with a signed
  // exponent of at least three digits ('1E+010', '1.5E-007'); no trailing zeros; "0" for both zeros;
  // "inf" and "nan" with "-" when the sign bit is set. A long is written with all its digits.

  var& cpy(int n);
  var& cpy(long n);
  var& cpy(double d);
  var& cat(int n);
  var& cat(long n);
  var& cat(double d);
  var& operator=(int n) { return cpy(n); }
  var& operator=(long n) { return cpy(n); }
  var& operator=(double d) { return cpy(d); }

  // The integer reading of a text: leading white space, one optional sign, decimal digits up to the
  // first other character; no digit gives 0; beyond the range of int it reads as INT_MAX or INT_MIN.
  // isInteger: that reading is not 0, or the first character is the digit 0. So '12abc', ' 7', '1.5'
  // and '0abc' are integers; ' 0', '-0', '+0', '.5' and "" are not.
  bool isInteger() const { return isInteger(buffer); }
  static bool isInteger(const char* s);
  // The number reading of a text: white space, a sign, digits with an optional point, an optional
  // exponent; the longest such prefix as the nearest double, else 0. isNumeric: the first character
  // is the digit 0, or that reading is not 0. So '.5', '-0.5', '1e3', '12px' are numeric; ' 0', '-0',
  // '+0.0' are not.
  bool isNumeric() const { return isNumeric(buffer); }
  static bool isNumeric(const char* s);
  // True when the ten-digit form of the text's number reading is shorter than the capacity (the
  // text form: than the length of `s`): the text holds more than its number, or has spare capacity.
  bool isAlpha() const;
  static bool isAlpha(const char* s);
  // The integer reading of the text lies strictly between `low` and `high`.
  bool isBetween(int low, int high) const;

  // ---- Substring cut, case folding, stripping ---------------------------------------------------
  //
  // The pad character of substr and of the cuts built on it matters only for fixed-capacity strings.

  // Keeps the characters from `from` up to, not including, `to` (an end position, not a count; < 0
  // means the capacity); the two are exchanged when `from` > `to`; the start is |from|, limited to the
  // capacity. The characters are taken from the block and may include its zero bytes. Auto-resizable:
  // a new block of exactly their number. Fixed capacity: they move to the front and `pad` fills from
  // the end of the kept text up to min(to, capacity); the rest is zeroed. Without a block the string
  // is unchanged. On 'abcdefghij': (3, 6) and (6, 3) give 'def', (-3, 5) gives 'de'.
  var& substr(int from, int to, char pad);
  // Applies substr to `v` and returns `v`; this string is not used.
  var& substrOf(var& v, int from, int to, char pad) const;
  // A new var holding the single character at index |i| modulo the capacity (the one operator[]
  // refers to); the empty string when the capacity is 0 or that character is a zero byte.
  var at(int i) const;
  // Fold a to z up, or A to Z down, over the capacity; no other byte changes.
  var& upper();
  var& lower();
  // Removes the runs of `c` at the ends that `mode` selects; a text of only `c` becomes empty.
  var& strip(char c, Strip mode);
  // Removes the run of `c` at the end of the text, never its first character ('xxx' gives 'x').
  var& stripTrailing(char c);
  // low < value < high; this string is not used.
  static bool isBetween(int low, int value, int high) { return low < value && value < high; }

  // ---- Primitive searches ------------------------------------------------------------------------
  //
  // A string is searched over its capacity. A pattern's length is its capacity when it is
  // auto-resizable and the length of its text when fixed. Not found gives -1. A `start` below 0
  // counts as 0 and one beyond the capacity as the capacity, unless a member says otherwise.

  // The first occurrence of `pattern`, exact bytes (Boyer-Moore, bad-character rule); an empty
  // pattern gives 0.
  int boyerMooreSearch(const var& pattern) const;
  // The last occurrence of `pattern`'s text in this text, counted from the end: L - s - m for an
  // occurrence at s of a pattern of m characters in a text of L. 'bc' in 'abcabc' gives 0.
  int reverseBoyerMooreSearch(const var& pattern) const;
  // The first `c` at or after `start`.
  int bruteForceSearch(char c, int start = 0, bool exactCase = true) const;
  // The last `c` at or before `start`; a negative `start`, or one beyond the capacity, scans from the
  // capacity (the terminator, so NUL from the end gives the capacity).
  int reverseBruteForceSearch(char c, int start = -1, bool exactCase = true) const;
  // The pattern's length (not its position!) when it occurs wholly within the capacity at or after
  // `start`; -1 otherwise. So callers test for > 0. An empty pattern gives 0 when `start` is below the
  // capacity, else -1.
  int contains(const var& pattern, int start = 0, bool exactCase = true) const;
  int contains(const char* text, int start = 0, bool exactCase = true) const;
  // 1 or -1 (NUL is the empty pattern).
  int contains(char c, int start = 0, bool exactCase = true) const;
  // contains with the roles swapped: this string's length when it occurs in `other` at or after
  // `start`. 'abc' is within 'xxabcxx' (3); the empty string within any non-empty one (0).
  int isWithin(const var& other, int start = 0, bool exactCase = true) const;
  int isWithin(const char* text, int start = 0, bool exactCase = true) const;

  // ---- Word and set searches ---------------------------------------------------------------------

  // Every character from `start` to the end of the capacity is `c` (true for an empty range).
  bool onlyContains(char c, int start = 0, bool exactCase = true) const;
  // The last position before `start` (before the capacity when `start` <= 0) whose character is
  // none of `set`'s first capacity characters; -1 when all are. An empty set gives that first
  // examined position. With "0123456789" this finds the last non-digit.
  int reverseContains(const var& set, int start = 0, bool exactCase = true) const;
  int reverseContains(const char* text, int start = 0, bool exactCase = true) const;
  // The string holds `pattern`'s text at position `start` (a negative start counts as 0; the
  // comparison stays within both capacities). An empty pattern is always held.
  bool beginsWith(const var& pattern, int start = 0, bool exactCase = true) const;
  // Some word for `delimiters` begins with `pattern`.
  bool wordBeginsWith(const var& pattern, const char* delimiters, bool exactCase = true) const;
  // The position of `word` (stripped of blanks; upper-cased when `exactCase` is false, while this
  // text is searched as it stands) where its first occurrence stands between `delimiter`s or the
  // ends of the text; -1 otherwise. Only the first occurrence is examined.
  int containsWord(const var& word, char delimiter, bool exactCase = true) const;

  // ---- Words and fields --------------------------------------------------------------------------
  //
  // A word is a maximal run of characters outside a delimiter set (NUL-terminated list); words are
  // numbered from 1. Fields are the pieces between single delimiter characters, numbered from 0.

  // Fields split at `d`: the occurrences of `d` plus one when the text does not end with `d`
  // ('a,b' 2, 'a,,b' 3, ',a' 2, 'a,' 1). The empty text has no field: 0.
  int words(char d) const;
  // The number of words for `set`.
  int words(const char* set) const;
  // Keeps words `first` to `first` + `count` - 1 and the delimiters between them; a negative count
  // runs to the last word, a count of 0 keeps one word. A `first` below 1 counts as 1; a `first`
  // beyond the last word leaves the empty text.
  var& subWord(int first, int count, const char* set);
  // Keeps the last word when there are several; otherwise unchanged (delimiters around a single
  // word stay).
  var& lastWord(const char* set);
  // Some word, stripped of `stripChar` at both ends, compares equal to `w` (cmp with `exactCase`,
  // so a prefix and numeric equality count).
  bool containWord(const var& w, const char* set, char stripChar, bool exactCase = true) const;
  // Field `n` for delimiter `d` as a new var; a negative `n` gives field 0, and a missing one the
  // whole text.
  var word(int n, char d) const;

  // ---- Substrings, markers and splitting ---------------------------------------------------------
  //
  // L below is the capacity of an auto-resizable string and the text length of a fixed one. Marker
  // texts are found exactly (Boyer-Moore); with `exactCase` false, upper-cased copies are searched.

  // The first n characters (all when n is negative or beyond the capacity).
  var& left(int n);
  // The last n characters (all when n exceeds the capacity; none when n is negative).
  var& right(int n);
  // From the first occurrence of `s` (included) to the end; unchanged when `s` does not occur.
  var& right(const var& s);
  // Cuts n characters out of the middle: remstr((capacity - n) / 2, n).
  var& middle(int n);
  // Removes |count| characters at |pos| (fewer at the end; none when |pos| >= L).
  var& remstr(int pos, int count);
  // Inserts `v`'s first |v| characters at |pos| (at most the text length). The capacity grows by |v|,
  // except that a fixed string keeps its capacity (and block) when `keepCapacity` is true or the
  // result fits; a fixed string that grows gets a new block and stays fixed. The text is cut at the
  // new capacity. Without a block the string is unchanged.
  var& insert(const var& v, int pos, bool keepCapacity);
  // Adds `d` to the (unsigned) code of every character over L whose result stays within 0..255.
  var& offset(int d);
  // What follows the first occurrence of `m` at or after `from`; unchanged when there is none.
  // A negative `from` counts as 0.
  var& rightOf(const var& m, bool exactCase, int from);
  // What lies from `from` up to the first occurrence of `m` at or after `from`; unchanged when there
  // is none. A negative `from` counts as 0.
  var& leftOf(const var& m, bool exactCase, int from);
  // rightOf(l) then leftOf(r): what lies between the first l and the first r after it.
  var& between(const var& l, const var& r, bool exactCase);
  // What lies between the first l and the last r ('x)+g(y' from 'f(x)+g(y)' with '(' and ')');
  // unchanged when neither occurs; the positions are exchanged when the last r starts first.
  var& revBetween(const var& l, const var& r, bool exactCase);
  // Removes the first l, the first r after it, and what lies between ('keep  text' from
  // 'keep [this] text'). Without an exact l the string is unchanged.
  var& notBetween(const var& l, const var& r, bool exactCase);
  // Up to and including the last `c`; unchanged when `c` does not occur.
  var& toLast(char c);
  // After the last `c`; unchanged when `c` does not occur.
  var& afterLast(char c);
  // Puts `v`'s text in front (revCat).
  var& addRightOf(const var& v);
  // The cuts in two return a new exact-fit var with one half; the string keeps the other.
  // Keeps the first |pos| characters; returns the text from |pos| + |skip|.
  var split(int pos, int skip);
  // Keeps the text before the first `sep`; returns what follows it (drop) or `sep` and what follows.
  // Without `sep`: returns the empty string, keeps everything.
  var split(const var& sep, bool drop);
  // Keeps the text before the first `c` at or after `from`; returns the text from |skip| after it.
  // Without such a `c`: returns a copy of the whole text, keeps everything.
  var split(char c, int from, int skip);
  // The string becomes the first |pos| characters of `s`; returns the text of `s` from
  // |pos| + |skip|. `s` itself is not changed.
  var split(const char* s, int pos, int skip);
  // Keeps the text from |pos| + |skip|; returns the first |pos| characters. A fixed string is
  // filled with zero bytes behind the kept text.
  var splitTo(int pos, int skip);
  // Keeps what follows the first `sep` (drop) or `sep` and what follows; returns the text before it.
  // Without `sep`: returns a copy of the whole text, keeps everything.
  var splitTo(const var& sep, bool drop);
  // Keeps the text from |skip| after the first `c` at or after `from`; returns the text before it.
  // Without such a `c`: returns a copy of the whole text, keeps everything.
  var splitTo(char c, int from, int skip);

  // ---- Removal and translation -------------------------------------------------------------------

  // Removes the first occurrence of `pattern` (exact; 'an' from 'banana' gives 'bana').
  var& removeText(const var& pattern);
  // Removes every `c` (exact case).
  var& removeChar(char c);
  // Removes every occurrence of each of `set`'s first capacity characters.
  var& removeByChar(const var& set);
  // Replaces every `from` in the text by `to`. A NUL `to` ends the text at the first replaced
  // position: what stood behind it is dropped (a fixed string zeroes it, an auto-resizable one
  // shrinks to an exact fit). A NUL `from` changes nothing: zero bytes are never translated.
  var& translateChar(char from, char to);
  // translateChar with the pairs of `from` and `to` in order, then each remaining character of `from`
  // to NUL. Each pair works on the result of those before it.
  var& translateByChar(const var& from, const var& to);
  // cmp with `low` (exact case) is positive and cmp with `high` negative: '15' is between '10' and
  // '20'.
  bool isBetween(const char* low, const char* high) const;

  // ---- Arithmetic --------------------------------------------------------------------------------
  //
  // When both operands are numeric (isNumeric) they are read as doubles and combined by `op`
  // (division by zero leaves the left number unchanged); the result in ten-digit form replaces the
  // number, and the non-numeric remainders are kept: '10px' + 5 gives '15px', '10px' + '5px'
  // '15pxpx'. Otherwise the text operation of `op` applies ('abc' + 5 gives 'abc5').
  var& cal(const var& r, Calc op);
  // The same on the digits that end the text: 'file9' + 1 gives 'file10'. A text of digits only, or
  // whose only non-digit is its first character, takes the text operation ("12" + 1 gives '121').
  // Division by zero leaves the number unchanged, as in cal.
  var& calRight(const var& r, Calc op);

  // Compound assignments. Number operands are printed into scratch strings with spare capacity
  // (17 for int, 35 for long and double), which makes them isAlpha; texts and characters become
  // exact-fit strings.
  var& operator+=(const char* s);
  var& operator-=(const char* s);
  var& operator/=(const char* s);
  var& operator+=(char c);
  var& operator-=(char c);
  var& operator/=(char c);
  var& operator+=(const var& v) { return cal(v, Add); }
  var& operator-=(const var& v) { return cal(v, Subtract); }
  var& operator/=(const var& v) { return cal(v, Divide); }
  var& operator+=(int n);
  var& operator-=(int n);
  var& operator*=(int n);
  var& operator/=(int n);
  var& operator+=(long n);
  var& operator-=(long n);
  var& operator*=(long n);
  var& operator/=(long n);
  var& operator+=(double d);
  var& operator-=(double d);
  var& operator*=(double d);
  var& operator/=(double d);

  // Prefix: cal with "1". Postfix: calRight with "1", returning the changed string itself.
  var& operator++();
  var& operator--();
  var& operator++(int);
  var& operator--(int);

  // A copy of this string receives the compound assignment; this string is unchanged.
  var operator+(const char* s) const;
  var operator-(const char* s) const;
  var operator/(const char* s) const;
  var operator+(char c) const;
  var operator-(char c) const;
  var operator/(char c) const;
  var operator+(const var& v) const;
  var operator-(const var& v) const;
  var operator/(const var& v) const;
  var operator+(int n) const;
  var operator-(int n) const;
  var operator*(int n) const;
  var operator/(int n) const;
  var operator+(long n) const;
  var operator-(long n) const;
  var operator*(long n) const;
  var operator/(long n) const;
  var operator+(double d) const;
  var operator-(double d) const;
  var operator*(double d) const;
  var operator/(double d) const;

  // The number printed as text, compared with cmp (exact case, but case-blind for ^=): two integers
  // compare by their integer parts, so '1.5' == 1.7.
  bool operator<(int n) const;
  bool operator>(int n) const;
  bool operator<=(int n) const;
  bool operator>=(int n) const;
  bool operator==(int n) const;
  bool operator!=(int n) const;
  bool operator^=(int n) const;
  bool operator<(long n) const;
  bool operator>(long n) const;
  bool operator<=(long n) const;
  bool operator>=(long n) const;
  bool operator==(long n) const;
  bool operator!=(long n) const;
  bool operator^=(long n) const;
  bool operator<(double d) const;
  bool operator>(double d) const;
  bool operator<=(double d) const;
  bool operator>=(double d) const;
  bool operator==(double d) const;
  bool operator!=(double d) const;
  bool operator^=(double d) const;

 private:
  // A zeroed block for `cap` characters plus the terminator, or null. Capacity 0 uses the one-byte
  // block inside the object.
  char* newBlock(int cap);
  // Makes `block` (from newBlock) the string's block, releasing the old one.
  void adoptBlock(char* block, int cap);
  void releaseBlock();
  // The `contains` rule: `m` characters of `pattern` found wholly within the `n` characters of
  // `text` at or after `start`.
  static int containsIn(const char* text, int n, const char* pattern, int m, int start, bool exactCase);
  // The reverseContains rule with the first `setLength` characters of `set` as the set.
  int reverseContainsIn(const char* set, int setLength, int start, bool exactCase) const;
  // The text operation of cal: append r, remove its first occurrence, keep what precedes it.
  var& textOperation(const var& r, Calc op);
  // An exact-fit copy of the first `n` characters of `s`, stopping at a NUL.
  static var exactCopy(const char* s, int n);
  // The first occurrence of `m` in the text from `from` on (searched in upper-cased copies when
  // `exactCase` is false), relative to `from`.
  int findMarker(const var& m, bool exactCase, int from) const;
  // Characters of `text` before its first NUL, at most `limit`; reads no further.
  static int lengthWithin(const char* text, int limit);
  // Zeroes the block from index `from` up to and including index `capacity`.
  void zeroFrom(int from);
  // The text becomes its first `pos` characters (pos <= length), `n` characters of `s`, then the
  // rest: exact fit, or cut at the capacity of a fixed string. `s` may lie in this string's own
  // block anywhere when it is auto-resizable, and only before `pos` when it is fixed.
  var& splice(int pos, const char* s, int n);
  // The length L of the operations that bound by it: the capacity of an auto-resizable string, the
  // text length of a fixed one.
  int boundLength() const { return fixedCapacity ? len() : capacity; }

  char* buffer;
  int capacity;
  bool fixedCapacity;
  char emptyBlock = 0;
};

// ---- Free functions: each works on its first argument and returns a new var copying it ------------

var cpy(var& destination, const var& source);
var cpy(var& destination, char c);
var cat(var& destination, const var& other);
var cat(var& destination, char c);
int cmp(const var& a, const var& b, bool exactCase = true);
int cmp(const char* a, const char* b, bool exactCase = true);
int cmp(const var& a, char c, bool exactCase = true);
// Appends the number to `destination` and returns an exact-fit copy of it.
var cat(var& destination, int n);
var cat(var& destination, long n);
var cat(var& destination, double d);

int boyerMooreSearch(var& v, const var& pattern);
int bruteForceSearch(var& v, char c, int start, bool exactCase);
int reverseBruteForceSearch(const var& v, char c, int start, bool exactCase);

// Removes from `v` and returns a new exact-fit copy of it.
var remstr(var& v, int pos, int count);
// A new var holding `s` with the characters removed; `s` is not changed.
var remstr(const char* s, int pos, int count);

// Work on `v` itself and return it.
var& removeText(var& v, const var& pattern);
var& removeChar(var& v, char c);

// Writes the text. Reads one word (leading white space skipped) into the block: at most `allocated()`
// characters; the rest of a longer word stays in the stream for the next read. The block and the
// capacity stay; a failed read leaves the string as it was.
std::ostream& operator<<(std::ostream& os, const var& v);
std::istream& operator>>(std::istream& is, var& v);

// Arithmetic with the number or text on the left: it becomes a temporary string (a text exact-fit,
// a character with one spare zero byte, a number its printed text) that receives the operation with
// `r`; a copy of it is returned.
var operator+(const char* s, const var& r);
var operator-(const char* s, const var& r);
var operator/(const char* s, const var& r);
var operator+(char c, const var& r);
var operator-(char c, const var& r);
var operator/(char c, const var& r);
var operator+(int n, const var& r);
var operator-(int n, const var& r);
var operator*(int n, const var& r);
var operator/(int n, const var& r);
var operator+(long n, const var& r);
var operator-(long n, const var& r);
var operator*(long n, const var& r);
var operator/(long n, const var& r);
var operator+(double d, const var& r);
var operator-(double d, const var& r);
var operator*(double d, const var& r);
var operator/(double d, const var& r);
