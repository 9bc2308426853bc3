// GIF through giflib.
//
// Reading: option `index=N` selects the frame (0 the first). The frame is read on its own, not
// composed with the frames before it: its pels are placed on the logical screen, and the rest of
// the screen holds the frame's transparent index when it has one, otherwise the screen's
// background index when the frame uses the global colour table, otherwise index 0. A frame that
// reaches past the logical screen enlarges the image, so that no pel is lost; a frame that has no
// pel on its screen (one that lies at or beyond its right or bottom edge) is refused as damaged,
// as it would cost an image of pels the file does not hold. Colour tables of 2
// entries give 1 bpp, of 4 to 16 entries 4 bpp, larger ones 8 bpp; a frame without any colour
// table reads as 8 bpp with a gray ramp. The transparent index of the frame's graphic control
// extension is reported when it lies inside the table. A pel whose index lies beyond its colour
// table makes the read fail. GIF stores no resolution. Gbm_read_rows hands the rows over one at
// a time from the top as they are decoded; an interlaced frame's rows come in four passes over
// it, so they are gathered first (the frame's rows at the image's depth) and handed over after
// the last pass.
//
// Writing: 1, 4 and 8 bpp as one frame with a colour table of 2, 16 or 256 entries, and a graphic
// control extension (GIF89a) for the applicable transparent index. GIF images are at most 65535
// pels wide and high.
//
// Animations: read one composed frame at a time as viewers show them (Gbm_read_frames), and
// written from 32 bpp frames (Gbm_write_frames_begin), each frame with a colour table of its own
// from the quantiser and the NETSCAPE2.0 loop count.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/pels/quantise.h"
#include "platform/gbm/pels/rows.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

constexpr int kMaxDimension = 65535;

int errorCode(int gifError) {
  const char* message = GifErrorString(gifError);
  os::noteFailure("GIF: %s", message != nullptr ? message : "unknown error");
  switch (gifError) {
    case D_GIF_ERR_NOT_GIF_FILE: return GBM_ERR_BAD_MAGIC;
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON: return GBM_ERR_READ;
    case D_GIF_ERR_NOT_ENOUGH_MEM:
    case E_GIF_ERR_NOT_ENOUGH_MEM: return GBM_ERR_MEM;
    case E_GIF_ERR_WRITE_FAILED:
    case E_GIF_ERR_DISK_IS_FULL:
    case E_GIF_ERR_CLOSE_FAILED: return GBM_ERR_WRITE;
    default: return GBM_ERR_BAD_DATA;
  }
}

int depthForTable(int bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : 8; }

// A byte whose every pel holds index `v`.
std::uint8_t repeatedIndex(int bpp, std::uint8_t v) {
  return bpp == 8 ? v : bpp == 4 ? static_cast<std::uint8_t>(v * 0x11) : v ? 0xFF : 0x00;
}

// giflib's input function: the bytes come from the InputStream in the decoder's user data.
int readFromStream(GifFileType* gif, GifByteType* out, int n) {
  auto* stream = static_cast<InputStream*>(gif->UserData);
  return n > 0 && stream->read(out, static_cast<std::size_t>(n)) ? n : 0;
}

// What the records before an image descriptor say about its frame and the file.
struct FrameRecords {
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::int32_t loops = 1;  // the NETSCAPE2.0 loop count, 0 for ever; 1 (play once) without it
};

// Reads an extension to its end, keeping what a graphic control extension and a NETSCAPE2.0 loop
// extension say. A malformed one is ignored, as viewers do.
int readExtension(GifFileType* gif, int code, GifByteType* block, FrameRecords& records) {
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    DGifExtensionToGCB(block[0], block + 1, &records.control);
  }
  const bool loopExtension = code == APPLICATION_EXT_FUNC_CODE && block != nullptr &&
                             block[0] == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return errorCode(gif->Error);
    if (loopExtension && block != nullptr && block[0] >= 3 && block[1] == 1) {
      records.loops = block[2] | block[3] << 8;
    }
  }
  return GBM_ERR_OK;
}

