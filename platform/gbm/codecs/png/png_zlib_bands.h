// One zlib stream compressed on several threads. The data is cut into bands of rows, each band
// deflated on its own by libdeflate; its last block is then made non-final and followed by an
// empty stored block (what zlib's sync flush writes), so that the bands join byte by byte into one
// deflate stream. The Adler-32 of the whole is combined from the bands'. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gbm {

// Makes the rows of the data to compress, for one thread: asked for rows in increasing order,
// each one after the row before it unless it is the first the maker is asked for.
class RowMaker {
 public:
  virtual ~RowMaker() = default;
  // Writes row `y` (rowBytes bytes) into `out`.
  virtual void make(std::int64_t y, std::uint8_t* out) = 0;
};

struct RowSource {
  std::int64_t rows;
  std::size_t rowBytes;
  // A new maker for each thread; may be called from any thread.
  std::function<std::unique_ptr<RowMaker>()> newMaker;
};

// Compresses the rows into one zlib stream at libdeflate's `level` (0 stored to 9 smallest, like
// zlib's levels), on as many threads as the data is worth (os/workers.h). `pieces`
// receives the stream in order, one piece per thread: the first opens with the zlib header, the
// last ends with the Adler-32. False without memory.
bool deflateRows(const RowSource& source, int level, std::vector<std::vector<std::uint8_t>>& pieces);

}  // namespace gbm
