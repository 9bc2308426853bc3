// JPEG through libjpeg(-turbo).
//
// Reading: gray files give 8 bpp with a gray ramp palette, colour files (YCbCr, RGB) 24 bpp, and
// CMYK and YCCK files 24 bpp, converted to sRGB through their own ICC profile (Little CMS) where
// they embed one that converts, otherwise through a plain conversion of the inks
// (R = (1 - C)(1 - K) and so on); the inverted values that Adobe's writers store are recognised by
// their Adobe marker. The ICC profile of any other file (APP2) is reported for the targets; the
// first APP1 Exif block gives the orientation, for the core to apply, and is kept for the writer
// with the first APP1 XMP packet. The JFIF density, in dots per inch or per centimetre, gives the
// resolution. A file whose compressed data ends early fails (GBM_ERR_READ) as soon as the decoder
// runs out of it, whether the file itself ends or a scan meets the next marker before its last
// block: the decoder would invent the rest. Damage that the decoder steps over at a restart marker
// (a bad code, an interval whose data ends before the marker) does not fail, nor do the decoder's other warnings (see onMessage). Markers other than JFIF, Adobe, APP1 and APP2 are skipped unread (the saved
// ones take no more memory than their bytes in the file), and a progressive file may
// have at most 500 scans. The decoder's own memory is worked out from the header before decoding
// starts (see decoderBytes) and is refused (GBM_ERR_MEM) above the library's bound; the decoder is
// held to it, and lack of memory inside the decoder is GBM_ERR_MEM as well.
//
// Reduced reading (Gbm_read_reduced): the decoder works at the smallest scale M/8, M from 1 to 8,
// whose output still holds the size asked for; the header keeps reporting the full size. At 1/8 a
// progressive file is read only up to its first DC scan of every component (see startDcOutput),
// so that a cut or damage after it goes unseen there. At 1/8, 1/4 and 1/2 a large baseline file
// is decoded on several cores instead (jpeg_parallel.h), to the same pels; whatever that path does
// not take, or meets anything unexpected in, comes here.
//
// Writing: 8 bpp images with a gray palette are stored as gray (each pel the gray level of its
// entry), 8 bpp images with any other palette and 24 bpp images in colour. Option `quality=N`, N
// from 0 to 100 as for the other lossy writers, sets the quality (default 90; libjpeg takes 0 as
// 1); option `progressive` writes a progressive file (libjpeg's standard scan script) in place of
// a baseline one. The resolution goes into the JFIF density in dots per inch, rounded; the Exif
// and XMP that the write keeps into APP1 segments after it (a block larger than one segment is left
// out), the profile into APP2. JPEG images are at most 65500 pels wide and high.
//
// libjpeg reports errors by longjmp: the functions that set the jump point keep only objects
// without destructors alive between setjmp and the library calls.
#include <stdio.h>  // jpeglib.h needs FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/jpeg/jpeg_parallel.h"
#include "platform/gbm/colour/colour_management.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/metadata/exif.h"
#include "platform/gbm/pels/rows.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr int kMaxScans = 500;
// Reduced decoding works in eighths of the full size.
constexpr unsigned int kScaleDenominator = 8;
// The decoder's tables, Huffman look-ups and the like, beside its rows and coefficients.
constexpr std::uint64_t kTableBytes = 16 << 20;
// Rows of blocks of every component that the decoder holds at a time, generously: the main
// buffer with its context rows and the upsampler's rows.
constexpr std::uint64_t kRowGroups = 8;
constexpr int kDefaultQuality = 90;
constexpr std::size_t kOutputBlock = 64 * 1024;
constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
// What starts an APP1 segment holding an XMP packet, its terminating zero included.
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
// The data of one marker segment: its length field counts itself.
constexpr std::size_t kMaxSegmentData = 0xFFFF - 2;

