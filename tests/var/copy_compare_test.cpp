// Copy, concatenation and comparison.
#include <climits>

#include "tests/var/var_test_support.h"

// Covers how a string takes over text (cpySub, cpy, assignment), how it grows at either end (cat,
// revCat), and how it compares. The copy and concatenation tests check capacity along with text,
// because an auto-resizable string gets a new capacity from the operation while a fixed one keeps
// its own and cuts what does not fit. Several cases pass a string to itself, where the source must
// survive the change of the destination. The comparison tests pin down cmp, whose result is a
// number difference or a signed position, and then the operators, which follow its sign.
TEST(VarCopy, CpySubPositionsAndCapacity) {
  struct Case {
    // The range runs from "from" up to but not including "to". A "to" of -1 means the source's
    // end, and a negative "from" counts as 0. A capacity of -1 takes the source's length, so "bcd"
    // out of "abcdef" gets 6. An empty range such as 5 to 2 gives capacity 0.
    int from, to, capacity;
    const char* expected;
    int expectedCapacity;
  } cases[] = {
      {1, 4, -1, "bcd", 6}, {2, -1, -1, "cdef", 6}, {0, -1, 3, "abc", 3}, {5, 2, -1, "", 0},
      {7, -1, -1, "", 0},   {2, 4, -1, "cd", 6},    {4, 2, -1, "", 0},    {0, 10, -1, "abcdef", 6},
      {-3, 2, -1, "ab", 6}, {0, -1, 10, "abcdef", 10},
      {4, 8, 10, "ef", 10},  // the range passes the source's end: the copy stops at its terminator
      {8, 9, 10, "", 10},    // a non-empty range entirely behind the source's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.to << " " << c.capacity);
    // The string starts with other text, so the rows with an empty result also prove that the old
    // content is gone.
    var v("previous");
    v.cpySub("abcdef", c.from, c.to, c.capacity);
    EXPECT_TRUE(holds(v, c.expected, c.expectedCapacity));
  }
}

TEST(VarCopy, CpySubFromAStringTakesItsCapacity) {
  const var source("abcdef");
  var v;
  // When the source is a string object, the default capacity is that object's capacity and not the
  // length of its text: 6 here, and 5 for "ab" with spare room below.
  EXPECT_TRUE(holds(v.cpySub(source, 2, 4), "cd", 6));
  var spare("ab", 5, false);
  EXPECT_TRUE(holds(v.cpySub(spare, 0, -1), "ab", 5));
  // From inside its own block.
  var self("abcdef");
  // The source points into the block that the copy replaces, so the characters must be read before
  // that block is released or overwritten. The result "cdef" has capacity 4, which the next call
  // passes on to "de".
  self.cpySub(static_cast<char*>(self) + 2, 0, -1, -1);
  EXPECT_TRUE(holds(self, "cdef"));
  self.cpySub(self, 1, 3);
  EXPECT_TRUE(holds(self, "de", 4));
}

TEST(VarCopy, CpyAndAssignment) {
  var v("xyz");
  EXPECT_TRUE(holds(v.cpy(var()), "", 0));
  // The second argument is an upper limit on the length, not a capacity to reserve: an empty text
  // ends with capacity 0 although 5 was allowed. A limit of -1 takes the whole text.
  EXPECT_TRUE(holds(v.cpy("", 5), "", 0));
  EXPECT_TRUE(holds(v.cpy("abcdef", 3), "abc"));
  EXPECT_TRUE(holds(v.cpy("abcdef", -1), "abcdef"));
  EXPECT_TRUE(holds(v.cpy("abcdef"), "abcdef"));
  EXPECT_TRUE(holds(v.cpy(var("abc", 10, false)), "abc"));  // exact fit whatever the source's capacity
  EXPECT_TRUE(holds(v.cpy('x'), "x"));
  EXPECT_TRUE(holds(v.cpy('\0'), "", 0));
  EXPECT_TRUE(holds(v = "hello", "hello"));
  // A null pointer is accepted as an empty text, both here and in cpy below.
  EXPECT_TRUE(holds(v = static_cast<const char*>(nullptr), "", 0));
  EXPECT_TRUE(holds(v = 'q', "q"));
  EXPECT_TRUE(holds(v = var("copy"), "copy"));
  EXPECT_TRUE(holds(v.cpy(static_cast<const char*>(nullptr)), "", 0));

  var scratch("12", 35, false);
  const var& itself = scratch;
  scratch = itself;  // self-assignment leaves it unchanged, spare capacity included
  EXPECT_TRUE(holds(scratch, "12", 35));
}

