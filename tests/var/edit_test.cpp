// Removal, translation, the text range test and the stream operators.
#include <sstream>

#include "tests/var/var_test_support.h"

// Exercises edits made in place, the range test between two texts, and the stream operators. Table
// rows go through expectEdits, each with a name, an edit, a starting text and the expected text.
// Removing or translating leaves a fixed string's capacity alone, while an auto-resizable one is
// fitted to what remains. Reading from a stream is different: the capacity set beforehand limits
// how much of a word is taken, and it is kept.
TEST(VarRemove, TextAndCharacters) {
  // removeText takes out the first occurrence alone, so "banana" without "an" is "bana", while
  // removeChar and removeByChar remove every match. In the rows that pass the string itself, the
  // argument is the text being changed, so it has to be used before it shrinks.
  expectEdits({
      {"removeText an", [](var& v) -> var& { return v.removeText(var("an")); }, "banana", "bana"},
      {"removeText absent", [](var& v) -> var& { return v.removeText(var("x")); }, "banana", "banana"},
      {"removeText itself", [](var& v) -> var& { return v.removeText(v); }, "banana", ""},
      {"removeChar a", [](var& v) -> var& { return v.removeChar('a'); }, "aab", "b"},
      {"removeChar a banana", [](var& v) -> var& { return v.removeChar('a'); }, "banana", "bnn"},
      {"removeChar exact case", [](var& v) -> var& { return v.removeChar('a'); }, "AaBa", "AB"},
      {"removeChar all", [](var& v) -> var& { return v.removeChar('x'); }, "xxx", ""},
      {"removeByChar an", [](var& v) -> var& { return v.removeByChar(var("an")); }, "banana", "b"},
      {"removeByChar itself", [](var& v) -> var& { return v.removeByChar(v); }, "banana", ""},
      {"free removeText", [](var& v) -> var& { return removeText(v, var("na")); }, "banana", "bana"},
      {"free removeChar", [](var& v) -> var& { return removeChar(v, 'n'); }, "banana", "baaa"},
  });
}

TEST(VarRemove, FixedStringsKeepTheirBlock) {
  var f("banana", 8, true);
  // The three calls build on each other: "banana" becomes "bnn", and removing the text "n" then
  // takes one of the two. The capacity stays 8 throughout.
  EXPECT_TRUE(holds(f.removeChar('a'), "bnn", 8));
  EXPECT_TRUE(holds(f.removeChar('\0'), "bnn", 8));  // zero bytes are not characters of the text
  EXPECT_TRUE(holds(f.removeText(var("n")), "bn", 8));

  var spare("ab", 5, false);
  EXPECT_TRUE(holds(spare.removeChar('\0'), "ab"));  // spare zero bytes go: exact fit
}

TEST(VarTranslate, Characters) {
  // The pairs are applied one after another to the whole text, so earlier results are translated
  // again: "aabbc" turns into "bbbbc" and then "ccccc", and swapping two letters this way fails. A
  // character with no partner becomes NUL: "an" to "o" makes "bonono", then ends it at the first
  // "n", leaving "bo". Surplus target characters are ignored.
  expectEdits({
      {"a to o", [](var& v) -> var& { return v.translateChar('a', 'o'); }, "banana", "bonono"},
      {"same", [](var& v) -> var& { return v.translateChar('a', 'a'); }, "banana", "banana"},
      {"absent", [](var& v) -> var& { return v.translateChar('x', 'y'); }, "banana", "banana"},
      // NUL as the target ends the text at the first replaced position.
      {"n to NUL", [](var& v) -> var& { return v.translateChar('n', '\0'); }, "banana", "ba"},
      {"NUL to x", [](var& v) -> var& { return v.translateChar('\0', 'x'); }, "ab", "ab"},
      {"pairs chain", [](var& v) -> var& { return v.translateByChar(var("ab"), var("bc")); }, "aabbc",
       "ccccc"},
      {"swap is not", [](var& v) -> var& { return v.translateByChar(var("ab"), var("ba")); }, "ab", "aa"},
      {"from longer", [](var& v) -> var& { return v.translateByChar(var("an"), var("o")); }, "banana",
       "bo"},
      {"to longer", [](var& v) -> var& { return v.translateByChar(var("a"), var("xyz")); }, "banana",
       "bxnxnx"},
      {"by itself", [](var& v) -> var& { return v.translateByChar(v, var("xyz")); }, "abc", "xyz"},
  });
  var fixed("banana", 8, true);
  // The text ends early, but the block and its capacity of 8 stay.
  EXPECT_TRUE(holds(fixed.translateChar('n', '\0'), "ba", 8));
}

TEST(VarRange, IsBetweenTwoTexts) {
  // Both bounds are excluded, and numeric texts compare by value.
  EXPECT_TRUE(var("15").isBetween("10", "20"));
  EXPECT_FALSE(var("25").isBetween("10", "20"));
  EXPECT_FALSE(var("10").isBetween("10", "20"));
  EXPECT_FALSE(var("b").isBetween("a", "c"));  // a first-character difference always gives 1
  // The texts differ at position 2, where the comparison does give a direction: above "abc" and
  // below "abe".
  EXPECT_TRUE(var("abd").isBetween("abc", "abe"));
}

TEST(VarStreams, WriteTheTextAndReadOneWord) {
  std::ostringstream out;
  var spare("ab", 5, false);
  // Output stops at the end of the text, so the spare zero bytes of "ab" are not written.
  out << var("hello") << '|' << spare << '|' << var();
  EXPECT_EQ(out.str(), "hello|ab|");

  std::istringstream in("  hello world");
  // The string needs its capacity before reading, because the stream fills the room there is.
  // Leading blanks are skipped, and after "hello" the capacity is still 10, not fitted to the
  // word.
  var word(10, false);
  in >> word;
  EXPECT_TRUE(holds(word, "hello", 10));
  in >> word;
  EXPECT_TRUE(holds(word, "world", 10));
  EXPECT_FALSE(in >> word);
  EXPECT_TRUE(holds(word, "world", 10));  // a failed read leaves the string as it was
}

TEST(VarStreams, AWordLongerThanTheCapacityLeavesItsRestInTheStream) {
  std::istringstream in("abcdef gh");
  // Three characters fit, so "abcdef" arrives in two reads. The third read skips the blank and
  // takes "gh".
  var small(3, false);
  in >> small;
  EXPECT_TRUE(holds(small, "abc", 3));
  in >> small;
  EXPECT_TRUE(holds(small, "def", 3));
  in >> small;
  EXPECT_TRUE(holds(small, "gh", 3));

  std::istringstream one("x");
  // The block is full of older text. Without clearing it, the single "x" would be followed by
  // "bcdefgh".
  var full("abcdefgh", 8, true);
  one >> full;
  EXPECT_TRUE(holds(full, "x", 8));  // the old text is cleared

  std::istringstream none("word");
  var empty;
  // With capacity 0 the read has to report failure, otherwise a loop reading words would go on
  // without consuming anything.
  EXPECT_FALSE(none >> empty);  // no room for a single character
  EXPECT_TRUE(holds(empty, "", 0));
}