// The error manager with the jump point that ends a failed operation. Messages are never printed;
// the one that ends an operation is noted.
struct JpegErrors {
  jpeg_error_mgr pub;  // first, so that the library's pointer to it is a pointer to the whole
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  os::noteFailure("JPEG: %s", message);
  jumpOut(cinfo);
}

// The warnings that the compressed data ends early: the file ends, or a segment's data ends
// before the decoder has what it needs (it goes on with zero bits, then leaves the segment's
// blocks empty).
bool endsEarly(int msgCode) { return msgCode == JWRN_JPEG_EOF || msgCode == JWRN_HIT_MARKER; }

// True when the decoder that ran out of a segment's data met a restart marker there: the next
// interval follows and the decoder resumes at it, as after a bad code.
bool metRestartMarker(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return false;
  const int marker = reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker;
  return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
}

// True for the warnings after which the decoder would fill the rest of the image with invented
// data: the file ends, or a scan's data ends before its last block at the end of the scan. A
// restart interval that ends early before the next one is damage stepped over at that marker.
bool losesPels(j_common_ptr cinfo) {
  return endsEarly(cinfo->err->msg_code) &&
         !(cinfo->err->msg_code == JWRN_HIT_MARKER && metRestartMarker(cinfo));
}

// Every other warning counts as harmless and is dropped, the decoding going on as libjpeg-turbo
// goes on: stray bytes before a marker, which it skips (JWRN_EXTRANEOUS_DATA; some encoders and
// editors leave them before restart markers), a restart marker out of sequence that it
// resynchronises to (JWRN_MUST_RESYNC), a bad Huffman or arithmetic code, after which it resumes
// at the next restart marker (JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE), and the warnings about the
// file's description (JWRN_JFIF_MAJOR, JWRN_ADOBE_XFORM, JWRN_BOGUS_PROGRESSION, JWRN_BOGUS_ICC,
// JWRN_NOT_SEQUENTIAL).
void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && losesPels(cinfo)) onError(cinfo);
}

// The result code of the error or warning that ended an operation.
int failureOf(const jpeg_error_mgr& err) {
  if (err.msg_code == JERR_OUT_OF_MEMORY || err.msg_code == JERR_NO_BACKING_STORE) {
    return GBM_ERR_MEM;  // the system's lack of memory, or more than the bound the decoder got
  }
  return endsEarly(err.msg_code) ? GBM_ERR_READ : GBM_ERR_BAD_DATA;
}

std::uint64_t roundUp(std::uint64_t n, std::uint64_t multiple) {
  return (n + multiple - 1) / multiple * multiple;
}

// True for a file of several scans (progressive, or components in separate scans), whose decoder
// holds the DCT coefficients of the whole image.
bool hasSeveralScans(const jpeg_decompress_struct& cinfo) {
  return cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
}

// What the decoder allocates for the image at its output scale (after
// jpeg_calc_output_dimensions): the DCT coefficients of the whole image when the file has several
// scans (progressive, or components in separate scans), about 2 bytes per sample whatever the
// output scale, then a few rows of blocks of every component at the output scale, the output rows
// and the tables.
std::uint64_t decoderBytes(const jpeg_decompress_struct& cinfo) {
  const bool multiScan = hasSeveralScans(cinfo);
  std::uint64_t coefficients = 0;
  std::uint64_t rowGroup = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const std::uint64_t blocksWide = roundUp(comp.width_in_blocks, comp.h_samp_factor);
    const std::uint64_t blocksHigh = roundUp(comp.height_in_blocks, comp.v_samp_factor);
    if (multiScan) coefficients += blocksWide * blocksHigh * sizeof(JBLOCK);
    const std::uint64_t scaled = static_cast<std::uint64_t>(comp.DCT_scaled_size);
    rowGroup += blocksWide * scaled * comp.v_samp_factor * scaled;
  }
  const std::uint64_t outputRows = std::uint64_t{cinfo.output_width} * 4 *
                                   static_cast<std::uint64_t>(cinfo.max_v_samp_factor);
  return coefficients + kRowGroups * rowGroup + outputRows + kTableBytes;
}

