#include "platform/gbm/zlib_bands.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/os/threads.h"

namespace gbm {

namespace {

// A band of less than this much data is not worth a thread of its own: deflating it takes a few
// milliseconds, far more than starting a thread, while the first 32 KiB of each band (its
// dictionary) is all the compression it loses.
constexpr double kMinBandBytes = 256 * 1024;
// Deflate's window: what a band may refer back to before its first byte.
constexpr std::size_t kWindowBytes = 32 * 1024;
// Rows go to the deflater in pieces of about this size, so that a band's own memory stays small
// whatever its height.
constexpr std::size_t kFeedBytes = 256 * 1024;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

// The two bytes that open a zlib stream with deflate's 32 KiB window, with the level class that
// zlib itself records for `level`.
void putZlibHeader(int level, int strategy, std::vector<std::uint8_t>& out) {
  int levelClass = 3;
  if (strategy >= Z_HUFFMAN_ONLY || level < 2) {
    levelClass = 0;
  } else if (level < 6) {
    levelClass = 1;
  } else if (level == 6) {
    levelClass = 2;
  }
  unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | levelClass << 6;
  header += 31 - header % 31;
  out.push_back(static_cast<std::uint8_t>(header >> 8));
  out.push_back(static_cast<std::uint8_t>(header));
}

class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (open_) deflateEnd(&stream_);
  }

  // A raw deflate stream: the zlib header and trailer are the joined stream's.
  bool open(int level, int strategy) {
    open_ = deflateInit2(&stream_, level, Z_DEFLATED, -kWindowBits, kMemLevel, strategy) == Z_OK;
    return open_;
  }
  bool setDictionary(const std::uint8_t* bytes, std::size_t n) {
    return deflateSetDictionary(&stream_, bytes, static_cast<uInt>(n)) == Z_OK;
  }
  // Deflates `n` bytes onto the end of `out`; with Z_SYNC_FLUSH or Z_FINISH, until the flush is
  // complete.
  bool feed(const std::uint8_t* in, std::size_t n, int flush, std::vector<std::uint8_t>& out) {
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(n);
    for (;;) {
      const std::size_t room = deflateBound(&stream_, stream_.avail_in) + 64;
      const std::size_t used = out.size();
      out.resize(used + room);
      stream_.next_out = out.data() + used;
      stream_.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&stream_, flush);
      out.resize(used + (room - stream_.avail_out));
      if (rc == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH ? rc == Z_STREAM_END
                            : stream_.avail_in == 0 && stream_.avail_out != 0) {
        return true;
      }
    }
  }

 private:
  z_stream stream_{};
  bool open_ = false;
};

struct Band {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::vector<std::uint8_t> bytes;  // the band's deflate blocks
  uLong adler = 1;
  bool ok = false;
};

// Gives the deflater the data that precedes the band: up to a window of the rows before it.
bool primeWithRowsBefore(const RowSource& source, RowMaker& maker, std::int64_t first,
                         Deflater& deflater) {
  if (first == 0) return true;
  const std::int64_t count = std::min<std::int64_t>(
      first, static_cast<std::int64_t>((kWindowBytes + source.rowBytes - 1) / source.rowBytes));
  std::vector<std::uint8_t> rows(source.rowBytes * count);
  for (std::int64_t i = 0; i < count; ++i) {
    maker.make(first - count + i, rows.data() + source.rowBytes * i);
  }
  const std::size_t n = std::min(rows.size(), kWindowBytes);
  return deflater.setDictionary(rows.data() + rows.size() - n, n);
}

void deflateBand(const RowSource& source, int level, int strategy, bool last, Band& band) {
  Deflater deflater;
  if (!deflater.open(level, strategy)) return;
  const std::unique_ptr<RowMaker> maker = source.newMaker();
  if (!primeWithRowsBefore(source, *maker, band.first, deflater)) return;
  const std::int64_t rowsPerFeed =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(kFeedBytes / source.rowBytes));
  std::vector<std::uint8_t> feed(source.rowBytes * std::min(rowsPerFeed, band.end - band.first));
  for (std::int64_t y = band.first; y < band.end;) {
    const std::int64_t count = std::min(rowsPerFeed, band.end - y);
    for (std::int64_t i = 0; i < count; ++i) {
      maker->make(y + i, feed.data() + source.rowBytes * i);
    }
    y += count;
    const std::size_t n = source.rowBytes * count;
    band.adler = adler32_z(band.adler, feed.data(), n);
    const int flush = y < band.end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    if (!deflater.feed(feed.data(), n, flush, band.bytes)) return;
  }
  band.ok = true;
}

}  // namespace

bool deflateRows(const RowSource& source, int level, int strategy,
                 std::vector<std::vector<std::uint8_t>>& pieces) {
  if (level == Z_DEFAULT_COMPRESSION) level = 6;  // zlib's default, named for the header
  const double bytes = static_cast<double>(source.rows) * static_cast<double>(source.rowBytes);
  const int parts = os::threadsFor(bytes, kMinBandBytes, source.rows);
  std::vector<Band> bands(parts);
  for (int p = 0; p < parts; ++p) {
    bands[p].first = source.rows * p / parts;
    bands[p].end = source.rows * (p + 1) / parts;
  }
  putZlibHeader(level, strategy, bands[0].bytes);
  os::runParts(parts, [&](int p) {
    try {
      deflateBand(source, level, strategy, p == parts - 1, bands[p]);
    } catch (const std::bad_alloc&) {
      bands[p].ok = false;
    }
  });
  pieces.clear();
  pieces.reserve(parts);
  uLong adler = 1;
  for (Band& band : bands) {
    if (!band.ok) return false;
    const auto length = static_cast<z_off_t>(source.rowBytes * (band.end - band.first));
    adler = band.first == 0 ? band.adler : adler32_combine(adler, band.adler, length);
    pieces.push_back(std::move(band.bytes));
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    pieces.back().push_back(static_cast<std::uint8_t>(adler >> shift));
  }
  return true;
}

}  // namespace gbm