TEST(VarCopy, FixedStringsTakeWhatFits) {
  // The third constructor argument makes the string fixed. The capacity stays 4 through every
  // copy: "abcdef" is cut to "abcd", and a shorter text leaves the rest of the block unused.
  var f(nullptr, 4, true);
  f = "abcdef";
  EXPECT_TRUE(holds(f, "abcd", 4));
  f.cpy('x');
  EXPECT_TRUE(holds(f, "x", 4));
  f.cpy(var("ab"));
  EXPECT_TRUE(holds(f, "ab", 4));
  // With capacity 0 not even one character fits, so the copy leaves the string empty.
  var zero(nullptr, 0, true);
  zero.cpy('x');
  EXPECT_TRUE(holds(zero, "", 0));
}

TEST(VarCopy, FreeFunctionsChangeTheDestinationAndReturnACopy) {
  var destination("old");
  const var source("ab", 5, false);
  // The destination is changed in place and takes capacity 5, while the returned string is a
  // separate copy fitted to the text "ab".
  var result = cpy(destination, source);
  EXPECT_TRUE(holds(destination, "ab", 5));  // takes the source's capacity
  EXPECT_TRUE(holds(result, "ab"));
  result = cpy(destination, 'z');
  EXPECT_TRUE(holds(destination, "z"));
  EXPECT_TRUE(holds(result, "z"));
  result = cat(destination, var("yx"));
  EXPECT_TRUE(holds(destination, "zyx"));
  EXPECT_TRUE(holds(result, "zyx"));
  result = cat(destination, 'w');
  EXPECT_TRUE(holds(destination, "zyxw"));
  EXPECT_TRUE(holds(result, "zyxw"));
}

TEST(VarConcatenation, CatAndRevCat) {
  var v("abc");
  EXPECT_TRUE(holds(v.cat(var("de")), "abcde"));
  EXPECT_TRUE(holds(v.cat('f'), "abcdef"));
  // Appending a zero character adds nothing and does not lengthen the string. revCat below treats
  // it the same way.
  EXPECT_TRUE(holds(v.cat('\0'), "abcdef"));
  EXPECT_TRUE(holds(v.cat(var()), "abcdef"));

  var self("ab");
  // Source and destination are one object, so the length to append must be fixed before the string
  // grows. The answer is exactly two copies, at the end and at the front alike.
  EXPECT_TRUE(holds(self.cat(self), "abab"));
  var selfFront("ab");
  EXPECT_TRUE(holds(selfFront.revCat(selfFront), "abab"));

  var front("abc");
  EXPECT_TRUE(holds(front.revCat(var("xy")), "xyabc"));
  var front2("abc");
  EXPECT_TRUE(holds(front2.revCat('x'), "xabc"));
  EXPECT_TRUE(holds(front2.revCat('\0'), "xabc"));

  var spare("ab", 6, false);
  EXPECT_TRUE(holds(spare.cat('c'), "abc"));  // new text: exact fit
}

TEST(VarConcatenation, FixedStringsCutAtTheCapacity) {
  var f("abc", 4, true);
  // One place is free, so just the "x" of "xy" is taken. Once the string is full, further text is
  // dropped without changing it.
  EXPECT_TRUE(holds(f.cat(var("xy")), "abcx", 4));
  EXPECT_TRUE(holds(f.cat(var("z")), "abcx", 4));
  EXPECT_TRUE(holds(f.cat('q'), "abcx", 4));

  var g("ab", 5, true);
  EXPECT_TRUE(holds(g.cat(g), "abab", 5));
  // Four of five places are used, so appending the string to itself adds its first character
  // alone.
  EXPECT_TRUE(holds(g.cat(g), "ababa", 5));

  var r("abc", 4, true);
  // Text put in front takes precedence and the old text loses its end: "xy" before "abc" would be
  // "xyabc", cut to "xyab".
  EXPECT_TRUE(holds(r.revCat(var("xy")), "xyab", 4));
  EXPECT_TRUE(holds(r.revCat('q'), "qxya", 4));  // full: the last character goes
  var wide("ab", 3, true);
  // The new text alone exceeds the capacity of 3, so nothing of the old "ab" remains.
  EXPECT_TRUE(holds(wide.revCat(var("wxyz")), "wxy", 3));
}

TEST(VarConcatenation, Reverse) {
  var v("abc");
  EXPECT_TRUE(holds(v.reverse(), "cba"));
  var empty;
  EXPECT_TRUE(holds(empty.reverse(), ""));
  // The text is reversed, not the whole block. Turning the spare zero bytes round as well would
  // bring them to the front and make the string read as empty.
  var spare("ab", 4, false);
  EXPECT_TRUE(holds(spare.reverse(), "ba", 4));
}