// Reads up to the next image descriptor; GBM_ERR_NOT_FOUND at the end of the file. `records`
// starts afresh for each frame but keeps the loop count.
int nextFrame(GifFileType* gif, FrameRecords& records) {
  records.control = FrameRecords{}.control;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return errorCode(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return GBM_ERR_NOT_FOUND;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return errorCode(gif->Error);
      if (int rc = readExtension(gif, code, block, records); rc != GBM_ERR_OK) return rc;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return GBM_ERR_BAD_DATA;
    return DGifGetImageDesc(gif) == GIF_OK ? GBM_ERR_OK : errorCode(gif->Error);
  }
}

// Skips the image data of the frame whose descriptor was read last.
int skipFrameData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return errorCode(gif->Error);
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return errorCode(gif->Error);
  }
  return GBM_ERR_OK;
}

// Decodes the rows of the frame whose descriptor was read last, calling `visit(y, line)` with each
// row of indices (y from the frame's top). A pel beyond a colour table of `entries` fails.
template <typename Visit>
int decodeFrame(GifFileType* gif, int entries, Visit visit) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return GBM_ERR_OK;
  // Indices can only lie beyond a table of fewer than 256 entries.
  const bool checkIndices = entries < 256;
  // Rows of an interlaced frame arrive in four passes: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1.
  static constexpr int kFirst[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (int pass = 0; pass < passes; ++pass) {
    const int first = frame.Interlace ? kFirst[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int y = first; y < frame.Height; y += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return errorCode(gif->Error);
      if (checkIndices && highestIndex(line.data(), frame.Width, 8) >= entries) {
        return GBM_ERR_BAD_DATA;
      }
      visit(y, line.data());
    }
  }
  return GBM_ERR_OK;
}

