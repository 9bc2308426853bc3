#include "platform/gbm/codecs/jpeg/jpeg_entropy.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/os/workers.h"

namespace gbm {
namespace {

constexpr int kFastBits = 10;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr int kBlockSize = 64;
constexpr int kMaxComponents = 4;
constexpr int kMaxBlocksInMcu = 10;
// Block boundaries a speculative stretch records for the joining; the true decoding nearly always
// meets one of the first few.
constexpr std::size_t kRecordedBoundaries = 64;
// Fresh starts a speculative stretch makes after meeting a code that no table holds.
constexpr int kSpeculativeRestarts = 16;
// Scan bytes of a piece of work at the least; the caller's choice of threads keeps pieces far
// larger for any scan worth splitting.
constexpr std::uint64_t kMinPieceBytes = 512;
constexpr std::uint8_t kMarkerPrefix = 0xFF;
// Bytes past those loaded in which the scan's last block must be followed by a marker: more than
// libjpeg's reader fetches ahead of the bits it needs.
constexpr std::uint64_t kEndLookahead = 16;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;

// Runs task(piece) for every piece below `pieces` on `workers` threads, each taking the next
// piece when it is done with one, so that a worker the scheduler holds back holds back little;
// false when a piece answered false or ran out of memory (no more pieces are started then).
template <class Task>
bool everyPieceSucceeds(int workers, std::size_t pieces, const Task& task) {
  std::atomic<bool> ok{true};
  std::atomic<std::size_t> next{0};
  os::runParts(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), pieces)),
               [&](int) {
                 try {
                   for (std::size_t piece = next++; piece < pieces && ok; piece = next++) {
                     if (!task(piece)) ok = false;
                   }
                 } catch (const std::bad_alloc&) {
                   ok = false;
                 }
               });
  return ok;
}

// The pieces a job is cut into for `workers` threads: several for each, but none of less than
// `least` of the `total` units.
std::size_t piecesFor(int workers, std::uint64_t total, std::uint64_t least) {
  constexpr std::uint64_t kPiecesPerWorker = 4;
  return static_cast<std::size_t>(std::max<std::uint64_t>(
      1, std::min(kPiecesPerWorker * static_cast<std::uint64_t>(workers), total / least)));
}

// The zig-zag order of the coefficients in the data, as indices of the natural order.
constexpr std::uint8_t kNaturalOrder[kBlockSize] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The signed value of `size` bits as the data stores it.
constexpr int extend(unsigned bits, int size) {
  if (size == 0) return 0;
  const int value = static_cast<int>(bits);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// What the next kFastBits bits say: the symbol of a code that short, and where the value bits
// that follow it (the symbol's low four bits count them) fit in too, the value.
struct FastEntry {
  std::int16_t value;
  std::uint8_t symbol;
  std::uint8_t length;  // of the code; 0 for a longer one
  std::uint8_t total;   // of the code and its value; 0 where they do not fit
};

// A table ready for decoding: codes up to kFastBits long by one look-up of that many bits, longer
// ones by comparing with the largest code of each length, as canonical Huffman codes allow.
struct HuffmanTable {
  FastEntry fast[1 << kFastBits];
  std::int32_t maxCode[18];            // the largest code of each length, -1 for none
  std::int32_t valueOffset[17];        // symbol index minus code, for each length
  std::uint8_t symbols[256];
};

void fillFastEntries(HuffmanTable& table, int code, int length, std::uint8_t symbol) {
  const int size = symbol & 15;
  const int free = kFastBits - length;
  const auto codeLength = static_cast<std::uint8_t>(length);
  if (size > free) {
    for (int fill = 0; fill < (1 << free); ++fill) table.fast[(code << free) | fill] = {0, symbol, codeLength, 0};
    return;
  }
  const int rest = free - size;
  for (int v = 0; v < (1 << size); ++v) {
    const FastEntry entry{static_cast<std::int16_t>(extend(static_cast<unsigned>(v), size)), symbol,
                          codeLength, static_cast<std::uint8_t>(length + size)};
    for (int fill = 0; fill < (1 << rest); ++fill) {
      table.fast[(code << free) | (v << rest) | fill] = entry;
    }
  }
}

// False for a table that defines more codes than its lengths can hold.
bool buildTable(const HuffmanDefinition& definition, bool dc, HuffmanTable& table) {
  std::memset(table.fast, 0, sizeof table.fast);
  std::memcpy(table.symbols, definition.symbols, sizeof table.symbols);
  int code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = definition.counts[length];
    // As in libjpeg, no code may be all ones.
    if (index + count > 256 || (count > 0 && code + count >= (1 << length))) return false;
    table.valueOffset[length] = index - code;
    for (int i = 0; i < count; ++i, ++code, ++index) {
      if (dc && definition.symbols[index] > 15) return false;
      if (length <= kFastBits) fillFastEntries(table, code, length, definition.symbols[index]);
    }
    table.maxCode[length] = count > 0 ? code - 1 : -1;
    code <<= 1;
  }
  table.maxCode[17] = 0x7FFFFFFF;  // ends the search of a code too long for any table
  return true;
}

