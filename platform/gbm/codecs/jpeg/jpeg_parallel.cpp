#include "platform/gbm/codecs/jpeg/jpeg_parallel.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/gbm/codecs/jpeg/jpeg_reduced_idct.h"
#include "platform/os/workers.h"

namespace gbm {
namespace {

// Scan bytes a part decodes at the least: below that a thread costs more than it saves.
constexpr std::uint64_t kBytesPerPart = 256 * 1024;
constexpr int kDctSize = 8;

int forcedParts = 0;

bool isReducedScale(const jpeg_decompress_struct& cinfo) {
  const unsigned num = cinfo.scale_num * kDctSize;
  return num == cinfo.scale_denom || num == 2 * cinfo.scale_denom || num == 4 * cinfo.scale_denom;
}

ReducedColour colourOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ReducedColour::Gray;
    case JCS_RGB: return ReducedColour::Rgb;
    case JCS_CMYK: return ReducedColour::Cmyk;
    case JCS_YCCK: return ReducedColour::Ycck;
    default: return ReducedColour::YCbCr;
  }
}

int componentsOf(ReducedColour colour) {
  switch (colour) {
    case ReducedColour::Gray: return 1;
    case ReducedColour::Cmyk:
    case ReducedColour::Ycck: return 4;
    default: return 3;
  }
}

// How libjpeg brings a component to the output size after its scaled transform: by repeating its
// pels, or by interpolating where it doubles them on an axis (its fancy upsampling, which it does
// only above 1/8, and across only for components more than 2 pels wide). False for a ratio that
// libjpeg refuses.
bool upsamplingOf(const jpeg_decompress_struct& cinfo, const jpeg_component_info& comp,
                  ReducedComponent& reduced) {
  const int hIn = comp.h_samp_factor * comp.DCT_scaled_size / cinfo.min_DCT_scaled_size;
  const int vIn = comp.v_samp_factor * comp.DCT_scaled_size / cinfo.min_DCT_scaled_size;
  const int hOut = cinfo.max_h_samp_factor;
  const int vOut = cinfo.max_v_samp_factor;
  if (hIn <= 0 || vIn <= 0 || hOut % hIn != 0 || vOut % vIn != 0) return false;
  reduced.hExpand = hOut / hIn;
  reduced.vExpand = vOut / vIn;
  const bool fancy = cinfo.min_DCT_scaled_size > 1;
  const bool wide = comp.downsampled_width > 2;
  const bool across = reduced.hExpand == 2 && reduced.vExpand == 1 && wide;
  const bool down = reduced.hExpand == 1 && reduced.vExpand == 2;
  const bool both = reduced.hExpand == 2 && reduced.vExpand == 2 && wide;
  reduced.interpolated = fancy && (across || down || both);
  return true;
}

HuffmanDefinition definitionOf(const JHUFF_TBL& table) {
  HuffmanDefinition d{};
  std::copy(std::begin(table.bits), std::end(table.bits), d.counts);
  std::copy(std::begin(table.huffval), std::end(table.huffval), d.symbols);
  return d;
}

std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

// Threads for a scan: one for each kBytesPerPart of it, as many as the processors allow. A scan
// without restart markers is decoded twice to be split, which pays only on processors that are
// idle: with every processor busy (many files under GNU parallel) it would slow the whole down.
int partsFor(std::uint64_t scanBytes, bool restarts) {
  const auto byBytes = static_cast<int>(std::min<std::uint64_t>(scanBytes / kBytesPerPart, 1 << 10));
  return std::max(1, std::min(byBytes, restarts ? os::availableProcessors() : os::idleProcessors()));
}

}  // namespace