TEST(VarCompare, CmpNumbersByValueAndTextsAsAbbreviations) {
  // Numeric operands give the difference of their integer parts: "5" against "12" is -7. Other
  // texts are compared over the shorter length, so an abbreviation equals the full word. Otherwise
  // the result is the position of the first difference, negative if the left byte is smaller:
  // "abc" against "abd" is -2. Position 0 could not be told from equality, so it gives 1 in both
  // directions, as does an empty operand.
  struct Case {
    const char* a;
    const char* b;
    bool exactCase;
    int expected;
  } cases[] = {
      {"d", "DESKTOP", false, 0},
      {"DESKTOPS", "DESKTOP", false, 0},
      {"", "", false, 1},
      {"abc", "abd", false, -2},
      {"b", "a", false, 1},
      {"a", "b", false, 1},
      {"12", "012", false, 0},
      {"1.5", "1.9", false, 0},
      {"10", "9", false, 1},
      {"d", "DESKTOP", true, 1},
      {"abcz", "abca", true, 3},
      {" 12", "12", true, 0},
      {"12abc", "12", true, 0},
      {"-3.9", "-3", true, 0},
      {"0.5", "0", true, 0},
      {"007", "7", true, 0},
      {"5", "12", true, -7},
      {"abC", "abd", false, -2},  // the deciding bytes compare raw, not folded
      {"\xe9", "a", true, 1},
      {"ab\xe9", "ab\x41", true, 2},  // unsigned bytes
      {".5", "0.5", true, 1},         // '.5' does not look numeric
      {"-0.5", "-0.5", true, 0},      // nor does '-0.5': equal as text
      {"abc", "", true, 1},
      // Beyond 32 bits: the difference keeps its sign, limited to the range of int.
      {"3000000000", "2999999999", true, 1},
      {"2147483647", "-2147483648", true, INT_MAX},
      {"-2147483648", "2147483647", true, INT_MIN},
      {"1e20", "1e19", true, INT_MAX},
      {"1e999", "1e999", true, 0},
      {"-1e999", "1", true, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.a << "' against '" << c.b << "'");
    // The member and free functions, with plain text or string objects, must give the same result
    // for every row.
    EXPECT_EQ(var(c.a).cmp(c.b, c.exactCase), c.expected);
    EXPECT_EQ(var(c.a).cmp(var(c.b), c.exactCase), c.expected);
    EXPECT_EQ(cmp(c.a, c.b, c.exactCase), c.expected);
    EXPECT_EQ(cmp(var(c.a), var(c.b), c.exactCase), c.expected);
  }
}

TEST(VarCompare, SpareCapacityTakesPartInTheComparison) {
  var spare("ab", 5, false);
  EXPECT_EQ(spare.cmp("abc"), -2);  // its zero byte against 'c'
  // Without spare capacity the shorter length is 2, so "ab" counts as an abbreviation of "abc".
  EXPECT_EQ(var("ab").cmp("abc"), 0);
}

TEST(VarCompare, FirstCharacter) {
  // Comparing with one character looks at the first character and returns just a sign, so "a"
  // against 'b' is -1 where the text comparison would give 1. An empty string or a zero character
  // compares as equal.
  struct Case {
    const char* text;
    char c;
    bool exactCase;
    int expected;
  } cases[] = {
      {"xyz", 'x', true, 0}, {"a", 'b', true, -1}, {"b", 'a', true, 1},  {"", 'x', true, 0},
      {"x", '\0', true, 0},  {"a", 'A', false, 0}, {"a", 'A', true, 1},  {"\xe9", 'a', true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(var(c.text).cmp(c.c, c.exactCase), c.expected);
    EXPECT_EQ(cmp(var(c.text), c.c, c.exactCase), c.expected);
  }
}

TEST(VarCompare, RelationalOperators) {
  EXPECT_FALSE(var("Desk") == "DESKTOP");
  EXPECT_TRUE(var("Desk") ^= "DESKTOP");
  EXPECT_TRUE(var("ab") == "abc");
  EXPECT_TRUE(var("ab") == var("abc"));
  // A difference in the first character gives 1 whichever byte is larger, so "a" is greater than
  // "b" and "b" would be greater than "a". These operators cannot sort such texts.
  EXPECT_FALSE(var("a") < "b");
  EXPECT_TRUE(var("a") > "b");
  EXPECT_TRUE(var("a") >= var("b"));
  EXPECT_FALSE(var("a") <= "b");
  EXPECT_TRUE(var("a") != "b");
  for (const char* t : {"12", "012", "12.7"}) EXPECT_TRUE(var(t) == "12") << t;
  EXPECT_TRUE(var("5") < "12");
  EXPECT_TRUE(var("5") <= var("5"));
  EXPECT_TRUE(var("xyz") == 'x');
  EXPECT_TRUE(var("") == 'x');
  // Against a char the true order of the bytes counts, unlike the comparison with the text "b"
  // above.
  EXPECT_TRUE(var("a") < 'b');
  EXPECT_TRUE(var("c") > 'b');
  EXPECT_TRUE(var("X") ^= 'x');
  EXPECT_TRUE(var("X") != 'x');
}
