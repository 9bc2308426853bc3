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
// table makes the read fail. GIF stores no resolution.
//
// Writing: 1, 4 and 8 bpp as one frame with a colour table of 2, 16 or 256 entries, and a graphic
// control extension (GIF89a) for the applicable transparent index. GIF images are at most 65535
// pels wide and high.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/io.h"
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

// Stores index `v` at pel `x` of a row of 1, 4 or 8 bpp.
void putIndex(std::uint8_t* row, std::int64_t x, int bpp, std::uint8_t v) {
  if (bpp == 8) {
    row[x] = v;
    return;
  }
  const int perByte = 8 / bpp;
  const int shift = 8 - bpp * (1 + static_cast<int>(x % perByte));
  std::uint8_t& byte = row[x / perByte];
  byte = static_cast<std::uint8_t>((byte & ~(((1 << bpp) - 1) << shift)) | v << shift);
}

std::uint8_t getIndex(const std::uint8_t* row, std::int64_t x, int bpp) {
  if (bpp == 8) return row[x];
  const int perByte = 8 / bpp;
  const int shift = 8 - bpp * (1 + static_cast<int>(x % perByte));
  return static_cast<std::uint8_t>(row[x / perByte] >> shift & ((1 << bpp) - 1));
}

// A byte whose every pel holds index `v`.
std::uint8_t repeatedIndex(int bpp, std::uint8_t v) {
  return bpp == 8 ? v : bpp == 4 ? static_cast<std::uint8_t>(v * 0x11) : v ? 0xFF : 0x00;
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

 private:
  static int readBytes(GifFileType* gif, GifByteType* out, int n);
  int failure() const { return errorCode(gif_->Error); }
  int findFrame(int index, GraphicsControlBlock& control);
  int skipExtension(int code, GifByteType* block, GraphicsControlBlock& control);
  void describeFrame(const GraphicsControlBlock& control, GBM& gbm);

  InputStream stream_;
  GifFileType* gif_ = nullptr;
  bool dataRead_ = false;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  std::uint8_t fill_ = 0;
  int entries_ = 0;  // of the frame's colour table
  GBMRGB palette_[256] = {};
};

int GifReader::readBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* stream = static_cast<InputStream*>(gif->UserData);
  return n > 0 && stream->read(out, static_cast<std::size_t>(n)) ? n : 0;
}

// Reads an extension to its end, keeping what a graphic control extension says. A malformed one
// is ignored, as viewers do.
int GifReader::skipExtension(int code, GifByteType* block, GraphicsControlBlock& control) {
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    DGifExtensionToGCB(block[0], block + 1, &control);
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return failure();
  }
  return GBM_ERR_OK;
}

// Reads up to the image descriptor of frame `index`, skipping the data of the frames before it.
// `control` is the graphic control extension that belongs to that frame.
int GifReader::findFrame(int index, GraphicsControlBlock& control) {
  const GraphicsControlBlock none{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  control = none;
  for (int frame = 0;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif_, &type) != GIF_OK) return failure();
    if (type == TERMINATE_RECORD_TYPE) return GBM_ERR_NOT_FOUND;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return failure();
      if (int rc = skipExtension(code, block, control); rc != GBM_ERR_OK) return rc;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return GBM_ERR_BAD_DATA;
    if (DGifGetImageDesc(gif_) != GIF_OK) return failure();
    if (frame++ == index) return GBM_ERR_OK;
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) != GIF_OK) return failure();
    while (block != nullptr) {
      if (DGifGetCodeNext(gif_, &block) != GIF_OK) return failure();
    }
    control = none;
  }
}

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

// True when the frame has no pel on a screen that has pels. (A screen of no pels, which some
// writers declare, leaves the frame's own extent as the image.)
bool liesOutsideScreen(const GifFileType& gif) {
  const GifImageDesc& frame = gif.Image;
  const bool screenHasPels = gif.SWidth > 0 && gif.SHeight > 0;
  return screenHasPels && (frame.Left >= gif.SWidth || frame.Top >= gif.SHeight);
}

int GifReader::readHeader(const ReadOptions& options, GBM& gbm) {
  int error = D_GIF_SUCCEEDED;
  gif_ = DGifOpen(&stream_, readBytes, &error);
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
  const bool coversRows = frame.Left == 0 && frame.Width == w_;
  // Indices can only lie beyond a table of fewer than 256 entries.
  const bool checkIndices = entries_ < 256;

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
      if (DGifGetLine(gif_, line.data(), frame.Width) != GIF_OK) return failure();
      if (checkIndices && highestIndex(line.data(), frame.Width, 8) >= entries_) {
        return GBM_ERR_BAD_DATA;
      }
      std::uint8_t* row = rowAt(data, stride, h_ - 1 - (frame.Top + y));
      if (!coversRows) std::memset(row, fill, stride);
      if (bpp_ == 8) {
        std::memcpy(row + frame.Left, line.data(), line.size());
      } else {
        for (int x = 0; x < frame.Width; ++x) putIndex(row, frame.Left + x, bpp_, line[x]);
      }
    }
  }
  // The rows above the frame, then those below it (the image's rows are stored bottom-up).
  const std::uint64_t above = static_cast<std::uint64_t>(frame.Top);
  const std::uint64_t below = static_cast<std::uint64_t>(h_ - frame.Top - frame.Height);
  std::memset(rowAt(data, stride, h_ - frame.Top), fill, stride * above);
  std::memset(data, fill, stride * below);
  return GBM_ERR_OK;
}

int readGifHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto gif = std::make_unique<GifReader>(fd);
  if (int rc = gif->readHeader(options, gbm); rc != GBM_ERR_OK) return rc;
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
    for (std::int32_t x = 0; x < gbm.w; ++x) line[x] = getIndex(row, x, gbm.bpp);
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

}  // namespace

extern const Codec gifCodec = {
    "GIF", "CompuServe Graphics Interchange Format", "GIF", GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8,
    ImagesPerFile::Many,
    readGifHeader, writeGif,
};

}  // namespace gbm
