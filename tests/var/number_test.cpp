// Number text and classification.
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "tests/var/var_test_support.h"

// Numbers get at most ten significant digits without trailing zeros. Rounding comes before the
// choice of form: values that round to 1E+010 or more, or lie below 0.0001 in magnitude, use an
// exponent of at least three digits. Negative zero loses its sign, but a negative nan keeps it.
TEST(VarNumberText, TenDigitForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {1.35, "1.35"},
      {100.0, "100"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {2.0 / 3, "0.6666666667"},
      {65.536, "65.536"},
      {0.12345678905, "0.1234567891"},
      {9.9999999995e9, "1E+010"},  // the carry moves it into scientific notation
      {1.2345678901e10, "1.23456789E+010"},
      {1e20, "1E+020"},
      {0.0001, "0.0001"},
      {0.00001, "1E-005"},
      {1.5e-7, "1.5E-007"},
      {1e-300, "1E-300"},
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e10, "1E+010"},
      {1234567890.0, "1234567890"},
      {9999999999.0, "9999999999"},
      {10000000005.0, "1.000000001E+010"},  // an exact tie rounds up
      {-0.00012345, "-0.00012345"},
      {DBL_MAX, "1.797693135E+308"},
      {-DBL_MIN, "-2.225073859E-308"},
      {4.9406564584124654e-324, "4.940656458E-324"},
      {inf, "inf"},
      {-inf, "-inf"},
      {nan, "nan"},
      {-nan, "-nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Starting from eight characters makes both calls replace old text, shrinking the block for
    // "1.35" and growing it for the 16 characters of DBL_MAX.
    var v("previous");
    EXPECT_TRUE(holds(v.cpy(c.value), c.expected));
    EXPECT_TRUE(holds(v = c.value, c.expected));
  }
}

TEST(VarNumberText, DecimalIntegers) {
  // One string takes all the values in turn, so each must fully replace a text of another length.
  var v;
  EXPECT_TRUE(holds(v.cpy(0), "0"));
  EXPECT_TRUE(holds(v.cpy(-7), "-7"));
  EXPECT_TRUE(holds(v.cpy(INT_MIN), "-2147483648"));
  EXPECT_TRUE(holds(v = INT_MAX, "2147483647"));
  // A long is written with all its digits.
  EXPECT_TRUE(holds(v.cpy(LONG_MIN), "-9223372036854775808"));
  // The expected digits presuppose a 64-bit long.
  EXPECT_TRUE(holds(v = LONG_MAX, "9223372036854775807"));
}

TEST(VarNumberText, CatAppendsAndFixedStringsCut) {
  var v("x=");
  EXPECT_TRUE(holds(v.cat(5), "x=5"));
  EXPECT_TRUE(holds(v.cat(-12L), "x=5-12"));
  EXPECT_TRUE(holds(v.cat(0.5), "x=5-120.5"));

  var f(nullptr, 4, true);
  // A fixed string keeps the leading digits that fit. The shorter "1.5" must then zero the byte
  // left over from "1234", and cat finds room for just one of the two nines.
  EXPECT_TRUE(holds(f.cpy(123456L), "1234", 4));
  EXPECT_TRUE(holds(f.cpy(1.5), "1.5", 4));
  EXPECT_TRUE(holds(f.cat(99), "1.59", 4));
}

TEST(VarNumberText, FreeCatChangesTheStringAndReturnsACopy) {
  var v("x=");
  var copy = cat(v, 5);
  EXPECT_TRUE(holds(v, "x=5"));
  EXPECT_TRUE(holds(copy, "x=5"));
  // v goes on accumulating from call to call, while copy is merely overwritten with its latest
  // state.
  copy = cat(v, 7L);
  EXPECT_TRUE(holds(copy, "x=57"));
  copy = cat(v, 0.25);
  EXPECT_TRUE(holds(v, "x=570.25"));
  EXPECT_TRUE(holds(copy, "x=570.25"));
}

// The rows fit one rule: the integer at the start is not 0, or the very first character is '0'. So
// "0abc" passes, but " 0" and "-0" do not.
TEST(VarClassification, IsInteger) {
  for (const char* t : {"12", "12abc", " 7", "-5", "0", "007", "0abc", "1.5", "+3", "99999999999", "\t8"}) {
    EXPECT_TRUE(var(t).isInteger()) << t;
    EXPECT_TRUE(var::isInteger(t)) << t;
  }
  for (const char* t : {"abc", "", " 0", "-0", "+0", ".5", "- 5", "x1"}) {
    EXPECT_FALSE(var(t).isInteger()) << t;
    // The static form is called through an empty object here; the answer must come from the
    // argument.
    EXPECT_FALSE(var().isInteger(t)) << t;
  }
}

// The same rule as for isInteger, applied to a floating-point reading: "1e999" overflows but is
// not zero, while "1e-999" underflows to zero and fails. "inf" and "nan" are refused although
// strtod would accept them.
TEST(VarClassification, IsNumeric) {
  for (const char* t : {"0", "0.0", "0abc", ".5", "-0.5", "1e3", "12px", " 3", "5.", "1e999", "0x1A"}) {
    EXPECT_TRUE(var(t).isNumeric()) << t;
    EXPECT_TRUE(var::isNumeric(t)) << t;
  }
  for (const char* t : {"", "abc", " 0", "-0", "+0.0", ".", "e5", "inf", "nan", "-", "1e-999"}) {
    EXPECT_FALSE(var(t).isNumeric()) << t;
    EXPECT_FALSE(var::isNumeric(t)) << t;
  }
}

// The rows fit a comparison of lengths: a string is alpha if it is longer than the text of the
// number it starts with, taken as "0" if there is none. "1.50" has four characters against three
// in "1.5"; "a" is no longer than "0".
TEST(VarClassification, IsAlpha) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {{"12", false}, {"12a", true}, {"1.50", true}, {"abc", true}, {"a", false},
               {"", false},   {"1e3", false}, {"1e4", false}, {" 12", true}, {"-2.5", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(var(c.text).isAlpha(), c.expected) << c.text;
    EXPECT_EQ(var::isAlpha(c.text), c.expected) << c.text;
  }
  // Spare capacity makes a string alpha even when its text is exactly its number.
  EXPECT_TRUE(var("12", 17, false).isAlpha());
}

// Both bounds are excluded, and the reading truncates: "4.9" counts as 4, and "abc" as 0.
TEST(VarClassification, IsBetweenReadsTheInteger) {
  EXPECT_FALSE(var("5").isBetween(1, 5));
  EXPECT_TRUE(var("3").isBetween(1, 5));
  EXPECT_FALSE(var("abc").isBetween(1, 5));
  EXPECT_TRUE(var("abc").isBetween(-1, 1));
  EXPECT_TRUE(var("4.9").isBetween(3, 5));
  // Beyond the range of int the reading saturates.
  EXPECT_FALSE(var("99999999999").isBetween(0, INT_MAX));
  EXPECT_TRUE(var("2147483646").isBetween(0, INT_MAX));
  // The reading saturates at INT_MIN, which equals the excluded lower bound.
  EXPECT_FALSE(var("-99999999999").isBetween(INT_MIN, 0));
}
