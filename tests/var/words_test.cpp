// Words and fields, and the word and set searches.
#include "tests/var/var_test_support.h"

// Each delimiter ends a field, and text after the last one forms another. So ",a" has two fields,
// but "a," has just one, and empty fields between delimiters count.
TEST(VarWords, FieldsOfOneDelimiter) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 0}, {"a", 1}, {"a,,b", 3}, {"a,b", 2}, {",a", 2}, {"a,", 1}, {",", 1}, {",,", 2}};
  for (const Case& c : cases) EXPECT_EQ(var(c.text).words(','), c.expected) << c.text;
}

// Unlike fields, words are separated by runs of delimiters, and leading or trailing ones count for
// nothing. With an empty or null set, nothing separates, so "abc" is one word.
TEST(VarWords, WordsOfADelimiterSet) {
  struct Case {
    const char* text;
    const char* set;
    int expected;
  } cases[] = {{"a b", " ", 2},           {"a  ", " ", 1},   {"   ", " ", 0},   {"", " ", 0},
               {"  one  two ", " ", 2},   {"a,b c", " ,", 3}, {"abc", "", 1},   {"abc", nullptr, 1},
               {"a\tb", " \t", 2}};
  for (const Case& c : cases) EXPECT_EQ(var(c.text).words(c.set), c.expected) << c.text;
}

// Words are numbered from 1. A count of -1 reaches to the last word and 0 acts as 1. Delimiters
// around the range are dropped, but those inside it stay as they are: words 1 and 2 give "one
// two" with both blanks.
TEST(VarWords, SubWordKeepsARangeOfWords) {
  struct Case {
    const char* text;
    int first, count;
    const char* set;
    const char* expected;
  } cases[] = {
      {"  one  two   three ", 1, 1, " ", "one"},
      {"  one  two   three ", 2, 1, " ", "two"},
      {"  one  two   three ", 3, 1, " ", "three"},
      {"  one  two   three ", 1, 2, " ", "one  two"},
      {"  one  two   three ", 2, -1, " ", "two   three"},
      {"  one  two   three ", 1, 9, " ", "one  two   three"},
      {"  one  two   three ", 2, 0, " ", "two"},
      {"a,b c", 1, 1, " ,", "a"},
      {"a,b c", 2, 2, " ,", "b c"},
      {"a b c", 2, 1, " ", "b"},
      // Outside the words: a first word below 1 counts as 1, one beyond the last leaves nothing.
      {"  one  two   three ", 0, 1, " ", "one"},
      {"  one  two   three ", -3, 2, " ", "one  two"},
      {"  one  two   three ", 4, 1, " ", ""},
      {"   ", 1, 1, " ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' " << c.first << " " << c.count);
    var v(c.text);
    EXPECT_TRUE(holds(v.subWord(c.first, c.count, c.set), c.expected));
  }
}

// Trailing delimiters are skipped before the last word is taken. A string with a single word is
// left entirely alone, blanks included.
TEST(VarWords, LastWord) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"one two  ", "two"}, {"  solo  ", "  solo  "}, {"", ""}, {"a b c", "c"}};
  for (const Case& c : cases) {
    var v(c.text);
    EXPECT_TRUE(holds(v.lastWord(" "), c.expected)) << c.text;
  }
}

// The third argument is stripped from the words, so "*two*" matches "two"; the flag asks for exact
// case. v is const and is checked again at the end, so the stripping must not touch it.
TEST(VarWords, ContainWordComparesStrippedWords) {
  const var v("one *two* three");
  EXPECT_TRUE(v.containWord(var("two"), " ", '*', true));
  EXPECT_FALSE(v.containWord(var("four"), " ", '*', true));
  EXPECT_FALSE(v.containWord(var("TWO"), " ", '*', true));
  EXPECT_TRUE(v.containWord(var("TWO"), " ", '*', false));
  EXPECT_TRUE(v.containWord(var("thr"), " ", '*', true));  // the comparison is an abbreviation match
  EXPECT_FALSE(var("").containWord(var("x"), " ", '*', true));
  EXPECT_TRUE(holds(v, "one *two* three"));
}

