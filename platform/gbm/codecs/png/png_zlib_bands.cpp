#include "platform/gbm/codecs/png/png_zlib_bands.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/os/workers.h"

namespace gbm {

namespace {

// Data of less than this much is not worth a thread of its own: deflating it takes a few
// milliseconds, far more than starting a thread.
constexpr double kMinThreadBytes = 256 * 1024;
// A band holds about this much data, so that each thread's memory stays small whatever the
// image's size, while a band's start (which cannot refer back into the band before it) costs
// little of the compression. The bands are the same whatever the number of threads, so the file's
// bytes are too: a thread deflates a run of whole bands.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
// An empty stored block after the header bits: its length and the length's complement.
constexpr std::uint8_t kEmptyStoredBlock[] = {0x00, 0x00, 0xFF, 0xFF};

// The two bytes that open a zlib stream with deflate's 32 KiB window, with the level class that
// zlib itself records for `level`.
void putZlibHeader(int level, std::vector<std::uint8_t>& out) {
  const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + (7 << 4)) << 8 | levelClass << 6;
  header += 31 - header % 31;
  out.push_back(static_cast<std::uint8_t>(header >> 8));
  out.push_back(static_cast<std::uint8_t>(header));
}

// Where the last block of a raw deflate stream starts and where the stream ends, in bits from
// its start: zlib's inflate stops at every block boundary when asked to (Z_BLOCK) and tells how
// many bits of the last byte it took are still unused.
struct BlockBounds {
  std::uint64_t lastBlockBit = 0;
  std::uint64_t endBit = 0;
};

bool findBounds(const std::uint8_t* stream, std::size_t n, BlockBounds& bounds) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::uint8_t sink[64 * 1024];
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = static_cast<uInt>(n);
  bool ended = false;
  while (!ended) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    if (inflate(&z, Z_BLOCK) != Z_OK) break;
    // Just after an end of block, before inflate skips the padding after the last one.
    if ((z.data_type & 128) == 0) continue;
    const std::uint64_t bit = std::uint64_t{z.total_in} * 8 - (z.data_type & 7);
    ended = (z.data_type & 64) != 0;
    (ended ? bounds.endBit : bounds.lastBlockBit) = bit;
  }
  inflateEnd(&z);
  return ended;
}

// Turns the raw deflate stream that `out` ends with (from byte `start`) into one that ends
// without a final block and on a byte boundary, so that another stream may follow it.
bool leaveOpen(std::vector<std::uint8_t>& out, std::size_t start) {
  BlockBounds bounds;
  if (!findBounds(out.data() + start, out.size() - start, bounds)) return false;
  std::uint8_t* stream = out.data() + start;
  stream[bounds.lastBlockBit / 8] &= static_cast<std::uint8_t>(~(1u << bounds.lastBlockBit % 8));
  const unsigned used = bounds.endBit % 8;  // bits of the stream in its last byte, 0 for all 8
  out.resize(start + (bounds.endBit + 7) / 8);
  if (used != 0) out.back() &= static_cast<std::uint8_t>((1u << used) - 1);
  // The empty stored block's three header bits are zeros: in the last byte when they fit there,
  // else in a byte of their own, which the block's alignment fills up.
  if (used == 0 || used > 5) out.push_back(0);
  out.insert(out.end(), std::begin(kEmptyStoredBlock), std::end(kEmptyStoredBlock));
  return true;
}

struct Part {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::vector<std::uint8_t> bytes;  // the part's deflate blocks
  std::uint32_t adler = 1;
  bool ok = false;
};

class Compressor {
 public:
  explicit Compressor(int level) : c_(libdeflate_alloc_compressor(level)) {}
  ~Compressor() { libdeflate_free_compressor(c_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  bool ok() const { return c_ != nullptr; }
  // Deflates `in` as a raw stream onto the end of `out`.
  void deflateOnto(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + libdeflate_deflate_compress_bound(c_, in.size()));
    const std::size_t n =
        libdeflate_deflate_compress(c_, in.data(), in.size(), out.data() + start, out.size() - start);
    out.resize(start + n);  // never 0: the bound holds any stream
  }

 private:
  libdeflate_compressor* c_;
};

std::int64_t rowsPerBand(const RowSource& source) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(kBandBytes / source.rowBytes));
}

void deflatePart(const RowSource& source, int level, bool last, Part& part) {
  Compressor compressor(level);
  if (!compressor.ok()) return;
  const std::unique_ptr<RowMaker> maker = source.newMaker();
  const std::int64_t bandRows = rowsPerBand(source);
  std::vector<std::uint8_t> band;
  for (std::int64_t y = part.first; y < part.end;) {
    const std::int64_t count = std::min(bandRows, part.end - y);
    band.resize(source.rowBytes * count);
    for (std::int64_t i = 0; i < count; ++i) maker->make(y + i, band.data() + source.rowBytes * i);
    y += count;
    part.adler = libdeflate_adler32(part.adler, band.data(), band.size());
    const std::size_t start = part.bytes.size();
    compressor.deflateOnto(band, part.bytes);
    if (!(last && y == part.end) && !leaveOpen(part.bytes, start)) return;
  }
  part.ok = true;
}

}  // namespace

bool deflateRows(const RowSource& source, int level, std::vector<std::vector<std::uint8_t>>& pieces) {
  const double bytes = static_cast<double>(source.rows) * static_cast<double>(source.rowBytes);
  const std::int64_t bandRows = rowsPerBand(source);
  const std::int64_t bands = (source.rows + bandRows - 1) / bandRows;
  const int parts = os::threadsFor(bytes, kMinThreadBytes, bands);
  std::vector<Part> work(parts);
  for (int p = 0; p < parts; ++p) {
    work[p].first = std::min(source.rows, bands * p / parts * bandRows);
    work[p].end = std::min(source.rows, bands * (p + 1) / parts * bandRows);
  }
  putZlibHeader(level, work[0].bytes);
  os::runParts(parts, [&](int p) {
    try {
      deflatePart(source, level, p == parts - 1, work[p]);
    } catch (const std::bad_alloc&) {
      work[p].ok = false;
    }
  });
  pieces.clear();
  pieces.reserve(parts);
  uLong adler = 1;
  for (Part& part : work) {
    if (!part.ok) return false;
    const auto length = static_cast<z_off_t>(source.rowBytes * (part.end - part.first));
    adler = part.first == 0 ? part.adler : adler32_combine(adler, part.adler, length);
    pieces.push_back(std::move(part.bytes));
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    pieces.back().push_back(static_cast<std::uint8_t>(adler >> shift));
  }
  return true;
}

}  // namespace gbm
