// Checks shared by the tests of class var.
#pragma once

#include <gtest/gtest.h>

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
