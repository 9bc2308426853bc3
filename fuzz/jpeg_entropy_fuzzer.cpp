// The JPEG reader's parallel entropy decoder against libjpeg's sequential decoding: wherever the
// decoder takes an input's first scan, libjpeg must read that scan without a complaint and find
// the same coefficients, block for block, whatever number of parts the scan is split into.
#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gbm/codecs/jpeg/jpeg_entropy.h"
#include "platform/gbm/codecs/jpeg/jpeg_parallel.h"

namespace {

// Beyond this many blocks an input costs the fuzzer more time than it finds.
constexpr std::uint64_t kMaxBlocks = 1 << 16;

struct Errors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // An error, or a warning other than for bytes skipped before a marker, while libjpeg read the
  // first scan: what comes after it the reader never reads.
  bool complainedInScan = false;
};

bool inFirstScan(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  return d->input_iMCU_row < d->total_iMCU_rows && d->input_scan_number <= 1;
}

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  if (inFirstScan(cinfo)) errors->complainedInScan = true;
  std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA && inFirstScan(cinfo)) {
    reinterpret_cast<Errors*>(cinfo->err)->complainedInScan = true;
  }
}

void onOutput(j_common_ptr) {}

struct Blocks final : gbm::BlockSink {
  std::vector<std::uint32_t> wide, high;
  std::vector<std::vector<std::int16_t>> coefficients;
  void block(int c, std::uint32_t column, std::uint32_t row, const std::int16_t* coef) override {
    const auto i = static_cast<std::size_t>(c);
    if (column < wide[i] && row < high[i]) {
      std::memcpy(&coefficients[i][(std::size_t{row} * wide[i] + column) * 64], coef, 128);
    }
  }
};

bool hasSecondScan(const std::uint8_t* data, std::size_t size, std::size_t scanStart) {
  for (std::size_t i = scanStart; i + 1 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xDA) return true;
  }
  return false;
}

// The comparison itself. libjpeg reports errors by longjmp: the objects with destructors are the
// caller's.
void compare(const std::uint8_t* data, std::size_t size, int fd, jpeg_decompress_struct& cinfo,
             Errors& errors, gbm::ScanLayout& layout, Blocks& ours, bool& decoded) {
  if (setjmp(errors.jump)) {
    if (decoded && errors.complainedInScan) std::abort();  // ours took what libjpeg fails on
    return;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!gbm::isPlainSequentialScan(cinfo)) return;
  const std::size_t scanStart = size - cinfo.src->bytes_in_buffer;
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    blocks += std::uint64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
  }
  if (blocks > kMaxBlocks) return;
  layout = gbm::scanLayoutOf(cinfo);
  for (gbm::ScanComponent& c : layout.components) c.needsAc = true;
  for (int c = 0; c < cinfo.num_components; ++c) {
    ours.wide.push_back(cinfo.comp_info[c].width_in_blocks);
    ours.high.push_back(cinfo.comp_info[c].height_in_blocks);
    ours.coefficients.emplace_back(std::size_t{ours.wide.back()} * ours.high.back() * 64);
  }
  const int parts = 1 + static_cast<int>(size % 7);
  decoded = gbm::decodeScan(layout, gbm::ScanBytes{fd, scanStart, size}, parts, ours);
  if (!decoded) return;
  if (hasSecondScan(data, size, scanStart)) return;  // libjpeg would read its blocks over the first's
  errors.complainedInScan = false;  // the header's own warnings came before
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  if (errors.complainedInScan) std::abort();
  for (int c = 0; c < cinfo.num_components; ++c) {
    for (JDIMENSION row = 0; row < ours.high[static_cast<std::size_t>(c)]; ++row) {
      JBLOCKARRAY line = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], row, 1, FALSE);
      const std::int16_t* mine = &ours.coefficients[static_cast<std::size_t>(c)][std::size_t{row} * ours.wide[static_cast<std::size_t>(c)] * 64];
      if (std::memcmp(line[0], mine, std::size_t{ours.wide[static_cast<std::size_t>(c)]} * 128) != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = onError;
  errors.pub.emit_message = onMessage;
  errors.pub.output_message = onOutput;
  jpeg_create_decompress(&cinfo);
  gbm::ScanLayout layout;
  Blocks ours;
  bool decoded = false;
  compare(data, size, fd, cinfo, errors, layout, ours, decoded);
  jpeg_destroy_decompress(&cinfo);
  close(fd);
  return 0;
}
