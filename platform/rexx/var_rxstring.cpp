// The members of var that exchange text with the interpreter's RXSTRING descriptors.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/rexx/rexxapi.h"
#include "platform/rexx/var_rxstring.h"
#include "var/var.h"

namespace var_rexx {

ResultBlockAllocator allocateResultBlock = rexxapi::allocateResultBlock;

}  // namespace var_rexx

var& var::set(RXSTRING* r) {
  if (r == nullptr) return *this;
  // An auto-resizable string hands over all of its capacity, spare zero bytes included, so the
  // interpreter never sees bytes of its block that were not written.
  const std::size_t length = static_cast<std::size_t>(fixedCapacity ? len() : capacity);
  char* target = r->strptr;
  std::size_t room = target != nullptr ? r->strlength : 0;
  if (length + 1 > room) {
    // The interpreter's block is too small (Regina supplies 256 bytes): take one of its result
    // blocks, which it releases itself. Without memory the result is cut to the block it supplied.
    if (char* block = var_rexx::allocateResultBlock(length + 1)) {
      target = block;
      room = length + 1;
    }
  }
  if (room == 0) {
    r->strlength = 0;
    return *this;
  }
  const std::size_t n = std::min(length, room - 1);
  std::memcpy(target, buffer, n);
  target[n] = 0;
  r->strptr = target;
  r->strlength = n;
  return *this;
}

var& var::set(RXSTRING& r) {
  r.strptr = buffer;
  r.strlength = static_cast<ULONG>(capacity);
  return *this;
}

var& var::flush(RXSTRING& r) {
  r.strptr = nullptr;
  r.strlength = 0;
  return *this;
}

var& var::get(RXSTRING* r) {
  if (r == nullptr || r->strptr == nullptr || r->strlength == 0) return *this;
  const int n = static_cast<int>(std::min<ULONG>(r->strlength, INT_MAX));
  // Bounded by `strlength` on both ends: the descriptor's text need not be terminated.
  return cpySub(r->strptr, 0, n, n);
}
