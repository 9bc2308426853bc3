// The entropy-coded segment of a baseline, Huffman-coded JPEG scan decoded on several cores.
//
// A scan with restart markers is split at them: each interval starts afresh. A scan without them
// is split into stretches of bytes that are decoded speculatively, each from the first byte of its
// stretch as though a block began there. Huffman codes resynchronise: within a few codewords such a
// decoder usually reaches a block boundary that the true decoding also passes, in the same place of
// the MCU. The stretches are joined in order: the true decoding, continued from where its
// predecessor really ended, is compared with the block boundaries the next stretch recorded, and
// where they meet the next stretch's blocks are the true ones from there on; where they never meet,
// the joining simply decodes on. The DC coefficients, stored as differences, are summed across the
// joins. A second pass then decodes every joined stretch from its confirmed start on its own core
// and hands out the blocks with their place in the image, so that nothing image-sized is kept.
//
// Anything the decoder does not expect (a code no table holds, a run past the block's end, data
// that ends before the last block, a restart marker out of its order) makes the whole decode fail,
// so that the caller can give the scan to a decoder with its own rules for damage. Internal to
// platform/gbm.
#pragma once

#include <cstdint>
#include <vector>

namespace gbm {

// A Huffman table as the file defines it: the number of codes of each length 1 to 16 (counts[0]
// unused) and the symbols in the order of their codes.
struct HuffmanDefinition {
  std::uint8_t counts[17];
  std::uint8_t symbols[256];
};

// One component of the scan.
struct ScanComponent {
  int dcTable = 0;  // indices into ScanLayout::tables
  int acTable = 0;
  int mcuWidth = 1;  // blocks across and down in one MCU (1 x 1 when the scan holds one component)
  int mcuHeight = 1;
  bool needsAc = true;  // false: only the DC coefficient is wanted, the AC ones are skipped
};

struct ScanLayout {
  std::vector<HuffmanDefinition> tables;
  std::vector<ScanComponent> components;  // in the scan's order
  std::uint32_t mcusAcross = 0;
  std::uint32_t mcusDown = 0;
  std::uint32_t restartInterval = 0;  // MCUs, 0 for none
};

// Where the entropy-coded data is: from `start` in the file `fd` up to at most `end`.
struct ScanBytes {
  int fd = -1;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Receives each decoded block: the component's index in the scan, the block's column and row in
// the component's block grid (dummy blocks at the right and bottom edges included), and its 64
// coefficients in natural order (only the DC one meaningful where the component does not need
// AC). Called from several threads at once, never twice for one block.
class BlockSink {
 public:
  virtual void block(int component, std::uint32_t column, std::uint32_t row,
                     const std::int16_t* coefficients) = 0;

 protected:
  ~BlockSink() = default;
};

// Decodes the scan on at most `parts` threads, in a few pieces for each; false when the scan holds
// anything unexpected (the sink may then have received some blocks).
bool decodeScan(const ScanLayout& layout, const ScanBytes& bytes, int parts, BlockSink& sink);

}  // namespace gbm
