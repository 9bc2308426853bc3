// Substring cut, case folding, stripping and the primitive searches.
#include <climits>
#include <random>
#include <string>

#include "tests/var/var_test_support.h"

// Checks cutting, case folding, stripping and searching, which all work by position inside the
// string's block. Auto-resizable strings shrink to the result, while fixed ones move the kept text
// to the front and stay in place. The searches answer in different units: the forward ones give an
// index, reverseBoyerMooreSearch counts the characters behind the match, and contains and isWithin
// give the length of the pattern. All of them use -1 for no match, because 0 can be a valid
// answer.
TEST(VarSubstr, PositionsOnAnAutoResizableString) {
  // Positions given in the wrong order are swapped, so 6 and 3 give "def". A negative "from"
  // behaves differently: the cut starts at its absolute value and takes as many characters as the
  // two absolute values differ, so -5 and 3 start at 5 and take 2, giving "fg". INT_MIN has no
  // positive counterpart in int and must still end as an empty result.
  struct Case {
    int from, to;
    const char* expected;
  } cases[] = {{3, 6, "def"}, {6, 3, "def"},  {2, -1, "cdefghij"}, {-3, 5, "de"},        {-5, 3, "fg"},
               {0, 0, ""},    {10, -1, ""},   {0, 99, "abcdefghij"}, {12, 20, ""},      {INT_MIN, 2, ""},
               {-8, 3, "ij"}, {9, INT_MAX, "j"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.to);
    var v("abcdefghij");
    EXPECT_TRUE(holds(v.substr(c.from, c.to, '*'), c.expected));
  }
}

TEST(VarSubstr, SpareZeroBytesAreTaken) {
  // The cut is limited by the capacity, not by the text: positions 1 to 5 hold "b" and three zero
  // bytes, which makes the new capacity 4.
  var v("ab", 10, false);
  EXPECT_TRUE(holds(v.substr(1, 5, ' '), "b", 4));
}

TEST(VarSubstr, FixedStringsMoveToTheFrontAndPad) {
  // The kept text moves to the front and padding fills up to position "to", or up to the capacity
  // if that comes first. For 3 to 6 that is "def" and three stars. For 1 to 8 on "abc" it is "bc"
  // and six stars. With "from" at 0 nothing moves and no padding is needed.
  struct Case {
    const char* text;
    int from, to;
    const char* expected;
  } cases[] = {
      {"abcdefghij", 3, 6, "def***"},
      {"abcdefghij", 3, 20, "defghij***"},
      {"abcdefghij", 3, -1, "defghij***"},
      {"abcdefghij", 0, 4, "abcd"},
      // The range runs past the text: the padding follows the text, leaving no zero byte inside it.
      {"abc", 1, 8, "bc******"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.from << " " << c.to);
    var v(c.text, 10, true);
    const char* block = v;
    EXPECT_TRUE(holds(v.substr(c.from, c.to, '*'), c.expected, 10));
    // The address must not change: a fixed string is edited inside its own block.
    EXPECT_EQ(static_cast<const char*>(v), block);
  }
  var nul("abcdefghij", 10, true);
  EXPECT_TRUE(holds(nul.substr(3, 6, '\0'), "def", 10));
}

TEST(VarSubstr, SubstrOfAndAt) {
  const var unused("zzz");
  var v("abcdef");
  // substrOf cuts its argument and returns that same object. The string it is called on takes no
  // part.
  EXPECT_EQ(&unused.substrOf(v, 1, 3, ' '), &v);
  EXPECT_TRUE(holds(v, "bc"));
  EXPECT_TRUE(holds(unused, "zzz"));

  const var s("abcdef");
  EXPECT_TRUE(holds(s.at(0), "a"));
  EXPECT_TRUE(holds(s.at(3), "d"));
  // at uses the absolute position modulo the length: -1 reads index 1, and 7 in six characters
  // also reads index 1. The empty string needs its own answer, since there is no length to divide
  // by.
  EXPECT_TRUE(holds(s.at(-1), "b"));
  EXPECT_TRUE(holds(s.at(7), "b"));
  EXPECT_TRUE(holds(var().at(5), ""));
}