class GifReader final : public Reader {
 public:
  explicit GifReader(int fd) : stream_(fd, 0) {}
  ~GifReader() override {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  int readHeader(const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB* palette) override;
  int readData(std::uint8_t* data) override;
  int readRows(RowTarget& target) override;
  bool givesRows() const override { return true; }

 private:
  int findFrame(int index, GraphicsControlBlock& control);
  void describeFrame(const GraphicsControlBlock& control, GBM& gbm);
  // Puts the frame's row of indices `line` into `row` of the image, the rest of it filled.
  void placeFrameRow(std::uint8_t* row, const GifPixelType* line) const;
  int handOverFrameRows(RowTarget& target);
  int handOverInterlacedRows(RowTarget& target);

  InputStream stream_;
  GifFileType* gif_ = nullptr;
  bool dataRead_ = false;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  std::uint8_t fill_ = 0;
  int entries_ = 0;  // of the frame's colour table
  GBMRGB palette_[256] = {};
};

void GifReader::describeFrame(const GraphicsControlBlock& control, GBM& gbm) {
  const GifImageDesc& frame = gif_->Image;
  const ColorMapObject* table = frame.ColorMap != nullptr ? frame.ColorMap : gif_->SColorMap;
  w_ = std::max<std::int32_t>(gif_->SWidth, frame.Left + frame.Width);
  h_ = std::max<std::int32_t>(gif_->SHeight, frame.Top + frame.Height);
  if (table != nullptr) {
    bpp_ = depthForTable(table->BitsPerPixel);
    entries_ = std::min(table->ColorCount, 1 << bpp_);
    for (int i = 0; i < entries_; ++i) {
      const GifColorType& c = table->Colors[i];
      palette_[i] = GBMRGB{c.Blue, c.Green, c.Red};
    }
  } else {
    bpp_ = 8;
    entries_ = 256;
    fillGrayRamp(palette_, 256);
  }

  ImageFacts facts;
  const int transparent = control.TransparentColor;
  if (transparent >= 0 && transparent < entries_) {
    facts.transparentIndex = transparent;
    facts.transparentColour = palette_[transparent];
    fill_ = static_cast<std::uint8_t>(transparent);
  } else if (frame.ColorMap == nullptr && gif_->SBackGroundColor < entries_) {
    fill_ = static_cast<std::uint8_t>(gif_->SBackGroundColor);
  }
  writeFacts(gbm, facts);
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
}

// Reads up to the image descriptor of frame `index`, skipping the data of the frames before it.
// `control` is the graphic control extension that belongs to that frame.
int GifReader::findFrame(int index, GraphicsControlBlock& control) {
  FrameRecords records;
  for (int frame = 0;; ++frame) {
    if (int rc = nextFrame(gif_, records); rc != GBM_ERR_OK) return rc;
    if (frame == index) break;
    if (int rc = skipFrameData(gif_); rc != GBM_ERR_OK) return rc;
  }
  control = records.control;
  return GBM_ERR_OK;
}

// True when the frame has no pel on a screen that has pels. (A screen of no pels, which some
// writers declare, leaves the frame's own extent as the image.)
bool liesOutsideScreen(const GifFileType& gif) {
  const GifImageDesc& frame = gif.Image;
  const bool screenHasPels = gif.SWidth > 0 && gif.SHeight > 0;
  return screenHasPels && (frame.Left >= gif.SWidth || frame.Top >= gif.SHeight);
}

int GifReader::readHeader(const ReadOptions& options, GBM& gbm) {
  int error = D_GIF_SUCCEEDED;
  gif_ = DGifOpen(&stream_, readFromStream, &error);
  if (gif_ == nullptr) return errorCode(error);
  GraphicsControlBlock control;
  if (int rc = findFrame(options.index, control); rc != GBM_ERR_OK) return rc;
  if (liesOutsideScreen(*gif_)) {
    const GifImageDesc& frame = gif_->Image;
    os::noteFailure("GIF: the frame at %d,%d lies outside its %d x %d screen", frame.Left,
                    frame.Top, gif_->SWidth, gif_->SHeight);
    return GBM_ERR_BAD_DATA;
  }
  describeFrame(control, gbm);
  return GBM_ERR_OK;
}

int GifReader::readPalette(GBMRGB* palette) {
  std::memcpy(palette, palette_, sizeof(GBMRGB) << bpp_);
  return GBM_ERR_OK;
}

void GifReader::placeFrameRow(std::uint8_t* row, const GifPixelType* line) const {
  const GifImageDesc& frame = gif_->Image;
  if (frame.Left != 0 || frame.Width != w_) {
    std::memset(row, repeatedIndex(bpp_, fill_), gbmRowStride(w_, bpp_));
  }
  if (bpp_ == 8) {
    std::memcpy(row + frame.Left, line, static_cast<std::size_t>(frame.Width));
  } else {
    for (int x = 0; x < frame.Width; ++x) setPackedIndex(row, frame.Left + x, bpp_, line[x]);
  }
}

int GifReader::readData(std::uint8_t* data) {
  if (dataRead_) return GBM_ERR_BAD_ARG;  // the decoder cannot go back to the first row
  dataRead_ = true;
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  const GifImageDesc& frame = gif_->Image;
  const std::uint8_t fill = repeatedIndex(bpp_, fill_);
  if (frame.Width <= 0 || frame.Height <= 0) {
    std::memset(data, fill, stride * h_);
    return GBM_ERR_OK;
  }
  // The rest of the image is filled as the frame's rows arrive and once they all have, so that a
  // frame whose data ends early costs only the rows the file holds.
  const int rc = decodeFrame(gif_, entries_, [&](int y, const GifPixelType* line) {
    placeFrameRow(rowAt(data, stride, h_ - 1 - (frame.Top + y)), line);
  });
  if (rc != GBM_ERR_OK) return rc;
  // The rows above the frame, then those below it (the image's rows are stored bottom-up).
  const std::uint64_t above = static_cast<std::uint64_t>(frame.Top);
  const std::uint64_t below = static_cast<std::uint64_t>(h_ - frame.Top - frame.Height);
  std::memset(rowAt(data, stride, h_ - frame.Top), fill, stride * above);
  std::memset(data, fill, stride * below);
  return GBM_ERR_OK;
}

// The rows from the top, one at a time: those above the frame filled, the frame's, those below.
int GifReader::readRows(RowTarget& target) {
  if (dataRead_) return GBM_ERR_BAD_ARG;
  dataRead_ = true;
  if (int rc = target.begin(true, 1); rc != GBM_ERR_OK) return rc;
  const GifImageDesc& frame = gif_->Image;
  const bool empty = frame.Width <= 0 || frame.Height <= 0;
  const std::uint8_t fill = repeatedIndex(bpp_, fill_);
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  const auto fillRows = [&](std::int32_t fromTop, std::int32_t toTop) {
    for (std::int32_t y = h_ - 1 - fromTop; y > h_ - 1 - toTop; --y) {
      std::memset(target.row(y), fill, stride);
      target.ready(y, 1);
    }
  };
  fillRows(0, empty ? h_ : frame.Top);
  if (!empty) {
    const int rc = frame.Interlace ? handOverInterlacedRows(target) : handOverFrameRows(target);
    if (rc != GBM_ERR_OK) return rc;
  }
  fillRows(empty ? h_ : frame.Top + frame.Height, h_);
  return GBM_ERR_OK;
}

// The frame's rows as they are decoded.
int GifReader::handOverFrameRows(RowTarget& target) {
  const std::int32_t top = gif_->Image.Top;
  return decodeFrame(gif_, entries_, [&](int y, const GifPixelType* line) {
    const std::int32_t row = h_ - 1 - (top + y);
    placeFrameRow(target.row(row), line);
    target.ready(row, 1);
  });
}

// The frame's rows gathered over the four passes, then handed over from the top.
int GifReader::handOverInterlacedRows(RowTarget& target) {
  const GifImageDesc& frame = gif_->Image;
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  const std::uint64_t bytes = stride * static_cast<std::uint64_t>(frame.Height);
  if (bytes > decoderBudget) return GBM_ERR_MEM;
  // Uninitialised, so that a frame whose data ends early costs only the rows it holds.
  const std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[bytes]);
  if (rows == nullptr) return GBM_ERR_MEM;
  const int rc = decodeFrame(gif_, entries_, [&](int y, const GifPixelType* line) {
    placeFrameRow(rows.get() + stride * static_cast<std::uint64_t>(y), line);
  });
  if (rc != GBM_ERR_OK) return rc;
  for (std::int32_t y = 0; y < frame.Height; ++y) {
    const std::int32_t row = h_ - 1 - (frame.Top + y);
    std::memcpy(target.row(row), rows.get() + stride * static_cast<std::uint64_t>(y), stride);
    target.ready(row, 1);
  }
  return GBM_ERR_OK;
}

int readGifHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto gif = std::make_unique<GifReader>(fd);
  if (int rc = gif->readHeader(options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(gif);
  return GBM_ERR_OK;
}

// ---- Frames of an animation ------------------------------------------------------------------

// The colour table that applies to the frame whose descriptor was read last.
const ColorMapObject* frameTable(const GifFileType* gif) {
  return gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
}

struct Rect {
  std::int32_t left = 0, top = 0, w = 0, h = 0;
};

// The frames composed as viewers show them, on a canvas that starts transparent: each frame's
// opaque pels are drawn over what the frames before it left, which a frame's disposal changes once
// it has been shown (2: its rectangle becomes transparent; 3: the canvas goes back to what it was
// before the frame). The canvas is held in the layout of gbm.h, bottom row first.
class GifFrameReader final : public FrameReader {
 public:
  explicit GifFrameReader(int fd) : stream_(fd, 0) {}
  ~GifFrameReader() override {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }
  GifFrameReader(const GifFrameReader&) = delete;
  GifFrameReader& operator=(const GifFrameReader&) = delete;

  // `frames`: how many the survey of the file found, all that next() gives.
  int open(std::int32_t w, std::int32_t h, std::int32_t frames) {
    remaining_ = frames;
    int error = D_GIF_SUCCEEDED;
    gif_ = DGifOpen(&stream_, readFromStream, &error);
    if (gif_ == nullptr) return errorCode(error);
    w_ = w;
    h_ = h;
    return GBM_ERR_OK;
  }

  int next(std::uint8_t* data, std::int32_t& delayMs) override {
    // Made with the first frame: the core judges the canvas's size before.
    if (canvas_.empty()) canvas_.assign(gbmImageBytes(w_, h_, 32), 0);
    dispose();
    if (remaining_-- <= 0) return GBM_ERR_NOT_FOUND;
    FrameRecords records;
    if (int rc = nextFrame(gif_, records); rc != GBM_ERR_OK) return rc;
    const GifImageDesc& frame = gif_->Image;
    shown_ = Rect{frame.Left, frame.Top, frame.Width, frame.Height};
    disposal_ = records.control.DisposalMode;
    if (disposal_ == DISPOSE_PREVIOUS) saved_ = canvas_;
    if (int rc = draw(records.control.TransparentColor); rc != GBM_ERR_OK) return rc;
    std::memcpy(data, canvas_.data(), canvas_.size());
    delayMs = records.control.DelayTime * 10;
    return GBM_ERR_OK;
  }

 private:
  std::uint8_t* pelAt(std::int32_t x, std::int32_t yFromTop) {
    return rowAt(canvas_.data(), gbmRowStride(w_, 32), h_ - 1 - yFromTop) + 4 * std::size_t(x);
  }

  // What the frame shown last leaves for the next one.
  void dispose() {
    if (disposal_ == DISPOSE_PREVIOUS && saved_.size() == canvas_.size()) {
      canvas_.swap(saved_);
    } else if (disposal_ == DISPOSE_BACKGROUND) {
      for (std::int32_t y = 0; y < shown_.h; ++y) {
        std::memset(pelAt(shown_.left, shown_.top + y), 0, 4 * static_cast<std::size_t>(shown_.w));
      }
    }
    disposal_ = DISPOSAL_UNSPECIFIED;
  }

  int draw(int transparent) {
    const ColorMapObject* table = frameTable(gif_);
    GBMRGB colours[256];
    const int entries = table != nullptr ? std::min(table->ColorCount, 256) : 256;
    if (table == nullptr) fillGrayRamp(colours, 256);
    for (int i = 0; table != nullptr && i < entries; ++i) {
      colours[i] = GBMRGB{table->Colors[i].Blue, table->Colors[i].Green, table->Colors[i].Red};
    }
    return decodeFrame(gif_, entries, [&](int y, const GifPixelType* line) {
      for (std::int32_t x = 0; x < shown_.w; ++x) {
        if (line[x] == transparent) continue;
        std::uint8_t* pel = pelAt(shown_.left + x, shown_.top + y);
        const GBMRGB& c = colours[line[x]];
        pel[0] = c.b;
        pel[1] = c.g;
        pel[2] = c.r;
        pel[3] = 0xFF;
      }
    });
  }

  InputStream stream_;
  GifFileType* gif_ = nullptr;
  std::int32_t w_ = 0, h_ = 0;
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> saved_;  // the canvas before a frame of disposal 3
  Rect shown_;
  int disposal_ = DISPOSAL_UNSPECIFIED;
  std::int32_t remaining_ = 0;
};

// The canvas, the number of frames and the loop count, from a pass over the file that skips the
// image data.
int surveyFrames(int fd, std::int32_t& w, std::int32_t& h, std::int32_t& frames,
                 std::int32_t& loops) {
  InputStream stream(fd, 0);
  int error = D_GIF_SUCCEEDED;
  GifFileType* gif = DGifOpen(&stream, readFromStream, &error);
  if (gif == nullptr) return errorCode(error);
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> owned(
      gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });
  w = gif->SWidth;
  h = gif->SHeight;
  FrameRecords records;
  for (frames = 0;; ++frames) {
    const int rc = nextFrame(gif, records);
    // A file that ends after a whole frame, without its trailer, shows the frames it has.
    if (rc == GBM_ERR_NOT_FOUND || (rc == GBM_ERR_READ && frames > 0)) break;
    if (rc != GBM_ERR_OK) return rc;
    if (liesOutsideScreen(*gif)) {
      os::noteFailure("GIF: frame %d lies outside its %d x %d screen", frames, gif->SWidth,
                      gif->SHeight);
      return GBM_ERR_BAD_DATA;
    }
    const GifImageDesc& frame = gif->Image;
    w = std::max<std::int32_t>(w, frame.Left + frame.Width);
    h = std::max<std::int32_t>(h, frame.Top + frame.Height);
    if (int skipped = skipFrameData(gif); skipped != GBM_ERR_OK) return skipped;
  }
  loops = records.loops;
  return frames == 0 ? GBM_ERR_NOT_FOUND : GBM_ERR_OK;
}

