// For tests of the PNG reader only: chooses between its two ways of reading the rows.
#pragma once

namespace gbm::testing {

// True (the default): files whose rows need no transformation are inflated whole and unfiltered
// by the reader itself. False: every file is read row by row through libpng.
void setPngWholeReads(bool allowed);

}  // namespace gbm::testing