// The scan's bytes through a buffer of their own, read with pread so that each thread has its own
// position in the file.
class FileBytes {
 public:
  explicit FileBytes(const ScanBytes& bytes) : bytes_(bytes), buffer_(kReadBlock) {}

  // The byte at the file offset `at`, or -1 at the end of the file or of what can be read.
  int at(std::uint64_t offset) {
    if (offset - start_ >= length_ && !load(offset)) return -1;
    return buffer_[static_cast<std::size_t>(offset - start_)];
  }

  // The offset of the first 0xFF in [from, to), or `to`.
  std::uint64_t nextPrefix(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
      if (from - start_ >= length_ && !load(from)) return to;
      const std::uint8_t* begin = buffer_.data() + (from - start_);
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(length_ - (from - start_), to - from));
      const void* hit = std::memchr(begin, 0xFF, n);
      if (hit != nullptr) return from + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - begin);
      from += n;
    }
    return to;
  }

  // The `n` bytes from `offset` in one piece, or null where the buffer cannot give them so.
  const std::uint8_t* span(std::uint64_t offset, std::size_t n) {
    const bool held = offset >= start_ && offset - start_ <= length_ && length_ - (offset - start_) >= n;
    if (!held && (!load(offset) || length_ < n)) return nullptr;
    return buffer_.data() + (offset - start_);
  }

  bool failed() const { return failed_; }

 private:
  bool load(std::uint64_t offset) {
    if (offset >= bytes_.end) return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, bytes_.end - offset));
    ssize_t n;
    do {
      n = pread(bytes_.fd, buffer_.data(), want, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      failed_ = failed_ || n < 0;
      return false;
    }
    start_ = offset;
    length_ = static_cast<std::size_t>(n);
    return true;
  }

  const ScanBytes& bytes_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
  bool failed_ = false;
};

// The bits of a BitReader not yet consumed, from the top of `accumulator`: a copy that the
// decoding loops keep in registers, handing it back to the reader to refill.
struct Bits {
  std::uint64_t accumulator;
  int count;

  unsigned peek16() const { return static_cast<unsigned>(accumulator >> 48); }
  void skip(int n) {
    accumulator <<= n;
    count -= n;
  }
  unsigned take(int n) {
    if (n == 0) return 0;
    const auto value = static_cast<unsigned>(accumulator >> (64 - n));
    skip(n);
    return value;
  }
};

// The scan's bits, read with pread so that each thread has its own position. A marker ends the
// data: past it the reader supplies zero bits, and consuming any of them counts as an overrun,
// which means the scan's data ended before its blocks did.
class BitReader {
 public:
  explicit BitReader(const ScanBytes& bytes) : bytes_(bytes) {}

  // Positions the reader `bit` bits into the byte at `offset`.
  bool seek(std::uint64_t offset, int bit) {
    next_ = offset;
    accumulator_ = 0;
    bits_ = 0;
    phantom_ = 0;
    loaded_ = 0;
    atMarker_ = false;
    fill();
    skip(bit);
    return !bytes_.failed();
  }

  // The place of the next bit: the offset of its byte in the file times 8 plus the bit in it.
  std::uint64_t position() const {
    const int bytesHeld = (bits_ + 7) / 8;
    const std::uint64_t byteOffset = loadedAt_[(loaded_ - bytesHeld) & 7];
    return byteOffset * 8 + static_cast<std::uint64_t>(bytesHeld * 8 - bits_);
  }

  bool overrun() const { return bits_ < phantom_ || bytes_.failed(); }