int openGifFrames(int fd, GBM& gbm, std::int32_t& frames, std::int32_t& loops,
                  std::unique_ptr<FrameReader>& reader) {
  std::int32_t w = 0, h = 0;
  if (int rc = surveyFrames(fd, w, h, frames, loops); rc != GBM_ERR_OK) return rc;
  gbm.w = w;
  gbm.h = h;
  gbm.bpp = 32;
  if (gbmImageBytes(w, h, 32) > GBM_MAX_IMAGE_BYTES) return GBM_ERR_BAD_SIZE;
  auto gif = std::make_unique<GifFrameReader>(fd);
  if (int rc = gif->open(w, h, frames); rc != GBM_ERR_OK) return rc;
  reader = std::move(gif);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

int writeBytes(GifFileType* gif, const GifByteType* in, int n) {
  static_cast<OutputStream*>(gif->UserData)->write(in, static_cast<std::size_t>(n));
  return n;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Screen, colour table, graphic control extension and image descriptor.
int writeHeaders(GifFileType* gif, const GBM& gbm, const GBMRGB* palette) {
  const int entries = 1 << gbm.bpp;
  GifColorType colours[256];
  for (int i = 0; i < entries; ++i) colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  std::unique_ptr<ColorMapObject, MapDeleter> table(GifMakeMapObject(entries, colours));
  if (table == nullptr) return GBM_ERR_MEM;

  const std::int32_t transparent = applicableTransparentIndex(gbm, palette);
  EGifSetGifVersion(gif, transparent >= 0);
  if (EGifPutScreenDesc(gif, gbm.w, gbm.h, gbm.bpp, 0, table.get()) != GIF_OK) {
    return errorCode(gif->Error);
  }
  if (transparent >= 0) {
    const GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparent};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
      return errorCode(gif->Error);
    }
  }
  if (EGifPutImageDesc(gif, 0, 0, gbm.w, gbm.h, false, nullptr) != GIF_OK) {
    return errorCode(gif->Error);
  }
  return GBM_ERR_OK;
}

