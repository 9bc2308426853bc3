// For tests of the PNG reader only: chooses between its two ways of reading the rows.
#pragma once

namespace gbm::testing {

// True (the default): files whose rows need no transformation are inflated whole and unfiltered
// by the reader itself. False: every file is read row by row through libpng.
void setPngWholeReads(bool allowed);

// The most bytes of compressed and stored rows that are inflated at once; larger image data is
// inflated in bands. Restore the default with kPngWholeInflateBytes.
inline constexpr unsigned long long kPngWholeInflateBytes = 64ull << 20;
void setPngWholeInflateBytes(unsigned long long bytes);

}  // namespace gbm::testing