  // True when a marker follows the bytes loaded within `n` bytes, or none of them is the file's
  // end; false when the file ends first. A decoder that reads ahead may meet that end after the
  // last block, as libjpeg does (which then reports the file as cut short): a scan must be
  // followed by a marker close enough to be read in its stead.
  bool markerBeforeFileEnd(std::uint64_t n) {
    for (std::uint64_t at = next_; at < next_ + n; ++at) {
      int byte = bytes_.at(at);
      if (byte < 0) return false;
      if (byte != kMarkerPrefix) continue;
      do {
        byte = bytes_.at(++at);
      } while (byte == kMarkerPrefix);
      if (byte < 0) return false;
      if (byte != 0) return true;
    }
    return true;
  }

  Bits bits() const { return {accumulator_, bits_}; }
  void setBits(Bits b) {
    accumulator_ = b.accumulator;
    bits_ = b.count;
  }
  // At least 57 bits, zeros past a marker.
  [[gnu::noinline]] Bits refill(Bits b) {
    setBits(b);
    fill();
    return bits();
  }
  void skip(int n) {
    Bits b = bits();
    b.skip(n);
    setBits(b);
  }

 private:
  // The next data byte with its file offset; a stuffed zero after 0xFF is dropped, any other byte
  // after 0xFF is a marker, where the data ends.
  void loadByte() {
    int byte = atMarker_ ? -1 : bytes_.at(next_);
    const std::uint64_t at = next_;
    if (byte == kMarkerPrefix) {
      if (bytes_.at(next_ + 1) == 0) {
        next_ += 2;
      } else {
        byte = -1;
      }
    } else if (byte >= 0) {
      ++next_;
    }
    if (byte < 0) {
      atMarker_ = true;
      phantom_ += 8;
      byte = 0;
    }
    accumulator_ |= static_cast<std::uint64_t>(byte) << (56 - bits_);
    bits_ += 8;
    loadedAt_[loaded_++ & 7] = at;
  }

  void fill() {
    if (!atMarker_ && loadWord()) return;
    while (bits_ <= 56) loadByte();
  }

  // As many whole bytes as the accumulator takes at once, where the next eight hold no 0xFF.
  bool loadWord() {
    const std::uint8_t* p = bytes_.span(next_, 8);
    if (p == nullptr) return false;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    word = __builtin_bswap64(word);
    // A byte of all ones makes its bit 7 survive the test: ~word has a zero byte there.
    const std::uint64_t inverted = ~word;
    if (((inverted - 0x0101010101010101) & ~inverted & 0x8080808080808080) != 0) return false;
    const int n = (64 - bits_) / 8;
    if (n < 8) word &= ~std::uint64_t{0} << (64 - 8 * n);
    accumulator_ |= word >> bits_;
    bits_ += 8 * n;
    for (int i = 0; i < n; ++i) loadedAt_[loaded_++ & 7] = next_ + static_cast<std::uint64_t>(i);
    next_ += static_cast<std::uint64_t>(n);
    return true;
  }

  FileBytes bytes_;
  std::uint64_t next_ = 0;  // the file offset of the next byte to load
  std::uint64_t accumulator_ = 0;  // the bits not yet consumed, from the top
  int bits_ = 0;
  int phantom_ = 0;  // zero bits at the end of the accumulator that stand for no data
  std::uint64_t loadedAt_[8] = {};  // file offsets of the last bytes loaded
  unsigned loaded_ = 0;
  bool atMarker_ = false;
};

// The symbol of the next code and the value after it (the symbol's low four bits give its size),
// or -1 for a code that the table does not hold. 32 bits hold a code of at most 16 and a value of
// at most 15.
[[gnu::always_inline]] inline int decodeSymbol(BitReader& reader, Bits& b,
                                               const HuffmanTable& table, int& value) {
  if (b.count < 32) [[unlikely]] b = reader.refill(b);
  const unsigned bits = b.peek16();
  const FastEntry& entry = table.fast[bits >> (16 - kFastBits)];
  if (entry.total != 0) {
    b.skip(entry.total);
    value = entry.value;
    return entry.symbol;
  }
  int length = entry.length;
  int symbol = entry.symbol;
  if (length == 0) {
    length = kFastBits + 1;
    while (static_cast<std::int32_t>(bits >> (16 - std::min(length, 16))) > table.maxCode[length]) {
      ++length;
    }
    if (length > 16) return -1;
    const auto code = static_cast<std::int32_t>(bits >> (16 - length));
    symbol = table.symbols[(code + table.valueOffset[length]) & 0xFF];
  }
  b.skip(length);
  const int size = symbol & 15;
  value = extend(b.take(size), size);
  return symbol;
}

