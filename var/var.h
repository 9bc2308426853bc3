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
// block cannot be had, a constructor gives the empty string with capacity 0, and every other
// operation leaves the string exactly as it was. Either way each string owns a valid block with a
// terminator and `capacity` never exceeds it. (An empty string with capacity 0 needs no heap: its
// one-byte block lives inside the object.)
//
// Capacities are ints; a text that would need more than INT_MAX characters is treated like a failed
// allocation.
//
// Positions are 0-based, word numbers 1-based. `exactCase` true compares bytes as they are; false
// folds the letters a to z to upper case on both sides and no other byte.
#pragma once

#include <climits>

// The REXX interpreter's string descriptor (RXSTRING of <rexxsaa.h>: a length followed by a pointer to
// the characters). Only the members that exchange text with the interpreter use it; they are defined
// with the interpreter interface in platform/rexx.
struct RXSTRING_type;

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
  // Characters before the first NUL of `text` (not null), unrelated to this string.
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
  // beyond the block. resize(-1, false, false) shrinks to an exact fit.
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

 private:
  // A zeroed block for `cap` characters plus the terminator, or null. Capacity 0 uses the one-byte
  // block inside the object.
  char* newBlock(int cap);
  // Makes `block` (from newBlock) the string's block, releasing the old one.
  void adoptBlock(char* block, int cap);
  void releaseBlock();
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