void onOutput(j_common_ptr) {}

void installErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = onError;
  errors.pub.emit_message = onMessage;
  errors.pub.output_message = onOutput;
}

// Every progressive scan costs a pass over the whole image: a file of many tiny scans is refused.
void limitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    os::noteFailure("JPEG: more than %d scans", kMaxScans);
    jumpOut(cinfo);
  }
}

// Feeds the decoder from the file handle a block at a time, so that the compressed file is never
// held whole in memory beside the image.
struct FdSource {
  jpeg_source_mgr pub;  // first, so that the library's pointer to it is a pointer to the whole
  int fd;
  std::uint64_t offset;  // of the byte after the buffered ones
  JOCTET block[kInputBlock];
};

boolean fillInput(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<FdSource*>(cinfo->src);
  ssize_t n;
  do {
    n = pread(source->fd, source->block, kInputBlock, static_cast<off_t>(source->offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) ERREXIT(cinfo, JERR_FILE_READ);
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);  // an error for this reader: see onMessage
    source->block[0] = 0xFF;
    source->block[1] = JPEG_EOI;
    n = 2;
  }
  source->offset += static_cast<std::uint64_t>(n);
  source->pub.next_input_byte = source->block;
  source->pub.bytes_in_buffer = static_cast<std::size_t>(n);
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* source = cinfo->src;
  if (count <= 0) return;
  auto remaining = static_cast<std::size_t>(count);
  while (remaining > source->bytes_in_buffer) {
    remaining -= source->bytes_in_buffer;
    fillInput(cinfo);
  }
  source->next_input_byte += remaining;
  source->bytes_in_buffer -= remaining;
}

void noSourceAction(j_decompress_ptr) {}

// CMYK samples to blue, green, red.
void cmykToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION w, bool inverted) {
  for (JDIMENSION x = 0; x < w; ++x, cmyk += 4, bgr += 3) {
    // Without inversion the samples are ink amounts; Adobe's files store 255 minus them.
    auto ink = [&](int s) -> std::uint32_t { return inverted ? 255 - cmyk[s] : cmyk[s]; };
    for (int s = 0; s < 3; ++s) bgr[2 - s] = static_cast<std::uint8_t>(plainCmykLevel(ink(s), ink(3)));
  }
}

class JpegReader final : public Reader {
 public:
  JpegReader() = default;
  ~JpegReader() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  int readHeader(int fd, GBM& gbm);
  int readPalette(GBMRGB* palette) override;
  int readData(std::uint8_t* data) override;
  int readRows(RowTarget& target) override;
  bool givesRows() const override { return true; }
  int reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) override;

 private:
  int parseHeader(GBM& gbm);
  int readIccProfile(JOCTET*& profile, unsigned& bytes);
  int readMarkers();
  void readExifAndXmp();
  int readInto(RowTarget& target, std::uint8_t* data);
  int decode(RowTarget& target, std::uint8_t* data, JSAMPLE* cmykRow);
  void cmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr) const;
  int scaleTo(unsigned int eighths);
  int calcOutput();

  FdSource source_{};
  jpeg_decompress_struct cinfo_{};
  JpegErrors errors_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  bool dataRead_ = false;
  bool cmyk_ = false;
  std::int32_t bpp_ = 0;
  std::unique_ptr<CmykToSrgb> cmykProfile_;  // null: the plain conversion of the inks
};