bool decodeCodes(BitReader& reader, Bits& b, const HuffmanTable& dc, const HuffmanTable& ac,
                 bool storeAc, int& dcDifference, std::int16_t* coefficients);

// One block: the DC difference, and the AC coefficients into `coefficients` (natural order,
// zeroed by the caller) when `storeAc`, else only skipped. False for a code that no table holds or
// a run past the end of the block.
bool decodeBlock(BitReader& reader, const HuffmanTable& dc, const HuffmanTable& ac, bool storeAc,
                 int& dcDifference, std::int16_t* coefficients) {
  Bits b = reader.bits();
  const bool ok = decodeCodes(reader, b, dc, ac, storeAc, dcDifference, coefficients);
  reader.setBits(b);
  return ok;
}

bool decodeCodes(BitReader& reader, Bits& b, const HuffmanTable& dc, const HuffmanTable& ac,
                 bool storeAc, int& dcDifference, std::int16_t* coefficients) {
  if (decodeSymbol(reader, b, dc, dcDifference) < 0) return false;
  for (int k = 1; k < kBlockSize;) {
    int value = 0;
    const int symbol = decodeSymbol(reader, b, ac, value);
    if (symbol < 0) return false;
    const int run = symbol >> 4;
    const int size = symbol & 15;
    if (size == 0) {
      if (run != 15) break;  // the end of the block
      k += 16;
      continue;
    }
    k += run;
    if (k >= kBlockSize) return false;
    if (storeAc) coefficients[kNaturalOrder[k]] = static_cast<std::int16_t>(value);
    ++k;
  }
  return true;
}

// The scan's tables and the order of the blocks in an MCU.
struct ScanPlan {
  const ScanLayout& layout;
  std::vector<HuffmanTable> tables;
  int blocksInMcu = 0;
  std::uint8_t componentOf[kMaxBlocksInMcu] = {};
  std::uint8_t columnIn[kMaxBlocksInMcu] = {};  // the block's place inside its MCU
  std::uint8_t rowIn[kMaxBlocksInMcu] = {};
  std::uint64_t totalBlocks = 0;

  explicit ScanPlan(const ScanLayout& l) : layout(l) {}

  const HuffmanTable& dcTable(int block) const {
    return tables[static_cast<std::size_t>(layout.components[componentOf[block]].dcTable)];
  }
  const HuffmanTable& acTable(int block) const {
    return tables[static_cast<std::size_t>(layout.components[componentOf[block]].acTable)];
  }
};

bool makePlan(ScanPlan& plan) {
  const ScanLayout& layout = plan.layout;
  if (layout.components.empty() || layout.components.size() > kMaxComponents) return false;
  if (layout.mcusAcross == 0 || layout.mcusDown == 0) return false;
  plan.tables.resize(layout.tables.size());
  for (const ScanComponent& c : layout.components) {
    for (int t : {c.dcTable, c.acTable}) {
      if (t < 0 || static_cast<std::size_t>(t) >= layout.tables.size()) return false;
    }
  }
  std::vector<bool> dcUse(layout.tables.size()), acUse(layout.tables.size());
  for (const ScanComponent& c : layout.components) {
    dcUse[static_cast<std::size_t>(c.dcTable)] = true;
    acUse[static_cast<std::size_t>(c.acTable)] = true;
  }
  for (std::size_t t = 0; t < layout.tables.size(); ++t) {
    if (dcUse[t] && acUse[t]) return false;  // one table for both kinds: not a baseline file
    if (!buildTable(layout.tables[t], dcUse[t], plan.tables[t])) return false;
  }
  for (std::size_t c = 0; c < layout.components.size(); ++c) {
    const ScanComponent& comp = layout.components[c];
    for (int y = 0; y < comp.mcuHeight; ++y) {
      for (int x = 0; x < comp.mcuWidth; ++x) {
        if (plan.blocksInMcu == kMaxBlocksInMcu) return false;
        plan.componentOf[plan.blocksInMcu] = static_cast<std::uint8_t>(c);
        plan.columnIn[plan.blocksInMcu] = static_cast<std::uint8_t>(x);
        plan.rowIn[plan.blocksInMcu] = static_cast<std::uint8_t>(y);
        ++plan.blocksInMcu;
      }
    }
  }
  plan.totalBlocks = std::uint64_t{layout.mcusAcross} * layout.mcusDown *
                     static_cast<std::uint64_t>(plan.blocksInMcu);
  return true;
}

