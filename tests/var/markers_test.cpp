// Substrings by position and around markers, and splitting.
#include <climits>
#include <initializer_list>

#include "tests/var/var_test_support.h"

// Every row runs through expectEdits, which also demands that the edit returns the very string it
// was given and leaves it exactly fitted. Negative counts differ by method: left(-1) keeps the
// whole text, right(-1) leaves nothing, and remstr(-1, -2) acts like remstr(1, 2).
TEST(VarPositions, LeftRightMiddle) {
  // middle(n) cuts n characters starting at (length - n) / 2: for "abcdefgh" and 3 that is
  // position 2, so "cde" goes. offset shifts a byte only if the result still fits in one: with
  // -200, 0xe8 (232) becomes 0x20 (32), while 'a' (97) would fall below zero and stays.
  expectEdits({
      {"left 3", [](var& v) -> var& { return v.left(3); }, "abcdef", "abc"},
      {"left 10", [](var& v) -> var& { return v.left(10); }, "abcdef", "abcdef"},
      {"left -1", [](var& v) -> var& { return v.left(-1); }, "abcdef", "abcdef"},
      {"left 0", [](var& v) -> var& { return v.left(0); }, "abcdef", ""},
      {"right 2", [](var& v) -> var& { return v.right(2); }, "abcdef", "ef"},
      {"right 10", [](var& v) -> var& { return v.right(10); }, "abcdef", "abcdef"},
      {"right 0", [](var& v) -> var& { return v.right(0); }, "abcdef", ""},
      {"right -1", [](var& v) -> var& { return v.right(-1); }, "abcdef", ""},
      {"right INT_MIN", [](var& v) -> var& { return v.right(INT_MIN); }, "abcdef", ""},
      {"right cd", [](var& v) -> var& { return v.right(var("cd")); }, "abcdef", "cdef"},
      {"right x", [](var& v) -> var& { return v.right(var("x")); }, "abcdef", "abcdef"},
      {"middle 2", [](var& v) -> var& { return v.middle(2); }, "abcdefgh", "abcfgh"},
      {"middle 3", [](var& v) -> var& { return v.middle(3); }, "abcdefgh", "abfgh"},
      {"middle INT_MIN", [](var& v) -> var& { return v.middle(INT_MIN); }, "abcdefgh", "abcdefgh"},
      {"remstr 1 2", [](var& v) -> var& { return v.remstr(1, 2); }, "abcdef", "adef"},
      {"remstr 4 10", [](var& v) -> var& { return v.remstr(4, 10); }, "abcdef", "abcd"},
      {"remstr 9 1", [](var& v) -> var& { return v.remstr(9, 1); }, "abcdef", "abcdef"},
      {"remstr -1 -2", [](var& v) -> var& { return v.remstr(-1, -2); }, "abcdef", "adef"},
      {"remstr 0 INT_MIN", [](var& v) -> var& { return v.remstr(0, INT_MIN); }, "abcdef", ""},
      {"offset 1", [](var& v) -> var& { return v.offset(1); }, "az", "b{"},
      {"offset -1", [](var& v) -> var& { return v.offset(-1); }, "b", "a"},
      {"offset 1 at 255", [](var& v) -> var& { return v.offset(1); }, "a\xff", "b\xff"},
      {"offset INT_MIN", [](var& v) -> var& { return v.offset(INT_MIN); }, "abc", "abc"},
      {"offset -200", [](var& v) -> var& { return v.offset(-200); }, "\xe8" "a", "\x20" "a"},
      {"addRightOf", [](var& v) -> var& { return v.addRightOf(var("xy")); }, "abc", "xyabc"},
  });
}

TEST(VarPositions, OffsetLeavesAZeroByteAlone) {
  var v("b", 2, false);  // 'b' and a spare zero byte, both within the capacity
  v.offset(-1);
  // The capacity must stay 2 instead of shrinking to the text, and holds also checks that both
  // bytes behind the 'a' are still zero.
  EXPECT_TRUE(holds(v, "a", 2));
}