int JpegReader::parseHeader(GBM& gbm) {
  if (setjmp(errors_.jump)) return failureOf(errors_.pub);
  created_ = true;  // the destructor may run on a half-made object: the library allows it
  jpeg_create_decompress(&cinfo_);
  source_.pub.init_source = noSourceAction;
  source_.pub.fill_input_buffer = fillInput;
  source_.pub.skip_input_data = skipInput;
  source_.pub.resync_to_restart = jpeg_resync_to_restart;
  source_.pub.term_source = noSourceAction;
  cinfo_.src = &source_.pub;
  jpeg_save_markers(&cinfo_, kExifMarker, kMaxMarkerBytes);
  jpeg_save_markers(&cinfo_, kIccMarker, kMaxMarkerBytes);
  jpeg_read_header(&cinfo_, TRUE);

  switch (cinfo_.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo_.out_color_space = JCS_GRAYSCALE;
      bpp_ = 8;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo_.out_color_space = JCS_EXT_BGR;
      bpp_ = 24;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo_.out_color_space = JCS_CMYK;
      cmyk_ = true;
      bpp_ = 24;
      break;
    default: return GBM_ERR_NOT_SUPP;
  }
  progress_.progress_monitor = limitScans;
  cinfo_.progress = &progress_;

  ImageFacts facts;
  if (cinfo_.saw_JFIF_marker && cinfo_.X_density > 0 && cinfo_.Y_density > 0 &&
      (cinfo_.density_unit == 1 || cinfo_.density_unit == 2)) {
    const double perInch = cinfo_.density_unit == 2 ? kCentimetresPerInch : 1.0;
    facts.xDpi = cinfo_.X_density * perInch;
    facts.yDpi = cinfo_.Y_density * perInch;
  }
  writeFacts(gbm, facts);
  gbm.w = static_cast<std::int32_t>(cinfo_.image_width);
  gbm.h = static_cast<std::int32_t>(cinfo_.image_height);
  gbm.bpp = bpp_;
  return GBM_ERR_OK;
}

// The ICC profile assembled from the APP2 chunks, in memory that the caller frees; null for none
// or for chunks that do not fit together.
int JpegReader::readIccProfile(JOCTET*& profile, unsigned& bytes) {
  if (setjmp(errors_.jump)) return failureOf(errors_.pub);
  if (!jpeg_read_icc_profile(&cinfo_, &profile, &bytes)) profile = nullptr;
  return GBM_ERR_OK;
}

// The first APP1 Exif block and the first XMP packet, and the orientation of that Exif.
void JpegReader::readExifAndXmp() {
  for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next) {
    if (m->marker != kExifMarker) continue;
    if (extras.exif.empty() && hasExifPrefix(m->data, m->data_length)) {
      extras.keepExif(MetadataBlock(m->data, m->data + m->data_length));
    } else if (extras.xmp.empty() && m->data_length > sizeof kXmpNamespace &&
               std::memcmp(m->data, kXmpNamespace, sizeof kXmpNamespace) == 0) {
      extras.xmp.assign(m->data + sizeof kXmpNamespace, m->data + m->data_length);
    }
  }
}

// The orientation, Exif, XMP and the profile of the saved markers. The profile of a CMYK file
// sets up the conversion to sRGB instead of travelling: no writer stores CMYK.
int JpegReader::readMarkers() {
  readExifAndXmp();
  JOCTET* raw = nullptr;
  unsigned bytes = 0;
  if (int rc = readIccProfile(raw, bytes); rc != GBM_ERR_OK) return rc;
  const std::unique_ptr<JOCTET, decltype(&std::free)> owned(raw, &std::free);
  if (raw == nullptr) return GBM_ERR_OK;
  IccProfile profile(raw, raw + bytes);
  if (cmyk_) {
    cmykProfile_ = CmykToSrgb::make(profile, cinfo_.saw_Adobe_marker);
  } else {
    extras.iccProfile = std::move(profile);
  }
  return GBM_ERR_OK;
}