// A block boundary of the true decoding: where its bits start and the DC predictions there.
struct TrueState {
  std::uint64_t position = 0;
  std::uint64_t block = 0;  // blocks decoded before it, counted from the scan's start
  std::uint32_t prediction[kMaxComponents] = {};
};

// Decodes the blocks [state.block, endBlock) from state.position with its predictions, handing
// them to the sink; false for unexpected data or data that ends too early.
bool decodeBlocks(const ScanPlan& plan, BitReader& reader, TrueState state, std::uint64_t endBlock,
                  BlockSink& sink) {
  const ScanLayout& layout = plan.layout;
  alignas(16) std::int16_t coefficients[kBlockSize];
  std::uint64_t mcu = state.block / static_cast<std::uint64_t>(plan.blocksInMcu);
  int inMcu = static_cast<int>(state.block % static_cast<std::uint64_t>(plan.blocksInMcu));
  for (std::uint64_t b = state.block; b < endBlock; ++b) {
    const int c = plan.componentOf[inMcu];
    const ScanComponent& comp = layout.components[static_cast<std::size_t>(c)];
    if (comp.needsAc) std::memset(coefficients, 0, sizeof coefficients);
    int difference = 0;
    if (!decodeBlock(reader, plan.dcTable(inMcu), plan.acTable(inMcu), comp.needsAc, difference,
                     coefficients)) {
      return false;
    }
    state.prediction[c] += static_cast<std::uint32_t>(difference);
    coefficients[0] = static_cast<std::int16_t>(state.prediction[c]);
    const auto mcuColumn = static_cast<std::uint32_t>(mcu % layout.mcusAcross);
    const auto mcuRow = static_cast<std::uint32_t>(mcu / layout.mcusAcross);
    sink.block(c, mcuColumn * static_cast<std::uint32_t>(comp.mcuWidth) + plan.columnIn[inMcu],
               mcuRow * static_cast<std::uint32_t>(comp.mcuHeight) + plan.rowIn[inMcu],
               coefficients);
    if (++inMcu == plan.blocksInMcu) {
      inMcu = 0;
      ++mcu;
    }
  }
  return !reader.overrun() &&
         (endBlock < plan.totalBlocks || reader.markerBeforeFileEnd(kEndLookahead));
}

bool seekTo(BitReader& reader, std::uint64_t position) {
  return reader.seek(position / 8, static_cast<int>(position % 8));
}

// ---- Scans with restart markers ---------------------------------------------------------------

// The restart markers in [from, to) and the first other marker there. A marker whose 0xFF lies in
// the range is reported wholly, whatever its later bytes.
struct MarkerList {
  std::vector<std::uint64_t> restarts;  // the offset after the marker << 3 | its number
  std::uint64_t otherMarker = UINT64_MAX;
};

void findMarkers(const ScanBytes& bytes, std::uint64_t from, std::uint64_t to, MarkerList& found) {
  FileBytes file(bytes);
  for (std::uint64_t prefix = file.nextPrefix(from, to); prefix < to;
       prefix = file.nextPrefix(prefix + 1, to)) {
    std::uint64_t code = prefix + 1;
    int byte = file.at(code);
    while (byte == kMarkerPrefix) byte = file.at(++code);  // fill bytes before a marker
    if (byte >= kFirstRestart && byte <= kLastRestart) {
      found.restarts.push_back((code + 1) << 3 | static_cast<std::uint64_t>(byte - kFirstRestart));
    } else if (byte != 0) {
      found.otherMarker = prefix;
      return;
    }
    prefix = code;
  }
}