TEST(VarPositions, FreeRemstr) {
  var v("abcdef");
  // Given a var, the free function edits that var and returns a copy of the result; given a plain
  // pointer, as below, only the returned string differs from the source.
  var copy = remstr(v, 1, 2);
  EXPECT_TRUE(holds(v, "adef"));
  EXPECT_TRUE(holds(copy, "adef"));
  const char* plain = "abcdef";
  EXPECT_TRUE(holds(remstr(plain, 0, 3), "def"));
  EXPECT_STREQ(plain, "abcdef");
}

TEST(VarPositions, FixedStringsRemoveInPlace) {
  var f("abcdef", 8, true);
  // Removing text from a fixed string keeps its capacity of 8, so the bytes set free at the end
  // must be zeroed. The next call works on the "adef" left here.
  EXPECT_TRUE(holds(f.remstr(1, 2), "adef", 8));
  EXPECT_TRUE(holds(f.left(2), "ad", 8));
}

// The position is the index the new text will start at. One past the end appends, and a negative
// one counts by its magnitude, so -1 in "abc" gives "aXYbc", not a place counted from the end.
TEST(VarInsert, IntoAutoResizableStrings) {
  struct Case {
    const char* text;
    int pos;
    const char* expected;
  } cases[] = {{"abc", 0, "XYabc"}, {"abc", 3, "abcXY"}, {"abc", 10, "abcXY"}, {"abcdef", 2, "abXYcdef"},
               {"abc", -1, "aXYbc"}, {"", 0, "XY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.pos);
    var v(c.text);
    EXPECT_TRUE(holds(v.insert(var("XY"), c.pos, false), c.expected));
  }
  // Source and target are the same object, so the inserted text must survive the shifting and
  // growing of the block: "a" + "ab" + "b".
  var self("ab");
  EXPECT_TRUE(holds(self.insert(self, 1, false), "aabb"));
}

TEST(VarInsert, IntoFixedStrings) {
  var kept("abcdef", 6, true);
  const char* block = kept;
  // The string is already full, so keeping the capacity pushes the tail out: "abXYcdef" is cut to
  // its first 6 characters, in the same block.
  EXPECT_TRUE(holds(kept.insert(var("XY"), 2, true), "abXYcd", 6));
  EXPECT_EQ(static_cast<const char*>(kept), block);

  // The flag matters only when room runs out: five characters fit in 10, so the capacity stays as
  // it was.
  var fits("abc", 10, true);
  EXPECT_TRUE(holds(fits.insert(var("XY"), 2, false), "abXYc", 10));

  // Without keepCapacity a fixed string that cannot hold the result grows, and stays fixed.
  var grows("abcd", 4, true);
  EXPECT_TRUE(holds(grows.insert(var("XY"), 2, false), "abXYcd", 6));
  EXPECT_FALSE(grows.isAutoResizable());

  var self("ab", 3, true);
  // The full result would be "aabb"; the capacity of 3 drops the last character.
  EXPECT_TRUE(holds(self.insert(self, 1, true), "aab", 3));
}

namespace {

// A split of a string in two: one part is returned, the other stays in the string.
struct Split {
  const char* name;
  // A plain function pointer, so the lambdas in the tables must not capture. The part comes back
  // by value, independent of the string that was split.
  var (*apply)(var&);
  const char* text;      // the string split
  const char* returned;  // the part returned
  const char* kept;      // what the string then holds
};

void expectSplits(std::initializer_list<Split> splits) {
  for (const Split& s : splits) {
    SCOPED_TRACE(s.name);
    var v(s.text);
    // The split has to run before the kept text is checked, because it is what changes v. Both
    // parts must be exact fits, so an empty part has capacity 0.
    EXPECT_TRUE(holds(s.apply(v), s.returned));
    EXPECT_TRUE(holds(v, s.kept));
  }
}

}  // namespace

// split returns the tail and keeps the head; splitTo does the reverse. The second argument is how
// many characters to drop at the cut, here the space of "hello world". Negative arguments count by
// magnitude: split(-2, -1) cuts "abcdef" at 2 and drops the 'c'. The INT_MAX row requires that
// position plus drop count does not overflow.
TEST(VarSplit, ByPosition) {
  expectSplits({
      {"split 5 1", [](var& v) { return v.split(5, 1); }, "hello world", "world", "hello"},
      {"splitTo 5 1", [](var& v) { return v.splitTo(5, 1); }, "hello world", "hello", "world"},
      {"split beyond", [](var& v) { return v.split(10, 0); }, "abc", "", "abc"},
      {"splitTo beyond", [](var& v) { return v.splitTo(10, 0); }, "abc", "abc", ""},
      {"split negative", [](var& v) { return v.split(-2, -1); }, "abcdef", "def", "ab"},
      {"splitTo INT_MAX", [](var& v) { return v.splitTo(INT_MAX, INT_MAX); }, "abcdef", "abcdef", ""},
  });
}

TEST(VarSplit, AFixedStringKeepingItsTailIsFilledWithZeros) {
  var f("hello wo", 8, true);
  // The returned part is a new string of capacity 2, while the source keeps its 8 bytes of room,
  // the last two now zero.
  EXPECT_TRUE(holds(f.splitTo(2, 0), "he"));
  EXPECT_TRUE(holds(f, "llo wo", 8));
}

// With a string marker, the flag says whether the marker is dropped or stays at the front of the
// right part. With a character, the numbers are the search start and the count to drop: from 2,
// the comma at 3 splits "a,b,c" into "a,b" and "c". When the marker is absent, split returns an
// empty string for a string marker but a copy of the whole text for a character; the source stays
// intact in both cases.
TEST(VarSplit, ByMarker) {
  expectSplits({
      {"split = dropped", [](var& v) { return v.split(var("="), true); }, "key=value", "value", "key"},
      {"split = kept", [](var& v) { return v.split(var("="), false); }, "key=value", "=value", "key"},
      {"split = absent", [](var& v) { return v.split(var("="), true); }, "novalue", "", "novalue"},
      {"split , first", [](var& v) { return v.split(',', 0, 1); }, "a,b,c", "b,c", "a"},
      {"split , from 2", [](var& v) { return v.split(',', 2, 1); }, "a,b,c", "c", "a,b"},
      {"split , absent", [](var& v) { return v.split(',', 0, 1); }, "abc", "abc", "abc"},
      {"splitTo = dropped", [](var& v) { return v.splitTo(var("="), true); }, "key=value", "key", "value"},
      {"splitTo = kept", [](var& v) { return v.splitTo(var("="), false); }, "key=value", "key", "=value"},
      {"splitTo = absent", [](var& v) { return v.splitTo(var("="), true); }, "novalue", "novalue",
       "novalue"},
      {"splitTo , first", [](var& v) { return v.splitTo(',', 0, 1); }, "a,b,c", "a", "b,c"},
      {"splitTo , absent", [](var& v) { return v.splitTo(',', 0, 1); }, "abc", "abc", "abc"},
  });
}

TEST(VarSplit, AnotherText) {
  var v("old");
  const char* s = "a,b";
  // Given a text, split first makes v hold it, discarding "old", and then splits v. The text
  // passed in is only read.
  EXPECT_TRUE(holds(v.split(s, 1, 1), "b"));
  EXPECT_TRUE(holds(v, "a"));
  EXPECT_STREQ(s, "a,b");
  // The position lies beyond the new text, so nothing is split off, yet v still takes over "xy".
  EXPECT_TRUE(holds(v.split("xy", 5, 0), ""));
  EXPECT_TRUE(holds(v, "xy"));
  var self("abcdef");
  // The text passed is v's own block, so taking it over must not destroy it before it is read.
  EXPECT_TRUE(holds(self.split(static_cast<char*>(self), 2, 1), "def"));
  EXPECT_TRUE(holds(self, "ab"));
}

// The flag asks for exact case and the number is where the search starts; a negative start counts
// as 0. leftOf also drops what precedes the start: from 2, "a=b=c" gives "b". A marker that is not
// found leaves the text alone.
TEST(VarMarkers, RightOfAndLeftOf) {
  // between applies whichever marker it finds, so a missing one still lets the other cut.
  // revBetween spans from the first left marker to the last right one; when they cross, as in
  // "xAyBz", the result runs from one marker through the other, both included. notBetween removes
  // the markers with the text between them; lacking the right marker, it drops just the left one
  // if case is exact and changes nothing otherwise. toLast keeps the character it looks for,
  // afterLast does not.
  expectEdits({
      {"rightOf =", [](var& v) -> var& { return v.rightOf(var("="), true, 0); }, "a=b=c", "b=c"},
      {"leftOf =", [](var& v) -> var& { return v.leftOf(var("="), true, 0); }, "a=b=c", "a"},
      {"rightOf X blind", [](var& v) -> var& { return v.rightOf(var("X"), false, 0); }, "axb", "b"},
      {"rightOf X exact", [](var& v) -> var& { return v.rightOf(var("X"), true, 0); }, "axb", "axb"},
      {"leftOf X blind", [](var& v) -> var& { return v.leftOf(var("X"), false, 0); }, "axb", "a"},
      {"rightOf = from 2", [](var& v) -> var& { return v.rightOf(var("="), true, 2); }, "a=b=c", "c"},
      {"leftOf = from 2", [](var& v) -> var& { return v.leftOf(var("="), true, 2); }, "a=b=c", "b"},
      {"rightOf = from 4", [](var& v) -> var& { return v.rightOf(var("="), true, 4); }, "a=b=c", "a=b=c"},
      {"rightOf = from -3", [](var& v) -> var& { return v.rightOf(var("="), true, -3); }, "a=b=c", "b=c"},
      {"leftOf = from -3", [](var& v) -> var& { return v.leftOf(var("="), true, -3); }, "a=b=c", "a"},
      {"rightOf from beyond", [](var& v) -> var& { return v.rightOf(var("="), true, 99); }, "a=b", "a=b"},
      {"rightOf ab blind from 1",
       [](var& v) -> var& { return v.rightOf(var("ab"), false, 1); }, "xABxAB", "xAB"},
      {"between", [](var& v) -> var& { return v.between(var("("), var(")"), true); }, "f(x)+g(y)", "x"},
      {"between no r", [](var& v) -> var& { return v.between(var("("), var("]"), true); }, "f(x)", "x)"},
      {"between no l", [](var& v) -> var& { return v.between(var("["), var(")"), true); }, "f(x)", "f(x"},
      {"revBetween", [](var& v) -> var& { return v.revBetween(var("("), var(")"), true); }, "f(x)+g(y)",
       "x)+g(y"},
      {"revBetween crossed", [](var& v) -> var& { return v.revBetween(var("B"), var("A"), true); }, "xAyBz",
       "AyB"},
      {"revBetween neither", [](var& v) -> var& { return v.revBetween(var("["), var("]"), true); }, "abc",
       "abc"},
      {"revBetween only l", [](var& v) -> var& { return v.revBetween(var("("), var(")"), true); }, "a(b",
       "b"},
      {"revBetween only r", [](var& v) -> var& { return v.revBetween(var("("), var(")"), true); }, "a)b",
       "a"},
      {"revBetween blind", [](var& v) -> var& { return v.revBetween(var("x"), var("y"), false); },
       "aXbYcYd", "bYc"},
      {"notBetween", [](var& v) -> var& { return v.notBetween(var("["), var("]"), true); },
       "keep [this] text", "keep  text"},
      {"notBetween no r exact", [](var& v) -> var& { return v.notBetween(var("["), var("]"), true); },
       "keep [this text", "keep this text"},
      {"notBetween no r blind", [](var& v) -> var& { return v.notBetween(var("["), var("]"), false); },
       "keep [this text", "keep [this text"},
      {"notBetween no l", [](var& v) -> var& { return v.notBetween(var("{"), var("]"), true); },
       "keep [this] text", "keep [this] text"},
      {"toLast", [](var& v) -> var& { return v.toLast('/'); }, "a/b/c", "a/b/"},
      {"afterLast", [](var& v) -> var& { return v.afterLast('/'); }, "a/b/c", "c"},
      {"toLast none", [](var& v) -> var& { return v.toLast('/'); }, "abc", "abc"},
      {"afterLast none", [](var& v) -> var& { return v.afterLast('/'); }, "abc", "abc"},
  });
}