int JpegReader::readHeader(int fd, GBM& gbm) {
  std::uint8_t magic[3];
  if (lseek(fd, 0, SEEK_SET) != 0 || !readFully(fd, magic, sizeof magic)) return GBM_ERR_READ;
  if (magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) return GBM_ERR_BAD_MAGIC;
  source_.fd = fd;
  source_.offset = 0;
  installErrors(errors_);
  cinfo_.err = &errors_.pub;
  if (int rc = parseHeader(gbm); rc != GBM_ERR_OK) return rc;
  return readMarkers();
}

int JpegReader::readPalette(GBMRGB* palette) {
  if (bpp_ == 8) fillGrayRamp(palette, 256);
  return GBM_ERR_OK;
}

// Sets the output scale to `eighths` / 8 and works out the output size at it.
int JpegReader::scaleTo(unsigned int eighths) {
  cinfo_.scale_num = eighths;
  cinfo_.scale_denom = kScaleDenominator;
  return calcOutput();
}

int JpegReader::calcOutput() {
  if (setjmp(errors_.jump)) return failureOf(errors_.pub);
  jpeg_calc_output_dimensions(&cinfo_);
  return GBM_ERR_OK;
}

// The smallest scale M/8 whose output still holds minW x minH. libjpeg-turbo scales in the inverse
// DCT: each block becomes M x M pels from its lowest frequencies (at 1/8 the block's mean), so the
// result is the image band-limited to that resolution, not a sample of its pels. The work and the
// memory of the decode follow the output size, except for the coefficients of a multi-scan file.
int JpegReader::reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) {
  if (dataRead_) return GBM_ERR_BAD_ARG;
  for (unsigned int eighths = 1; eighths <= kScaleDenominator; ++eighths) {
    if (int rc = scaleTo(eighths); rc != GBM_ERR_OK) return rc;
    if (cinfo_.output_width >= static_cast<JDIMENSION>(minW) &&
        cinfo_.output_height >= static_cast<JDIMENSION>(minH)) {
      break;
    }
  }
  w = static_cast<std::int32_t>(cinfo_.output_width);
  h = static_cast<std::int32_t>(cinfo_.output_height);
  return GBM_ERR_OK;
}

bool atOneEighth(const jpeg_decompress_struct& cinfo) {
  return cinfo.scale_num * kScaleDenominator == cinfo.scale_denom;
}

// True once every component has received its first scan of DC coefficients.
bool everyDcArrived(const jpeg_decompress_struct& cinfo) {
  for (int c = 0; c < cinfo.num_components; ++c) {
    if (cinfo.coef_bits[c][0] < 0) return false;
  }
  return true;
}

// At 1/8 each block becomes one pel from its DC coefficient (a subsampled component's block two
// or four pels, for the upsampling, from its lowest frequencies). A progressive file sends the DC
// coefficients of the whole image in its first scan or scans, and the AC coefficients and the
// last bits of the DC ones in the many scans after them, most of the file. The decoder therefore
// stops reading once the first DC scan of every component is in and makes the pels from that:
// without the DC's last bits (an error of at most (2^Al - 1) x its quantiser / 8 levels, a level
// or two at common qualities) and with the subsampled colour flat over each of its blocks, which
// the filter that follows averages anyway. Interblock smoothing, which would invent AC
// coefficients from the DC ones, is off, so that the pels are the blocks' own.
void startDcOutput(j_decompress_ptr cinfo) {
  cinfo->buffered_image = TRUE;
  cinfo->do_block_smoothing = FALSE;
  jpeg_start_decompress(cinfo);
  int status;
  do {
    status = jpeg_consume_input(cinfo);  // never suspends: the source always has data or fails
  } while (status != JPEG_REACHED_EOI &&
           !(status == JPEG_SCAN_COMPLETED && everyDcArrived(*cinfo)));
  jpeg_start_output(cinfo, cinfo->input_scan_number);
}