// The start of every restart interval that the scan's blocks need, in order; false when the
// markers are not those of an undamaged scan.
bool intervalStarts(const ScanPlan& plan, const ScanBytes& bytes, int parts,
                    std::vector<std::uint64_t>& starts) {
  const std::uint64_t mcus = plan.totalBlocks / static_cast<std::uint64_t>(plan.blocksInMcu);
  const std::uint64_t intervals =
      (mcus + plan.layout.restartInterval - 1) / plan.layout.restartInterval;
  const std::uint64_t span = bytes.end - bytes.start;
  const std::size_t pieces = piecesFor(parts, span, kMinPieceBytes);
  std::vector<MarkerList> lists(pieces);
  const bool found = everyPieceSucceeds(parts, pieces, [&](std::size_t piece) {
    findMarkers(bytes, bytes.start + span * piece / pieces,
                bytes.start + span * (piece + 1) / pieces, lists[piece]);
    return true;
  });
  if (!found) return false;
  starts.assign(1, bytes.start);
  std::uint64_t scanEnd = UINT64_MAX;
  for (const MarkerList& list : lists) scanEnd = std::min(scanEnd, list.otherMarker);
  for (const MarkerList& list : lists) {
    for (std::uint64_t r : list.restarts) {
      const std::uint64_t after = r >> 3;
      if (after > scanEnd || starts.size() == intervals) break;
      if (after <= starts.back()) continue;  // found by both parts around a boundary
      if ((r & 7) != (starts.size() - 1) % 8) return false;
      starts.push_back(after);
    }
  }
  return starts.size() == intervals;
}

bool decodeWithRestarts(const ScanPlan& plan, const ScanBytes& bytes, int parts, BlockSink& sink) {
  std::vector<std::uint64_t> starts;
  if (!intervalStarts(plan, bytes, parts, starts)) return false;
  const std::uint64_t blocksPerInterval =
      std::uint64_t{plan.layout.restartInterval} * static_cast<std::uint64_t>(plan.blocksInMcu);
  const std::uint64_t count = starts.size();
  const std::size_t pieces = piecesFor(parts, count, 1);
  return everyPieceSucceeds(parts, pieces, [&](std::size_t piece) {
    BitReader reader(bytes);
    for (std::uint64_t i = count * piece / pieces; i < count * (piece + 1) / pieces; ++i) {
      TrueState state;
      state.position = starts[i] * 8;
      state.block = i * blocksPerInterval;
      const std::uint64_t end = std::min(plan.totalBlocks, state.block + blocksPerInterval);
      if (!seekTo(reader, state.position) || !decodeBlocks(plan, reader, state, end, sink)) {
        return false;
      }
    }
    return true;
  });
}

// ---- Scans without restart markers --------------------------------------------------------------

// A block boundary that a speculative decoding passed, counted from its own start.
struct Boundary {
  std::uint64_t position = 0;
  std::uint32_t blocks = 0;  // decoded since the stretch's start
  int inMcu = 0;             // the place in the MCU the decoding took it to be
  std::uint32_t dcSum[kMaxComponents] = {};
};

struct Stretch {
  std::vector<Boundary> boundaries;  // the first ones, in order
  bool ended = false;                // `end` holds the first boundary at or past the stretch's end
  Boundary end;
};

// Decodes from the first byte of [from, to) on as though a block started there, until the first
// block boundary at or past `to`, recording the first boundaries on the way. A code that no table
// holds starts afresh at the next byte; data that ends leaves the stretch without an end.
void decodeSpeculatively(const ScanPlan& plan, const ScanBytes& bytes, std::uint64_t from,
                         std::uint64_t to, Stretch& stretch) {
  BitReader reader(bytes);
  std::int16_t unused[kBlockSize];
  std::uint64_t start = from;
  for (int attempt = 0; attempt < kSpeculativeRestarts && start < to; ++attempt) {
    if (!reader.seek(start, 0)) return;
    stretch.boundaries.clear();
    Boundary at;
    for (;;) {
      at.position = reader.position();
      if (at.position >= to * 8) {
        stretch.end = at;
        stretch.ended = true;
        return;
      }
      if (stretch.boundaries.size() < kRecordedBoundaries) {
        stretch.boundaries.push_back(at);
      } else if (to == bytes.end) {
        return;  // the last stretch's end is never needed
      }
      int difference = 0;
      if (!decodeBlock(reader, plan.dcTable(at.inMcu), plan.acTable(at.inMcu), false, difference,
                       unused)) {
        break;
      }
      if (reader.overrun()) return;
      at.dcSum[plan.componentOf[at.inMcu]] += static_cast<std::uint32_t>(difference);
      ++at.blocks;
      if (++at.inMcu == plan.blocksInMcu) at.inMcu = 0;
    }
    start = reader.position() / 8 + 1;
  }
}

