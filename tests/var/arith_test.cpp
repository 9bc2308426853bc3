// String arithmetic.
#include <climits>
#include <limits>

#include "tests/var/var_test_support.h"

// Runs the string class's arithmetic on operand pairs and checks the text left behind, first
// through cal and calRight, then through the operators. Two operands that start with numbers are
// calculated, and whatever text follows the numbers is kept. If either one does not start with a
// number, the operation works on text: Add joins, Subtract removes the first occurrence, Divide
// cuts before the first occurrence and Multiply changes nothing. The compound tests reuse one
// variable, so their lines depend on running in order. Comparisons with numbers come last.
TEST(VarArithmetic, CalOnNumbersAndText) {
  // Each row is one call of cal. "10px" plus "5px" gives "15pxpx": the numbers add up to 15, then
  // both suffixes follow. "abcabc" minus "b" gives "acabc" because the second "b" stays. Division
  // by zero returns the left number, so "7" over "0" is "7".
  struct Case {
    const char* left;
    const char* right;
    Calc op;
    const char* expected;
  } cases[] = {
      {"10", "5", Add, "15"},
      {"10px", "5", Add, "15px"},
      {"10", "5px", Add, "15px"},
      {"10px", "5px", Add, "15pxpx"},
      {"7", "2", Divide, "3.5"},
      {"6", "-2", Divide, "-3"},
      {"7", "0", Divide, "7"},
      {"8", "0", Divide, "8"},
      {"1e3", "1", Add, "1001"},
      {"0.1", "0.2", Add, "0.3"},
      {"3", "4", Multiply, "12"},
      {"10", "4", Subtract, "6"},
      {"1.5", "2.25", Multiply, "3.375"},
      {"10PX", "5", Add, "15PX"},
      {"abc", "5", Add, "abc5"},
      {"5", "abc", Add, "5abc"},
      {"abcabc", "b", Subtract, "acabc"},
      {"a/b/c", "/", Divide, "a"},
      {"abc", "x", Divide, "abc"},
      {"abc", "2", Multiply, "abc"},
      {"-0", "1", Add, "-01"},  // '-0' is not numeric
      {"2", "3", Calc(9), "5"},  // any other value adds numbers...
      {"ab", "3", Calc(9), "ab"},  // ...and leaves text alone
      {"1e308", "1e308", Add, "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.left << "' " << c.op << " '" << c.right << "'");
    var v(c.left);
    EXPECT_TRUE(holds(v.cal(var(c.right), c.op), c.expected));
  }
  // The operand is the string being changed, so its value has to be used before the result
  // overwrites it: 4 * 4 gives "16", and "ab" joined to itself gives "abab".
  var self("4");
  EXPECT_TRUE(holds(self.cal(self, Multiply), "16"));
  var selfText("ab");
  EXPECT_TRUE(holds(selfText.cal(selfText, Add), "abab"));
}

TEST(VarArithmetic, OperatorsWithEveryOperandType) {
  // The binary operators leave their operands alone. After three + 4 the string still holds "3",
  // and the later lines depend on that.
  const var three("3");
  EXPECT_TRUE(holds(three + 4, "7"));
  EXPECT_TRUE(holds(three, "3"));
  EXPECT_TRUE(holds(4 + three, "7"));
  EXPECT_TRUE(holds("ab" + var("cd"), "abcd"));
  EXPECT_TRUE(holds(var("2") * 3.5, "7"));
  // A quotient that does not end is written with ten significant digits, while a whole result such
  // as 2 * 3.5 is written without a decimal point.
  EXPECT_TRUE(holds(var("1") / 3, "0.3333333333"));
  var x5("x5");
  EXPECT_TRUE(holds(x5 += 'y', "x5y"));

  EXPECT_TRUE(holds(three - 1L, "2"));
  EXPECT_TRUE(holds(three * 2L, "6"));
  EXPECT_TRUE(holds(three / 2.0, "1.5"));
  EXPECT_TRUE(holds(three - 0.5, "2.5"));
  EXPECT_TRUE(holds(three + "2", "5"));
  EXPECT_TRUE(holds(three - "1", "2"));
  EXPECT_TRUE(holds(three / "3", "1"));
  // A char operand counts as a one-character text, so '1' is the number 1 here and the sum is 4,
  // while '-' in the next lines is not numeric and selects removal or cutting.
  EXPECT_TRUE(holds(three + '1', "4"));
  EXPECT_TRUE(holds(var("a-b") - '-', "ab"));
  EXPECT_TRUE(holds(var("a-b") / '-', "a"));
  EXPECT_TRUE(holds(three + var("4"), "7"));
  EXPECT_TRUE(holds(three - var("4"), "-1"));
  EXPECT_TRUE(holds(var("k=v") / var("="), "k"));

  // With the plain value on the left, the order of the operands must be kept: 10 - three is 7,
  // where swapped operands would give -7.
  EXPECT_TRUE(holds(10 - three, "7"));
  EXPECT_TRUE(holds(6 * three, "18"));
  EXPECT_TRUE(holds(9 / three, "3"));
  EXPECT_TRUE(holds(10L - three, "7"));
  EXPECT_TRUE(holds(2L * three, "6"));
  EXPECT_TRUE(holds(2.5 + three, "5.5"));
  EXPECT_TRUE(holds(1.5 / three, "0.5"));
  EXPECT_TRUE(holds('5' + three, "8"));
  EXPECT_TRUE(holds('a' + var("bc"), "abc"));
  EXPECT_TRUE(holds('8' / var("2"), "4"));
  EXPECT_TRUE(holds("x-y" - var("-"), "xy"));
  EXPECT_TRUE(holds("x-y" / var("-"), "x"));
}

TEST(VarArithmetic, CompoundAssignments) {
  // Every line starts from the result of the one before: 10, 15, 12, 24, 6, 3, 1.5, 2.5, 2, 0.5.
  // Inserting, removing or moving a line changes all the expectations after it.
  var v("10");
  EXPECT_TRUE(holds(v += 5, "15"));
  EXPECT_TRUE(holds(v -= 3L, "12"));
  EXPECT_TRUE(holds(v *= 2, "24"));
  EXPECT_TRUE(holds(v /= 4.0, "6"));
  EXPECT_TRUE(holds(v *= 0.5, "3"));
  EXPECT_TRUE(holds(v /= 2L, "1.5"));
  EXPECT_TRUE(holds(v += "1", "2.5"));
  EXPECT_TRUE(holds(v -= var("0.5"), "2"));
  EXPECT_TRUE(holds(v /= "4", "0.5"));
  // Dividing by the int zero keeps the value, just as the text "0" does in cal.
  EXPECT_TRUE(holds(v /= 0, "0.5"));
  EXPECT_TRUE(holds(v *= 4L, "2"));
  EXPECT_TRUE(holds(v -= 1.0, "1"));
  EXPECT_TRUE(holds(v += 1.0, "2"));
  EXPECT_TRUE(holds(v -= 2, "0"));
  EXPECT_TRUE(holds(v += 7L, "7"));
  // 'x' is not a number, so this is the text division: "7" contains no "x" to cut at and stays
  // whole.
  EXPECT_TRUE(holds(v /= 'x', "7"));
  // Both sides are numeric, so the result is the number 0. Removing the text "7" would have left
  // an empty string.
  EXPECT_TRUE(holds(v -= '7', "0"));
}

TEST(VarArithmetic, NumberOperandsCarrySpareCapacity) {
  // A number operand's scratch string is longer than its text, so removeText looks for a pattern of
  // its whole capacity: subtracting the int 5 from text finds nothing, subtracting "5" does.
  var v("abc5");
  EXPECT_TRUE(holds(v -= 5, "abc5"));
  EXPECT_TRUE(holds(v -= "5", "abc"));
  // Appending prints the number's text.
  EXPECT_TRUE(holds(var("x") + 12, "x12"));
  EXPECT_TRUE(holds(var("x") + 0.25, "x0.25"));
}

TEST(VarArithmetic, LongOperandsKeepAllTheirDigits) {
  // "x" is not numeric, so the number is appended as text. LONG_MIN needs 19 digits and a sign,
  // more digits than a double holds exactly, so a detour through double would change the last
  // ones. The expected texts assume a 64-bit long.
  EXPECT_TRUE(holds(var("x") + LONG_MIN, "x-9223372036854775808"));
  // An empty string is not a number either: this joins two texts and does not add zero, so the
  // digits stay exact.
  EXPECT_TRUE(holds(LONG_MIN + var(""), "-9223372036854775808"));
  EXPECT_TRUE(holds(LONG_MAX + var("px"), "9223372036854775807px"));
  var v("y");
  EXPECT_TRUE(holds(v += LONG_MAX, "y9223372036854775807"));
  EXPECT_TRUE(holds(INT_MIN + var("q"), "-2147483648q"));
}

TEST(VarArithmetic, IncrementAndDecrement) {
  // The prefix forms work like adding or subtracting 1 on the whole string, so "a9" becomes "a91"
  // and "abc1" loses its "1". The postfix forms count with the trailing digits: "file9" becomes
  // "file10". A minus sign before them is not part of the number, so "a-1" goes up to "a-2". With
  // no non-digit after the first character they fall back to the text operation: "12" becomes
  // "121", and "v0" has no "1" to remove.
  struct Case {
    const char* text;
    bool postfix;
    bool increment;
    const char* expected;
  } cases[] = {
      {"9", false, true, "10"},        {"", false, true, "1"},          {"abc", false, true, "abc1"},
      {"a9", false, true, "a91"},      {"10", false, false, "9"},       {"abc1", false, false, "abc"},
      {"file9", true, true, "file10"}, {"12", true, true, "121"},       {"x9", true, true, "x91"},
      {"ab9", true, true, "ab10"},     {"item-5", true, false, "item-4"}, {"page 12", true, false, "page 11"},
      {"abc", true, true, "abc1"},     {"a1.5", true, true, "a1.6"},    {"", true, true, "1"},
      {"v0", true, false, "v0"},      {"ver10", true, false, "ver9"},  {"a-1", true, true, "a-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (c.postfix ? " postfix" : " prefix"));
    var v(c.text);
    var& result = c.postfix ? (c.increment ? v++ : v--) : (c.increment ? ++v : --v);
    EXPECT_EQ(&result, &v);  // the postfix forms too return the changed string itself
    EXPECT_TRUE(holds(v, c.expected));
  }
}

TEST(VarArithmetic, CalRightOnTheTrailingDigits) {
  // calRight applies the operation to the digits at the end and puts the text before them back in
  // front: "an10" divided by 4 is "an" followed by 2.5.
  var v("an7");
  EXPECT_TRUE(holds(v.calRight(var("0"), Divide), "an7"));  // division by zero keeps the number
  var w("an10");
  EXPECT_TRUE(holds(w.calRight(var("4"), Divide), "an2.5"));
  var x("an10");
  EXPECT_TRUE(holds(x.calRight(var("3"), Multiply), "an30"));
  // The right operand is not a number, so the whole string is joined with it and its trailing
  // digits are not calculated.
  var text("an10");
  EXPECT_TRUE(holds(text.calRight(var("a"), Add), "an10a"));
  var onlyFirst("n10");  // the only non-digit is the first character: the text operation
  EXPECT_TRUE(holds(onlyFirst.calRight(var("4"), Divide), "n10"));
}

TEST(VarArithmetic, RelationalOperatorsWithNumbers) {
  EXPECT_TRUE(var("10") > 9);
  EXPECT_FALSE(var("10") < 9);
  // Numbers compare by their integer part. 1.5 and 1.7 both count as 1, so they are equal, neither
  // is less, and both <= and >= hold.
  EXPECT_FALSE(var("1.5") < 1.7);
  EXPECT_TRUE(var("1.5") == 1.7);
  EXPECT_TRUE(var("1.5") <= 1.7);
  EXPECT_TRUE(var("1.5") >= 1.7);
  EXPECT_FALSE(var("5") != 5);
  EXPECT_TRUE(var("5") ^= 5);
  // Text against a number is compared as text: "abc" and "5" differ in the first character.
  EXPECT_FALSE(var("abc") == 5);
  EXPECT_TRUE(var("abc") != 5);
  // The value does not fit in 32 bits, so the comparison must not narrow it to int.
  EXPECT_TRUE(var("12345678901") == 12345678901L);
  EXPECT_TRUE(var("-3") < 2L);
  EXPECT_TRUE(var("7") > 6L);
  EXPECT_TRUE(var("7") >= 7L);
  EXPECT_TRUE(var("7") <= 7L);
  EXPECT_TRUE(var("7") != 8L);
  EXPECT_TRUE(var("7") ^= 7L);
  EXPECT_TRUE(var("2.5") > 1.0);
  EXPECT_TRUE(var("2.5") != 3.5);
  EXPECT_TRUE(var("2") ^= 2.0);
  // ^= is the equality that ignores letter case, which lets "INF" match the lower-case text that
  // infinity is written as.
  EXPECT_TRUE(var("INF") ^= std::numeric_limits<double>::infinity());
  EXPECT_TRUE(var("3") >= 2);
  EXPECT_TRUE(var("3") <= 4);
  EXPECT_TRUE(var("3") == 3);
}
