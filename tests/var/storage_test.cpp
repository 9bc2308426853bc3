// Storage, construction, raw access and resizing.
#include <climits>

#include "tests/var/var_test_support.h"

// A capacity of 0 asks for an exact fit, while a positive one is taken literally: the text is cut
// if longer and padded with zeros if shorter. A null text counts as empty.
TEST(VarConstruction, TextConstructorCopiesCutsOrPads) {
  EXPECT_TRUE(holds(var(), "", 0));
  EXPECT_TRUE(holds(var(nullptr, 0, false), "", 0));
  EXPECT_TRUE(holds(var("", 0, false), "", 0));
  EXPECT_TRUE(holds(var("abc"), "abc", 3));
  EXPECT_TRUE(holds(var("abc", 5, false), "abc", 5));  // bytes 3 to 5 are zero
  EXPECT_TRUE(holds(var("abcdef", 3, false), "abc", 3));
  EXPECT_TRUE(holds(var(nullptr, 4, false), "", 4));
  // A negative capacity counts as 0: an exact-fit copy.
  EXPECT_TRUE(holds(var("abc", -4, false), "abc", 3));
  EXPECT_TRUE(var().isAutoResizable());
  EXPECT_FALSE(var("abc", 5, true).isAutoResizable());
}

TEST(VarConstruction, CapacityAndCopyConstructors) {
  EXPECT_TRUE(holds(var(-4, false), "", 0));
  EXPECT_TRUE(holds(var(17, false), "", 17));
  EXPECT_FALSE(var(8, true).isAutoResizable());

  const var spare("abc", 10, false);
  // Copying takes the text and not the spare room, so the capacity falls from 10 to 3.
  EXPECT_TRUE(holds(var(spare), "abc", 3));
  EXPECT_TRUE(holds(spare.copyOf(), "abc", 3));
  EXPECT_TRUE(var(spare).isAutoResizable());
  EXPECT_FALSE(var(spare, true).isAutoResizable());

  var original("xyz");
  var copy(original);
  copy[0] = 'Q';
  EXPECT_EQ(text(original), "xyz");  // value semantics: a block of its own
}

TEST(VarQueries, LengthStopsAtTheFirstNul) {
  var v("abcdef");
  // Writing a zero through the index leaves "def" behind it, which breaks the rule that holds
  // checks; hence the separate checks of length and capacity here.
  v[2] = 0;
  EXPECT_EQ(v.len(), 2);
  EXPECT_EQ(v.allocated(), 6);
  EXPECT_EQ(var::len("hello"), 5);
  // With an argument, len measures that argument and not v.
  EXPECT_EQ(v.len(""), 0);
}

TEST(VarQueries, IndexIsTakenModuloTheCapacity) {
  var v("abcd");
  struct Case {
    int index;
    char expected;
  } cases[] = {{0, 'a'}, {3, 'd'}, {5, 'b'}, {-2, 'c'}, {-4, 'a'}, {INT_MIN, 'a'}, {INT_MAX, 'd'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(v[c.index], c.expected);
  }
  // 6 modulo 4 is 2, so this overwrites the 'c'.
  v[6] = 'X';
  EXPECT_EQ(text(v), "abXd");

  // With capacity 0 there is no modulus to divide by; any index must give the terminator, the
  // block's single byte.
  var empty;
  const char* block = empty;
  for (int i : {0, 1, -7, INT_MIN}) EXPECT_EQ(&empty[i], block);
  EXPECT_EQ(static_cast<const var&>(empty)[3], 0);
}

// clean empties the text but keeps the room; flush also gives up the room, unless the string is
// fixed, whose block and capacity stay.
TEST(VarReset, CleanAndFlush) {
  var v("abc", 6, false);
  v.clean();
  EXPECT_TRUE(holds(v, "", 6));
  v.flush();
  EXPECT_TRUE(holds(v, "", 0));

  var fixed("abc", 8, true);
  const char* block = fixed;
  fixed.flush();
  EXPECT_TRUE(holds(fixed, "", 8));  // all nine bytes zero
  EXPECT_EQ(static_cast<const char*>(fixed), block);
  EXPECT_FALSE(fixed.isAutoResizable());
}

TEST(VarResize, TargetCapacityFollowsTheRules) {
  struct Case {
    const char* text;
    int capacity;
    int newCapacity;
    bool truncate;
    const char* expected;
    int expectedCapacity;
  } cases[] = {
      {"12", 35, -1, false, "12", 2},        // shrink a scratch string to an exact fit
      {"abc", 0, 10, false, "abc", 10},      // grow: spare zero bytes
      {"abcdef", 0, 2, true, "ab", 2},       // cut
      {"abcdef", 0, 2, false, "abcdef", 6},  // never cut without truncate
      {"abc", 8, -1, true, "abc", 3},
      {"", 0, 0, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    var v(c.text, c.capacity, false);
    // A target of -1 means the length of the text: "12" with room for 35 shrinks to 2. Without
    // truncate, the text length is the lower limit.
    v.reSize(c.newCapacity, false, c.truncate);
    EXPECT_TRUE(holds(v, c.expected, c.expectedCapacity));
    EXPECT_TRUE(v.isAutoResizable());
  }
}

TEST(VarResize, FixedKeepsItsBlockAndNeverGrowsBeyondIt) {
  var v("abc");
  const char* block = v;
  v.reSize(10, true, false);
  EXPECT_FALSE(v.isAutoResizable());
  EXPECT_TRUE(holds(v, "abc", 3));  // the block holds 3 characters: no growth
  EXPECT_EQ(static_cast<const char*>(v), block);

  var f("abcdef", 8, true);
  f.reSize(2, true, true);
  // The capacity is now 2 although the block was made for 8, and the cat below must respect the
  // smaller figure.
  EXPECT_TRUE(holds(f, "ab", 2));
  f.cat(var("xyz"));
  EXPECT_TRUE(holds(f, "ab", 2));  // full

  // Back to auto-resizable: a block of its own of the target size.
  f.reSize(5, false, false);
  EXPECT_TRUE(f.isAutoResizable());
  EXPECT_TRUE(holds(f, "ab", 5));
}
