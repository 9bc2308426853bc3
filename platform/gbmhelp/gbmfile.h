// The steps around the image-file library that every function reading or writing an image takes: a
// session of the library for the function's lifetime, the reading of an image file step by step or
// whole, and the writing of a whole file that replaces its target only once it is complete. The
// library's operations are arguments (the real ones unless a caller's tests stand in for them).
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/buffer.h"

namespace gbmhelp {

// Gbm_init for the lifetime of the object, then Gbm_deinit.
class GbmSession {
 public:
  explicit GbmSession(int (*init)() = Gbm_init, int (*deinit)() = Gbm_deinit) : deinit_(deinit) {
    init();
  }
  ~GbmSession() { deinit_(); }
  GbmSession(const GbmSession&) = delete;
  GbmSession& operator=(const GbmSession&) = delete;

 private:
  int (*deinit_)();
};

// The library's operations that read an image file.
struct GbmReadOperations {
  int (*guessFiletype)(const char* fn, int* ft) = Gbm_guess_filetype;
  int (*ioOpen)(const char* fn, int mode) = Gbm_io_open;
  int (*ioClose)(int fd) = Gbm_io_close;
  int (*readHeader)(const char* fn, int fd, int ft, GBM* gbm, const char* opt) = Gbm_read_header;
  int (*readReduced)(int fd, int ft, GBM* gbm, std::int32_t minW, std::int32_t minH) =
      Gbm_read_reduced;
  int (*readPalette)(int fd, int ft, GBM* gbm, GBMRGB* gbmrgb) = Gbm_read_palette;
  int (*readData)(int fd, int ft, GBM* gbm, std::uint8_t* data) = Gbm_read_data;
  int (*readFrames)(const char* fn, int fd, int ft, GBM* gbm, std::int32_t* frames,
                    std::int32_t* loops, const char* opt) = Gbm_read_frames;
  int (*readNextFrame)(int fd, int ft, const GBM* gbm, std::uint8_t* data,
                       std::int32_t* delayMs) = Gbm_read_next_frame;
  // Null for a stand-in library that reads every image whole (readStoredRows: that reads every
  // image shown a quarter turn away whole).
  int (*readRows)(int fd, int ft, GBM* gbm, const GbmRowSink* sink) = Gbm_read_rows;
  int (*readStoredRows)(int fd, int ft, GBM* gbm, const GbmRowSink* sink) = Gbm_read_stored_rows;
  int (*turnStored)(int fd, int ft, const GBM* gbm, const std::uint8_t* stored, std::int32_t w,
                    std::int32_t h, std::int32_t bpp, std::uint8_t* displayed) = Gbm_turn_stored;
};

// An image file read step by step, in the library's order: open, header, then (optionally) the
// reduced decode, palette and data. Between the steps a caller may look at the header and decide
// what comes next (its size rules, the size to decode at, whether to read on at all). The header
// and the palette are the caller's storage, which stays valid after the handle is closed; the
// handle is closed by close() or at the end of the reader's life.
class ImageFileReader {
 public:
  ImageFileReader(GBM& header, GBMRGB* palette, const GbmReadOperations& library = {})
      : library_(library), header_(header), palette_(palette) {}
  ~ImageFileReader() { close(); }
  ImageFileReader(const ImageFileReader&) = delete;
  ImageFileReader& operator=(const ImageFileReader&) = delete;

  // Opens the file, its type following from its name: GBM_ERR_OK; GBM_ERR_NOT_FOUND when the name
  // has no file type; GBM_ERR_READ when the file cannot be opened. The name must stay valid while
  // the file is open.
  int open(const char* fileName);
  // The library's steps on the open file, each answering the library's code.
  int readHeader(const char* options);
  int readReduced(std::int32_t minW, std::int32_t minH);
  int readPalette();
  int readData(std::uint8_t* data);
  // In place of readData: the rows band by band into `sink` (gbm.h); GBM_ERR_NOT_SUPP, with
  // nothing read, for an image that the library gives whole, which readData then reads.
  int readRows(const GbmRowSink& sink);
  // For an image shown a quarter turn away, in place of readRows: the stored rows into `sink`,
  // and then the turn of what the caller made of them (gbm.h); GBM_ERR_NOT_SUPP, with nothing
  // read, for another image or one that the library gives whole.
  int readStoredRows(const GbmRowSink& sink);
  int turnStored(const std::uint8_t* stored, std::int32_t w, std::int32_t h, std::int32_t bpp,
                 std::uint8_t* displayed);
  // In place of readHeader, for an animation: the canvas into the header (32 bpp), then its frames
  // one at a time (gbm.h).
  int readFrames(const char* options, std::int32_t& frames, std::int32_t& loops);
  int readNextFrame(std::uint8_t* data, std::int32_t& delayMs);
  void close();

 private:
  GbmReadOperations library_;
  GBM& header_;
  GBMRGB* palette_;
  const char* fileName_ = nullptr;
  int fileType_ = 0;
  int fd_ = -1;
};

// An image read whole: its header, palette and pels in the layout of gbm.h.
struct ImageFile {
  GBM header{};
  GBMRGB palette[256]{};
  Buffer<std::uint8_t> data;
};

// Reads the image of `fileName`, with `options` for its reader, into `image`: GBM_ERR_OK, or the
// code of the first step that failed (those of ImageFileReader; GBM_ERR_BAD_SIZE for pels of more
// than `maxDataBytes`, GBM_ERR_MEM when there is no memory for them). The file is closed either way.
int readImageFile(const char* fileName, const char* options, ImageFile& image,
                  std::uint64_t maxDataBytes = GBM_MAX_IMAGE_BYTES);

using GbmWrite = int (*)(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
                         const std::uint8_t* data, const char* opt);

// Writes the image as file type `fileType` (with `options` for its writer) into a temporary file
// beside `fileName`, which takes the place of `fileName` only once it is complete. Answers
// GBM_ERR_OK when the file is written and in place; the writer's code when it fails (among them
// GBM_ERR_BAD_OPTION, an option value it cannot use); GBM_ERR_WRITE when the file could not be
// created or put in place. On every failure an existing file of that name keeps its content and no
// partial file stays behind.
int writeImageFile(const char* fileName, int fileType, const GBM& gbm, const GBMRGB* palette,
                   const std::uint8_t* data, const char* options, GbmWrite write = Gbm_write);

// The frames of an animation to write, one at a time.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame's 32 bpp pels and delay: GBM_ERR_OK; GBM_ERR_NOT_FOUND after the last frame;
  // any other code stops the write. The pels stay valid until the next call.
  virtual int next(const std::uint8_t*& data, std::int32_t& delayMs) = 0;
};

// Writes the frames of `source`, each of gbm.w by gbm.h pels at 32 bpp, as an animation of file
// type `fileType` that plays `loops` times (0 for ever), into a temporary file that takes the
// place of `fileName` once complete, as writeImageFile does. Answers as writeImageFile, or the
// source's code when it fails.
int writeFramesFile(const char* fileName, int fileType, const GBM& gbm, std::int32_t loops,
                    const char* options, FrameSource& source);

}  // namespace gbmhelp