bool decodeReducedInParallel(const jpeg_decompress_struct& cinfo, int fd, std::uint64_t scanStart,
                             std::uint8_t* data, std::uint64_t stride,
                             const std::function<void(const std::uint8_t*, std::uint8_t*)>& cmykToBgr) {
  if (!isReducedScale(cinfo) || !isPlainSequentialScan(cinfo)) return false;
  struct stat file;
  if (fstat(fd, &file) != 0 || static_cast<std::uint64_t>(file.st_size) <= scanStart) return false;
  const ScanBytes bytes{fd, scanStart, static_cast<std::uint64_t>(file.st_size)};
  // libjpeg's own decoder is the faster on one core, and on two where the scan has no restart
  // markers: the speculative split decodes the scan twice.
  const bool restarts = cinfo.restart_interval > 0;
  const int parts = forcedParts > 0 ? forcedParts : partsFor(bytes.end - bytes.start, restarts);
  if (forcedParts == 0 && parts < (restarts ? 2 : 3)) return false;

  ReducedImage image;
  image.colour = colourOf(cinfo.jpeg_color_space);
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  image.data = data;
  image.stride = stride;
  image.cmykToBgr = cmykToBgr;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    ReducedComponent reduced;
    const int size = comp.DCT_scaled_size;
    if ((size != 1 && size != 2 && size != 4 && size != 8) || !upsamplingOf(cinfo, comp, reduced)) {
      return false;
    }
    reduced.blockPels = size;
    reduced.width = comp.downsampled_width;
    reduced.height = comp.downsampled_height;
    const JQUANT_TBL& quant = *cinfo.quant_tbl_ptrs[comp.quant_tbl_no];
    for (int i = 0; i < DCTSIZE2; ++i) reduced.quantiser[i] = static_cast<std::int16_t>(quant.quantval[i]);
    image.components.push_back(reduced);
  }
  return decodeReduced(scanLayoutOf(cinfo), bytes, parts, image);
}

bool isPlainSequentialScan(const jpeg_decompress_struct& cinfo) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 ||
      cinfo.CCIR601_sampling || !cinfo.do_fancy_upsampling) {
    return false;
  }
  if (cinfo.Ss != 0 || cinfo.Se != DCTSIZE2 - 1 || cinfo.Ah != 0 || cinfo.Al != 0) return false;
  if (cinfo.comps_in_scan != cinfo.num_components) return false;
  const J_COLOR_SPACE space = cinfo.jpeg_color_space;
  if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && space != JCS_CMYK &&
      space != JCS_YCCK) {
    return false;
  }
  if (cinfo.num_components != componentsOf(colourOf(space))) return false;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info* comp = cinfo.cur_comp_info[c];
    if (comp != &cinfo.comp_info[c]) return false;
    // The header may name tables that cannot exist, which libjpeg refuses only later.
    if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
        comp->ac_tbl_no >= NUM_HUFF_TBLS || comp->quant_tbl_no < 0 ||
        comp->quant_tbl_no >= NUM_QUANT_TBLS) {
      return false;
    }
    if (cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no] == nullptr ||
        cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no] == nullptr ||
        cinfo.quant_tbl_ptrs[comp->quant_tbl_no] == nullptr) {
      return false;
    }
  }
  return true;
}

ScanLayout scanLayoutOf(const jpeg_decompress_struct& cinfo) {
  ScanLayout layout;
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    const JHUFF_TBL* dc = cinfo.dc_huff_tbl_ptrs[t];
    layout.tables.push_back(dc != nullptr ? definitionOf(*dc) : HuffmanDefinition{});
  }
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    const JHUFF_TBL* ac = cinfo.ac_huff_tbl_ptrs[t];
    layout.tables.push_back(ac != nullptr ? definitionOf(*ac) : HuffmanDefinition{});
  }
  const bool interleaved = cinfo.comps_in_scan > 1;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    ScanComponent s;
    s.dcTable = comp.dc_tbl_no;
    s.acTable = NUM_HUFF_TBLS + comp.ac_tbl_no;
    s.mcuWidth = interleaved ? comp.h_samp_factor : 1;
    s.mcuHeight = interleaved ? comp.v_samp_factor : 1;
    s.needsAc = comp.DCT_scaled_size > 1;
    layout.components.push_back(s);
  }
  if (interleaved) {
    layout.mcusAcross = ceilDiv(cinfo.image_width, std::uint64_t{8} * static_cast<unsigned>(cinfo.max_h_samp_factor));
    layout.mcusDown = ceilDiv(cinfo.image_height, std::uint64_t{8} * static_cast<unsigned>(cinfo.max_v_samp_factor));
  } else {
    layout.mcusAcross = cinfo.comp_info[0].width_in_blocks;
    layout.mcusDown = cinfo.comp_info[0].height_in_blocks;
  }
  layout.restartInterval = cinfo.restart_interval;
  return layout;
}

namespace testing {
void setJpegParts(int parts) { forcedParts = parts; }
}  // namespace testing

}  // namespace gbm