TEST(VarFolding, UpperAndLowerFoldOnlyAsciiLetters) {
  // The bytes \xe9 and \xc9 are letters in Latin-1, yet both must pass through unchanged in either
  // direction.
  var v("abc-XYZ 09\xe9\xc9~");
  EXPECT_TRUE(holds(v.upper(), "ABC-XYZ 09\xe9\xc9~"));
  EXPECT_TRUE(holds(v.lower(), "abc-xyz 09\xe9\xc9~"));
}

TEST(VarStrip, EndsByMode) {
  // A mode outside the three names, such as 7, strips both ends. Characters inside the text stay,
  // and a text made up of the stripped character becomes empty in every mode.
  struct Case {
    const char* text;
    Strip mode;
    const char* expected;
  } cases[] = {
      {"  a  ", Leading, "a  "}, {"  a  ", Trailing, "  a"}, {"  a  ", Both, "a"},
      {"   ", Leading, ""},      {"   ", Trailing, ""},      {"   ", Both, ""},
      {"", Both, ""},            {"  a  ", Strip(7), "a"},   {"a b", Both, "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' " << c.mode);
    var v(c.text);
    EXPECT_TRUE(holds(v.strip(' ', c.mode), c.expected));
  }
  var stars("**x*");
  EXPECT_TRUE(holds(stars.strip('*', Both), "x"));
}

TEST(VarStrip, StripTrailingNeverRemovesTheFirstCharacter) {
  // This differs from strip with Trailing, which empties such a text: "xxx" keeps its first "x"
  // here.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"xxx", "x"}, {"axx", "a"}, {"", ""}, {"abc", "abc"}, {"x", "x"}};
  for (const Case& c : cases) {
    var v(c.text);
    EXPECT_TRUE(holds(v.stripTrailing('x'), c.expected)) << c.text;
  }
  var fixed("axx", 5, true);
  EXPECT_TRUE(holds(fixed.stripTrailing('x'), "a", 5));
}

TEST(VarSearch, IntegerRange) {
  // The value to test is the middle argument, and both bounds are excluded.
  EXPECT_TRUE(var::isBetween(1, 2, 3));
  EXPECT_FALSE(var::isBetween(1, 1, 3));
  EXPECT_FALSE(var::isBetween(1, 3, 3));
}

TEST(VarSearch, BoyerMooreExamples) {
  struct Case {
    const char* text;
    const char* pattern;
    // "forward" is the index of the first match, and "backward" is the number of characters after
    // the last one. In "abcxbc" the pattern "ab" starts at 0 and has 4 characters behind it. An
    // empty pattern matches at once from either side.
    int forward, backward;
  } cases[] = {
      {"here is a simple example", "example", 17, 0},
      {"abcabc", "bc", 1, 0},
      {"aaaa", "aa", 0, 0},
      {"abcxbc", "ab", 0, 4},
      {"ab", "abc", -1, -1},
      {"abc", "", 0, 0},
      {"", "", 0, 0},
      {"abc", "x", -1, -1},
      {"abcabcd", "abcd", 3, 0},
      {"xxabcxx", "abc", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.pattern << "' in '" << c.text << "'");
    var t(c.text);
    EXPECT_EQ(t.boyerMooreSearch(var(c.pattern)), c.forward);
    EXPECT_EQ(boyerMooreSearch(t, var(c.pattern)), c.forward);
    EXPECT_EQ(t.reverseBoyerMooreSearch(var(c.pattern)), c.backward);
  }
}

TEST(VarSearch, BoyerMooreAgreesWithAPlainSearch) {
  // The fixed seed repeats the same sequence on each run with a given library. Three letters and
  // short lengths make repeated and overlapping matches common, and the patterns of 0 to 4
  // characters include empty ones and some longer than the text.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(0, 12), letter(0, 2);
  for (int round = 0; round < 3000; ++round) {
    std::string text, pattern;
    for (int n = length(random); n > 0; --n) text += static_cast<char>('a' + letter(random));
    for (int n = length(random) / 3; n > 0; --n) pattern += static_cast<char>('a' + letter(random));
    SCOPED_TRACE(testing::Message() << "'" << pattern << "' in '" << text << "'");
    const std::size_t first = text.find(pattern), last = text.rfind(pattern);
    EXPECT_EQ(var(text.c_str()).boyerMooreSearch(var(pattern.c_str())),
              first == std::string::npos ? -1 : static_cast<int>(first));
    // rfind counts from the front, so its index is converted: text length minus index minus
    // pattern length. For "abcxbc" and "ab" that is 6 - 0 - 2 = 4.
    EXPECT_EQ(var(text.c_str()).reverseBoyerMooreSearch(var(pattern.c_str())),
              last == std::string::npos ? -1 : static_cast<int>(text.size() - last - pattern.size()));
  }
}