// The rows into `target`; with the whole image's `data` (null when the rows stream), a reduced
// decode may be made by the workers into it.
int JpegReader::decode(RowTarget& target, std::uint8_t* data, JSAMPLE* cmykRow) {
  if (setjmp(errors_.jump)) return failureOf(errors_.pub);
  jpeg_calc_output_dimensions(&cinfo_);
  const std::uint64_t need = decoderBytes(cinfo_);
  if (need > decoderBudget) return GBM_ERR_MEM;
  // The decoder refuses to go beyond what it was found to need (JERR_NO_BACKING_STORE).
  cinfo_.mem->max_memory_to_use = static_cast<long>(need);
  const std::uint64_t stride = gbmRowStride(cinfo_.output_width, bpp_);
  if (data != nullptr &&
      decodeReducedInParallel(cinfo_, source_.fd, source_.offset - source_.pub.bytes_in_buffer,
                              data, stride, [this](const std::uint8_t* cmyk, std::uint8_t* bgr) {
                                cmykRowToBgr(cmyk, bgr);
                              })) {
    return GBM_ERR_OK;
  }
  if (cinfo_.progressive_mode && atOneEighth(cinfo_)) {
    startDcOutput(&cinfo_);
  } else {
    jpeg_start_decompress(&cinfo_);
  }
  if (int rc = target.begin(true, 1); rc != GBM_ERR_OK) return rc;
  const auto h = static_cast<std::int32_t>(cinfo_.output_height);
  while (static_cast<std::int32_t>(cinfo_.output_scanline) < h) {
    const std::int32_t y = h - 1 - static_cast<std::int32_t>(cinfo_.output_scanline);
    std::uint8_t* row = target.row(y);
    JSAMPROW rows = cmyk_ ? cmykRow : row;
    jpeg_read_scanlines(&cinfo_, &rows, 1);
    if (cmyk_) cmykRowToBgr(cmykRow, row);
    target.ready(y, 1);
  }
  return GBM_ERR_OK;
}

void JpegReader::cmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr) const {
  if (cmykProfile_ != nullptr) {
    cmykProfile_->convert(cmyk, bgr, cinfo_.output_width);
  } else {
    cmykToBgr(cmyk, bgr, cinfo_.output_width, cinfo_.saw_Adobe_marker);
  }
}

int JpegReader::readData(std::uint8_t* data) {
  if (int rc = calcOutput(); rc != GBM_ERR_OK) return rc;
  ImageRows target(data, cinfo_.output_width, bpp_);
  return readInto(target, data);
}

// A full-size decode of a single-scan file streams its rows. A reduced one, small, is made whole
// by the workers; a file of several scans (progressive, or its components in scans of their own)
// holds the coefficients of the whole image anyway, and the pels are made whole beside them.
int JpegReader::readRows(RowTarget& target) {
  if (cinfo_.scale_num != cinfo_.scale_denom || hasSeveralScans(cinfo_)) return GBM_ERR_NOT_SUPP;
  return readInto(target, nullptr);
}

int JpegReader::readInto(RowTarget& target, std::uint8_t* data) {
  if (dataRead_) return GBM_ERR_BAD_ARG;  // the decoder cannot go back to the first row
  dataRead_ = true;
  std::vector<JSAMPLE> cmykRow(cmyk_ ? std::size_t{4} * cinfo_.image_width : 0);
  const int rc = decode(target, data, cmykRow.data());
  // The coefficients and rows go back at once, before the caller takes its next buffers.
  jpeg_abort_decompress(&cinfo_);
  return rc;
}

