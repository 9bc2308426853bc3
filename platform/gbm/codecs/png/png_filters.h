// PNG's row filters (filter method 0), both ways. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbm {

// Filters one row of `n` bytes whose pels are `pelBytes` bytes long (1 for depths below 8 bits),
// given the unfiltered row above it (zeros for the first row), into `out`: the filter type byte
// and n filtered bytes. `adaptive` tries every filter and keeps the one whose bytes, read as
// signed, have the smallest sum of magnitudes (libpng's choice; the earlier filter on a tie);
// otherwise the row is stored unfiltered. `scratch` holds 4 n bytes.
void filterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int pelBytes,
                  bool adaptive, std::uint8_t* out, std::uint8_t* scratch);

// Undoes the filters of `count` consecutive rows in place, each the filter type byte and n
// filtered bytes: on return the n bytes after each type byte hold the row. `above` is the
// unfiltered row above the first (zeros for the image's first row). False for an unknown filter
// type.
bool unfilterPngRows(std::uint8_t* rows, std::size_t count, std::size_t n, int pelBytes,
                     const std::uint8_t* above);

}  // namespace gbm