TEST(VarSearch, CharacterSearches) {
  // The second argument is the start position. A negative start means the beginning, and one past
  // the end finds nothing. Without exact case the "A" at index 1 is found before the "a" at index
  // 2.
  const var v("xAa");
  EXPECT_EQ(v.bruteForceSearch('a', 0, true), 2);
  EXPECT_EQ(v.bruteForceSearch('a', 0, false), 1);
  EXPECT_EQ(v.bruteForceSearch('x', -5, true), 0);
  EXPECT_EQ(v.bruteForceSearch('x', 1, true), -1);
  EXPECT_EQ(v.bruteForceSearch('a', 9, true), -1);
  var mutableV("xAa");
  EXPECT_EQ(bruteForceSearch(mutableV, 'A', 0, true), 1);

  const var w("abcabc");
  // The search runs from the start position down to 0. A start of -1 or one past the end means the
  // end of the string, terminator included, which is why a zero character is found at index 6.
  EXPECT_EQ(w.reverseBruteForceSearch('c', -1, true), 5);
  EXPECT_EQ(w.reverseBruteForceSearch('c', 1, true), -1);  // only positions 1 and 0
  EXPECT_EQ(w.reverseBruteForceSearch('b', 1, true), 1);
  EXPECT_EQ(w.reverseBruteForceSearch('A', 99, false), 3);
  EXPECT_EQ(w.reverseBruteForceSearch('\0', -1, true), 6);  // the terminator
  EXPECT_EQ(reverseBruteForceSearch(w, 'a', -1, true), 3);
}

TEST(VarSearch, ContainsAnswersThePatternsLength) {
  const var v("abcd");
  // The answer is how many characters matched, not where. An empty pattern answers 0, which is
  // still a hit, so callers must compare with -1. It does need a start inside the text: at 4, the
  // length of "abcd", it fails.
  EXPECT_EQ(v.contains(var("bc"), 0, true), 2);
  EXPECT_EQ(v.contains(var("xy"), 0, true), -1);
  // A match must begin at or after the start position, and "bc" begins at 1.
  EXPECT_EQ(v.contains(var("bc"), 2, true), -1);
  EXPECT_EQ(v.contains(var("bc"), -3, true), 2);
  EXPECT_EQ(v.contains(var("cd"), 2, true), 2);
  EXPECT_EQ(v.contains(var("abcde"), 0, true), -1);
  EXPECT_EQ(v.contains(var(""), 0, true), 0);
  EXPECT_EQ(v.contains(var(""), 4, true), -1);
  EXPECT_EQ(var().contains(var(""), 0, true), -1);
  EXPECT_EQ(v.contains("BC", 0, false), 2);
  EXPECT_EQ(v.contains("BC", 0, true), -1);
  EXPECT_EQ(v.contains('d', 0, true), 1);
  EXPECT_EQ(v.contains('D', 3, false), 1);
  EXPECT_EQ(v.contains('a', 1, true), -1);
  EXPECT_EQ(var("filter ASPECT").contains("aspect", 0, false), 6);
  // A fixed pattern counts its text, not its capacity.
  EXPECT_EQ(v.contains(var("bc", 8, true), 0, true), 2);
}

TEST(VarSearch, IsWithinSwapsTheRoles) {
  // Here the object is the pattern and the argument is the text, so the start position applies to
  // the argument, while the length returned is the object's.
  EXPECT_EQ(var("abc").isWithin(var("xxabcxx"), 0, true), 3);
  EXPECT_EQ(var("abc").isWithin("xxabcxx", 3, true), -1);
  EXPECT_EQ(var("").isWithin("x", 0, true), 0);
  EXPECT_EQ(var("EDIT").isWithin(var("My Editor"), 0, false), 4);
  EXPECT_EQ(var("EDIT").isWithin("My Editor", 0, true), -1);
}