int writeRows(GifFileType* gif, const GBM& gbm, const std::uint8_t* data) {
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  // giflib masks the pels of the line it is given in place, so each row is copied first.
  std::vector<GifPixelType> line(static_cast<std::size_t>(gbm.w));
  for (std::int32_t y = gbm.h - 1; y >= 0; --y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    for (std::int32_t x = 0; x < gbm.w; ++x) line[x] = gbmPackedIndex(row, x, gbm.bpp);
    if (EGifPutLine(gif, line.data(), gbm.w) != GIF_OK) return errorCode(gif->Error);
  }
  return GBM_ERR_OK;
}

int writeGif(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const OptionText&) {
  if (gbm.w > kMaxDimension || gbm.h > kMaxDimension) return GBM_ERR_BAD_SIZE;
  OutputStream out(fd);
  int error = E_GIF_SUCCEEDED;
  GifFileType* gif = EGifOpen(&out, writeBytes, &error);
  if (gif == nullptr) return errorCode(error);
  int rc = writeHeaders(gif, gbm, palette);
  if (rc == GBM_ERR_OK) rc = writeRows(gif, gbm, data);
  // Closing writes the trailer and frees the encoder in every case.
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  if (rc == GBM_ERR_OK && !closed) rc = errorCode(error);
  if (rc == GBM_ERR_OK && !out.flush()) rc = GBM_ERR_WRITE;
  return rc;
}