// The true decoding from `state`, block by block, until it meets a recorded boundary of
// `stretch` (true, with `matched` its index), passes them all (false), or reaches `endBlock`
// (false). Sets `ok` to false for unexpected data.
bool decodeUntilMet(const ScanPlan& plan, BitReader& reader, TrueState& state,
                    std::uint64_t endBlock, const Stretch& stretch, std::size_t& matched,
                    bool& ok) {
  std::int16_t unused[kBlockSize];
  std::size_t next = 0;
  const std::vector<Boundary>& recorded = stretch.boundaries;
  while (state.block < endBlock && next < recorded.size()) {
    const int inMcu = static_cast<int>(state.block % static_cast<std::uint64_t>(plan.blocksInMcu));
    while (next < recorded.size() && recorded[next].position < state.position) ++next;
    if (next < recorded.size() && recorded[next].position == state.position &&
        recorded[next].inMcu == inMcu) {
      matched = next;
      return true;
    }
    int difference = 0;
    if (!decodeBlock(reader, plan.dcTable(inMcu), plan.acTable(inMcu), false, difference,
                     unused) ||
        reader.overrun()) {
      ok = false;
      return false;
    }
    state.prediction[plan.componentOf[inMcu]] += static_cast<std::uint32_t>(difference);
    ++state.block;
    state.position = reader.position();
  }
  return false;
}

// The true state at the end of a stretch whose boundary `met` the true decoding reached in `at`.
TrueState stateAtEnd(const TrueState& at, const Boundary& met, const Boundary& end) {
  TrueState state = at;
  state.position = end.position;
  state.block += end.blocks - met.blocks;
  for (int c = 0; c < kMaxComponents; ++c) state.prediction[c] += end.dcSum[c] - met.dcSum[c];
  return state;
}

// The true states where the second pass starts its parts, from the stretches of the first; the
// first is the scan's start, where the first stretch is met at once.
bool joinStretches(const ScanPlan& plan, const ScanBytes& bytes,
                   const std::vector<Stretch>& stretches, std::vector<TrueState>& starts) {
  BitReader reader(bytes);
  TrueState state;
  state.position = bytes.start * 8;
  starts.assign(1, state);
  if (!seekTo(reader, state.position)) return false;
  bool ok = true;
  for (std::size_t j = 0; j < stretches.size() && state.block < plan.totalBlocks; ++j) {
    std::size_t met = 0;
    if (!decodeUntilMet(plan, reader, state, plan.totalBlocks, stretches[j], met, ok)) {
      if (!ok) return false;
      continue;  // not met: the true decoding goes on into the next stretch
    }
    if (state.block > starts.back().block) starts.push_back(state);
    if (stretches[j].ended) {
      state = stateAtEnd(state, stretches[j].boundaries[met], stretches[j].end);
      if (!seekTo(reader, state.position)) return false;
    }
  }
  return true;
}

bool decodeSpeculative(const ScanPlan& plan, const ScanBytes& bytes, int parts, BlockSink& sink) {
  const std::uint64_t span = bytes.end - bytes.start;
  const std::size_t pieces = piecesFor(parts, span, kMinPieceBytes);
  std::vector<Stretch> stretches(pieces);
  const bool decoded = everyPieceSucceeds(parts, pieces, [&](std::size_t piece) {
    decodeSpeculatively(plan, bytes, bytes.start + span * piece / pieces,
                        bytes.start + span * (piece + 1) / pieces, stretches[piece]);
    return true;
  });
  std::vector<TrueState> starts;
  if (!decoded || !joinStretches(plan, bytes, stretches, starts)) return false;
  return everyPieceSucceeds(parts, starts.size(), [&](std::size_t i) {
    const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1].block : plan.totalBlocks;
    BitReader reader(bytes);
    // Each part must end where the next was found to start.
    return seekTo(reader, starts[i].position) &&
           decodeBlocks(plan, reader, starts[i], end, sink) &&
           (i + 1 == starts.size() || reader.position() == starts[i + 1].position);
  });
}

}  // namespace

bool decodeScan(const ScanLayout& layout, const ScanBytes& bytes, int parts, BlockSink& sink) {
  ScanPlan plan(layout);
  if (!makePlan(plan) || bytes.end <= bytes.start) return false;
  parts = std::max(1, parts);
  if (layout.restartInterval > 0) return decodeWithRestarts(plan, bytes, parts, sink);
  return decodeSpeculative(plan, bytes, parts, sink);
}

}  // namespace gbm