int readJpegHeader(int fd, const ReadOptions&, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto jpeg = std::make_unique<JpegReader>();
  if (int rc = jpeg->readHeader(fd, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(jpeg);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

// The compressed data goes to the file handle in blocks.
struct FdDestination {
  jpeg_destination_mgr pub;  // first, so that the library's pointer to it is a pointer to the whole
  int fd;
  JOCTET* block;
};

void startBlock(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FdDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->block;
  dest->pub.free_in_buffer = kOutputBlock;
}

boolean writeBlock(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FdDestination*>(cinfo->dest);
  if (!writeFully(dest->fd, dest->block, kOutputBlock)) ERREXIT(cinfo, JERR_FILE_WRITE);
  startBlock(cinfo);
  return TRUE;
}

void writeLastBlock(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FdDestination*>(cinfo->dest);
  if (!writeFully(dest->fd, dest->block, kOutputBlock - dest->pub.free_in_buffer)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// How the rows of an image reach the compressor.
enum class Source {
  Direct,       // 24 bpp, or 8 bpp with the gray ramp: the rows as they are
  GrayLookup,   // 8 bpp with another gray palette: each pel's gray level
  ColourLookup  // 8 bpp with a colour palette: each pel's colour
};

Source sourceFor(const GBM& gbm, const GBMRGB* palette) {
  if (gbm.bpp == 24 || isGrayRamp(palette, 256)) return Source::Direct;
  return gbmIsGrayPalette(palette, 256) ? Source::GrayLookup : Source::ColourLookup;
}

void lookUp(const std::uint8_t* indices, std::uint8_t* out, std::int32_t w, const GBMRGB* palette,
            Source source) {
  for (std::int32_t x = 0; x < w; ++x) {
    const GBMRGB& c = palette[indices[x]];
    if (source == Source::GrayLookup) {
      out[x] = c.g;
    } else {
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
    }
  }
}

// What the writer's option text asks for.
struct JpegWriteOptions {
  int quality = kDefaultQuality;
  bool progressive = false;
};

int readWriteOptions(const OptionText& text, JpegWriteOptions& options) {
  options.progressive = text.flag("progressive");
  return text.integer("quality", 0, 100, options.quality);
}

class JpegWriter {
 public:
  JpegWriter() = default;
  ~JpegWriter() {
    if (created_) jpeg_destroy_compress(&cinfo_);
  }
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  int write(int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
            const JpegWriteOptions& options);

 private:
  int encode(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const JpegWriteOptions& options, Source source, std::uint8_t* lookupRow);

  void embedProfile();
  void embedMetadata();

  jpeg_compress_struct cinfo_{};
  JpegErrors errors_{};
  FdDestination dest_{};
  bool created_ = false;
  std::shared_ptr<const IccProfile> profile_;  // held here, outside the jump's reach
  std::vector<JOCTET> exifSegment_;             // "Exif\0\0" and the edited block; empty for none
  std::vector<JOCTET> xmpSegment_;              // the XMP namespace and packet; empty for none
};

// `head` followed by `body` as one marker segment's data; empty when it does not fit one.
std::vector<JOCTET> segmentOf(const void* head, std::size_t headBytes, const MetadataBlock* body) {
  if (body == nullptr || body->empty() || headBytes + body->size() > kMaxSegmentData) return {};
  std::vector<JOCTET> segment(static_cast<const JOCTET*>(head),
                              static_cast<const JOCTET*>(head) + headBytes);
  segment.insert(segment.end(), body->begin(), body->end());
  return segment;
}

// The Exif and XMP that this write carries, as APP1 segments.
void prepareMetadata(const GBM& gbm, std::vector<JOCTET>& exif, std::vector<JOCTET>& xmp) {
  constexpr char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  const MetadataBlock block = exifToEmbed(gbm);
  exif = segmentOf(kExifPrefix, sizeof kExifPrefix, &block);
  xmp = segmentOf(kXmpNamespace, sizeof kXmpNamespace, xmpToEmbed(gbm).get());
}

// Exif first among the APP1 segments, as the Exif standard places it, then XMP.
void JpegWriter::embedMetadata() {
  for (const std::vector<JOCTET>* segment : {&exifSegment_, &xmpSegment_}) {
    if (segment->empty()) continue;
    jpeg_write_marker(&cinfo_, kExifMarker, segment->data(),
                      static_cast<unsigned>(segment->size()));
  }
}

// The image's ICC profile in APP2 chunks after the JFIF marker.
void JpegWriter::embedProfile() {
  if (profile_ == nullptr) return;
  jpeg_write_icc_profile(&cinfo_, profile_->data(), static_cast<unsigned>(profile_->size()));
}

int JpegWriter::encode(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                       const JpegWriteOptions& options, Source source, std::uint8_t* lookupRow) {
  if (setjmp(errors_.jump)) return GBM_ERR_WRITE;
  created_ = true;
  jpeg_create_compress(&cinfo_);
  dest_.pub.init_destination = startBlock;
  dest_.pub.empty_output_buffer = writeBlock;
  dest_.pub.term_destination = writeLastBlock;
  cinfo_.dest = &dest_.pub;

  const bool gray = gbm.bpp == 8 && source != Source::ColourLookup;
  cinfo_.image_width = static_cast<JDIMENSION>(gbm.w);
  cinfo_.image_height = static_cast<JDIMENSION>(gbm.h);
  cinfo_.input_components = gray ? 1 : 3;
  cinfo_.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo_);
  jpeg_set_quality(&cinfo_, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo_);
  const ImageFacts facts = readFacts(gbm);
  if (double xDpi, yDpi; resolutionToWrite(facts, xDpi, yDpi)) {
    auto density = [](double dpi) {
      return static_cast<UINT16>(std::clamp<long>(std::lround(dpi), 1, 65535));
    };
    cinfo_.density_unit = 1;
    cinfo_.X_density = density(xDpi);
    cinfo_.Y_density = density(yDpi);
  }

  jpeg_start_compress(&cinfo_, TRUE);
  embedMetadata();
  embedProfile();
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  while (cinfo_.next_scanline < cinfo_.image_height) {
    const std::uint8_t* row = rowAt(data, stride, gbm.h - 1 - cinfo_.next_scanline);
    if (source != Source::Direct) {
      lookUp(row, lookupRow, gbm.w, palette, source);
      row = lookupRow;
    }
    // The compressor only reads the rows it is given.
    JSAMPROW sample = const_cast<JSAMPROW>(row);
    jpeg_write_scanlines(&cinfo_, &sample, 1);
  }
  jpeg_finish_compress(&cinfo_);
  return GBM_ERR_OK;
}

int JpegWriter::write(int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                      const JpegWriteOptions& options) {
  installErrors(errors_);
  cinfo_.err = &errors_.pub;
  std::vector<JOCTET> block(kOutputBlock);
  dest_.fd = fd;
  dest_.block = block.data();
  const Source source = gbm.bpp == 8 ? sourceFor(gbm, palette) : Source::Direct;
  profile_ = profileToEmbed(gbm, gbm.bpp == 8 && source != Source::ColourLookup);
  prepareMetadata(gbm, exifSegment_, xmpSegment_);
  std::vector<std::uint8_t> lookupRow(source == Source::Direct ? 0 : std::size_t{3} * gbm.w);
  return encode(gbm, palette, data, options, source, lookupRow.data());
}

int writeJpeg(const char*, int fd, const GBM& gbm, const GBMRGB* palette,
              const std::uint8_t* data, const OptionText& options) {
  if (gbm.w > JPEG_MAX_DIMENSION || gbm.h > JPEG_MAX_DIMENSION) return GBM_ERR_BAD_SIZE;
  JpegWriteOptions writeOptions;
  if (int rc = readWriteOptions(options, writeOptions); rc != GBM_ERR_OK) return rc;
  JpegWriter writer;
  return writer.write(fd, gbm, palette, data, writeOptions);
}

}  // namespace

extern const Codec jpegCodec = {
    "JPEG",
    "JPEG File Interchange Format",
    "JPG JPEG JPE JFIF",
    GBM_FT_W8 | GBM_FT_W24,
    ImagesPerFile::One,
    readJpegHeader,
    writeJpeg,
};

}  // namespace gbm
