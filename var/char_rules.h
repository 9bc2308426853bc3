// Character rules shared by the operations of var.
#pragma once

namespace var_chars {

// Letters a to z folded to upper case, as an unsigned byte; every other byte unchanged.
inline unsigned char folded(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Equal as bytes (exactCase) or after folding a to z on both sides.
inline bool same(char a, char b, bool exactCase) {
  return exactCase ? a == b : folded(a) == folded(b);
}

}  // namespace var_chars