// Fields are numbered from 0, unlike the words of subWord. A negative number gives the first
// field, one too large the whole text. Field 1 of "a," is empty, although words(',') counts one
// field there.
TEST(VarWords, WordTakesOneField) {
  struct Case {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {{"a,b,c", 0, "a"}, {"a,b,c", 1, "b"}, {"a,b,c", 2, "c"}, {"a,b,c", 5, "a,b,c"},
               {"a,,c", 1, ""},   {"a,b,c", -1, "a"}, {",x", 0, ""},     {"a,", 1, ""},
               {"", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
    const var v(c.text);
    EXPECT_TRUE(holds(v.word(c.n, ','), c.expected));
    EXPECT_TRUE(holds(v, c.text));
  }
}

TEST(VarSetSearch, ReverseContainsFindsTheLastCharacterOutsideTheSet) {
  EXPECT_EQ(var("abc123").reverseContains("0123456789", 0, true), 2);
  EXPECT_EQ(var("123").reverseContains("0123456789", 0, true), -1);
  EXPECT_EQ(var("a1b2").reverseContains(var("0123456789"), 3, true), 2);
  // A start other than 0 is the number of leading characters examined: with 2 the search begins at
  // index 1, passes the '1' and stops at the 'a'. With 3 it begins at the 'b', and 0 means the
  // whole text.
  EXPECT_EQ(var("a1b2").reverseContains("0123456789", 2, true), 0);
  EXPECT_EQ(var("abc").reverseContains("", 0, true), 2);  // an empty set: the first examined position
  EXPECT_EQ(var("abcABC").reverseContains("abc", 0, false), -1);
  EXPECT_EQ(var("abcABC").reverseContains("abc", 0, true), 5);
  EXPECT_EQ(var("").reverseContains("x", 0, true), -1);
}

// The number is the first index examined. A start beyond the end leaves nothing to contradict the
// claim, so the answer is true, as it is for an empty string.
TEST(VarSetSearch, OnlyContains) {
  EXPECT_TRUE(var("   ").onlyContains(' ', 0, true));
  EXPECT_TRUE(var("").onlyContains(' ', 0, true));
  EXPECT_FALSE(var(" a ").onlyContains(' ', 0, true));
  EXPECT_TRUE(var("a   ").onlyContains(' ', 1, true));
  EXPECT_TRUE(var("xXx").onlyContains('x', 0, false));
  EXPECT_FALSE(var("xXx").onlyContains('x', 0, true));
  EXPECT_TRUE(var("ab").onlyContains('q', 9, true));  // an empty range
}

// An empty pattern matches even an empty string. A pattern that would run past the end does not
// match, and a negative start counts as 0.
TEST(VarSetSearch, BeginsWith) {
  EXPECT_TRUE(var("abcdef").beginsWith(var("abc"), 0, true));
  EXPECT_FALSE(var("ab").beginsWith(var("abc"), 0, true));
  EXPECT_TRUE(var("ab").beginsWith(var(""), 0, true));
  EXPECT_TRUE(var("").beginsWith(var(""), 0, true));
  EXPECT_FALSE(var("ABC").beginsWith(var("ab"), 0, true));
  EXPECT_TRUE(var("ABC").beginsWith(var("ab"), 0, false));
  // A start other than 0: the string holds the pattern at that position.
  EXPECT_TRUE(var("abcdef").beginsWith(var("cd"), 2, true));
  EXPECT_FALSE(var("abcdef").beginsWith(var("cd"), 1, true));
  EXPECT_FALSE(var("abcdef").beginsWith(var("fg"), 5, true));
  EXPECT_TRUE(var("abcdef").beginsWith(var("ab"), -4, true));
  EXPECT_FALSE(var("abcdef").beginsWith(var("a"), 99, true));
}

// The pattern is tried only where a word starts, so "reen" fails inside "green", and "greens"
// fails because it is longer than the word. An empty string has no words, so even an empty pattern
// fails, unlike in beginsWith.
TEST(VarSetSearch, WordBeginsWith) {
  EXPECT_TRUE(var("red green").wordBeginsWith(var("gr"), " ", true));
  EXPECT_TRUE(var("red green").wordBeginsWith(var("red"), " ", true));
  EXPECT_FALSE(var("red green").wordBeginsWith(var("bl"), " ", true));
  EXPECT_FALSE(var("red green").wordBeginsWith(var("reen"), " ", true));
  EXPECT_FALSE(var("red green").wordBeginsWith(var("greens"), " ", true));
  EXPECT_TRUE(var("red green").wordBeginsWith(var("GR"), " ", false));
  EXPECT_FALSE(var("").wordBeginsWith(var(""), " ", true));
  EXPECT_TRUE(var("x,Revision").wordBeginsWith(var("R"), ", ", true));
}

// The result is the index of the word, or -1. Delimiters around the word sought are stripped
// first, so " cat " also gives 2. With the flag false, "cat" matches "CAT" but not "cat": only the
// word is converted, to upper case. In "concat cat" the first hit lies inside "concat", and that
// ends the search.
TEST(VarSetSearch, ContainsWordStandsBetweenDelimiters) {
  struct Case {
    const char* text;
    const char* word;
    bool exactCase;
    int expected;
  } cases[] = {
      {"a cat dog", "cat", true, 2},   {"cat dog", "cat", true, 0},     {"dog cat", "cat", true, 4},
      {"concat cat", "cat", true, -1},  // only the first occurrence counts
      {"cats", "cat", true, -1},       {"a cat dog", " cat ", true, 2}, {"a CAT dog", "cat", false, 2},
      {"a cat dog", "cat", false, -1},  // the text is searched as it stands
      {"", "cat", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.word << "' in '" << c.text << "'");
    EXPECT_EQ(var(c.text).containsWord(var(c.word), ' ', c.exactCase), c.expected);
  }
}
