// Checks shared by the tests of class var.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "var/var.h"

// The class's storage rules: a block of capacity + 1 bytes whose bytes after the text are all zero.
inline testing::AssertionResult isValid(const var& v) {
  const char* block = v;
  const int capacity = v.allocated();
  if (block == nullptr) return testing::AssertionFailure() << "no block";
  if (capacity < 0) return testing::AssertionFailure() << "capacity " << capacity;
  const int length = v.len();
  if (length > capacity) return testing::AssertionFailure() << "length " << length << " > capacity " << capacity;
  for (int i = length; i <= capacity; ++i)
    if (block[i] != 0) return testing::AssertionFailure() << "byte " << i << " behind the text is not zero";
  return testing::AssertionSuccess();
}

// The text and capacity of a valid string.
inline testing::AssertionResult holds(const var& v, const std::string& text, int capacity) {
  if (testing::AssertionResult valid = isValid(v); !valid) return valid;
  if (std::string(static_cast<const char*>(v)) != text || v.allocated() != capacity)
    return testing::AssertionFailure() << "holds '" << static_cast<const char*>(v) << "' with capacity "
                                       << v.allocated() << ", expected '" << text << "' with capacity "
                                       << capacity;
  return testing::AssertionSuccess();
}

// An exact-fit string holding `text`.
inline testing::AssertionResult holds(const var& v, const std::string& text) {
  return holds(v, text, static_cast<int>(text.size()));
}

inline std::string text(const var& v) { return static_cast<const char*>(v); }

// An edit that works on a string in place and returns it.
struct InPlaceEdit {
  const char* name;
  var& (*apply)(var&);
  const char* text;      // the string it is applied to
  const char* expected;  // what that string then holds, exactly fitted
};

// Each edit, applied to a string holding its text, returns that string holding the expected text.
inline void expectEdits(std::initializer_list<InPlaceEdit> edits) {
  for (const InPlaceEdit& e : edits) {
    SCOPED_TRACE(e.name);
    var v(e.text);
    var& result = e.apply(v);
    EXPECT_EQ(&result, &v);
    EXPECT_TRUE(holds(v, e.expected));
  }
}