// An animation as full-canvas frames, each with its own colour table (quantise.h) and disposal 2,
// so that its transparent pels show the empty canvas, not the frame before it.
class GifFrameWriter final : public FrameWriter {
 public:
  explicit GifFrameWriter(int fd) : out_(fd) {}
  ~GifFrameWriter() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }
  GifFrameWriter(const GifFrameWriter&) = delete;
  GifFrameWriter& operator=(const GifFrameWriter&) = delete;

  int begin(const GBM& gbm, std::int32_t loops) {
    int error = E_GIF_SUCCEEDED;
    gif_ = EGifOpen(&out_, writeBytes, &error);
    if (gif_ == nullptr) return errorCode(error);
    w_ = gbm.w;
    h_ = gbm.h;
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, w_, h_, 8, 0, nullptr) != GIF_OK) return errorCode(gif_->Error);
    return loops == 1 ? GBM_ERR_OK : putLoopExtension(loops);
  }

  int add(const std::uint8_t* data, std::int32_t delayMs) override {
    QuantisedFrame frame = quantiseFrame(data, w_, h_);
    int bits = 1;
    while ((std::size_t{1} << bits) < frame.palette.size()) ++bits;
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < frame.palette.size(); ++i) {
      colours[i] = GifColorType{frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
    }
    std::unique_ptr<ColorMapObject, MapDeleter> table(GifMakeMapObject(1 << bits, colours));
    if (table == nullptr) return GBM_ERR_MEM;
    const int centiseconds = std::min(65535, (delayMs + 5) / 10);
    const GraphicsControlBlock control{DISPOSE_BACKGROUND, false, centiseconds,
                                       frame.transparentIndex};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif_, 0, 0, w_, h_, false, table.get()) != GIF_OK) {
      return errorCode(gif_->Error);
    }
    // The indices' rows are in the pels' order, bottom first; giflib masks each line in place.
    for (std::int32_t y = h_ - 1; y >= 0; --y) {
      GifPixelType* line = frame.indices.data() + static_cast<std::size_t>(y) * w_;
      if (EGifPutLine(gif_, line, w_) != GIF_OK) return errorCode(gif_->Error);
    }
    return GBM_ERR_OK;
  }

  int finish() override {
    int error = E_GIF_SUCCEEDED;
    const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
    gif_ = nullptr;
    if (!closed) return errorCode(error);
    return out_.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
  }

 private:
  // The NETSCAPE2.0 application extension: how many times the animation plays, 0 for ever.
  int putLoopExtension(std::int32_t loops) {
    const GifByteType count[3] = {1, static_cast<GifByteType>(loops & 0xFF),
                                  static_cast<GifByteType>(loops >> 8 & 0xFF)};
    const bool put = EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                     EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
                     EGifPutExtensionBlock(gif_, 3, count) == GIF_OK &&
                     EGifPutExtensionTrailer(gif_) == GIF_OK;
    return put ? GBM_ERR_OK : errorCode(gif_->Error);
  }

  OutputStream out_;
  GifFileType* gif_ = nullptr;
  std::int32_t w_ = 0, h_ = 0;
};

int createGifFrames(int fd, const GBM& gbm, std::int32_t loops, const OptionText&,
                    std::unique_ptr<FrameWriter>& writer) {
  if (gbm.w > kMaxDimension || gbm.h > kMaxDimension || loops > 65535) return GBM_ERR_BAD_SIZE;
  auto gif = std::make_unique<GifFrameWriter>(fd);
  if (int rc = gif->begin(gbm, loops); rc != GBM_ERR_OK) return rc;
  writer = std::move(gif);
  return GBM_ERR_OK;
}

}  // namespace

extern const Codec gifCodec = {
    "GIF", "CompuServe Graphics Interchange Format", "GIF",
    GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_WFRAMES,
    ImagesPerFile::Many,
    readGifHeader, writeGif, nullptr, openGifFrames, createGifFrames,
};

}  // namespace gbm
