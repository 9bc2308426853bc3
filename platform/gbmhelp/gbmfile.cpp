#include "platform/gbmhelp/gbmfile.h"

#include "platform/os/failure.h"
#include "platform/os/files.h"

namespace gbmhelp {

int ImageFileReader::open(const char* fileName) {
  close();
  if (library_.guessFiletype(fileName, &fileType_) != GBM_ERR_OK) return GBM_ERR_NOT_FOUND;
  fd_ = library_.ioOpen(fileName, GBM_O_RDONLY);
  if (fd_ < 0) return GBM_ERR_READ;
  fileName_ = fileName;
  return GBM_ERR_OK;
}

int ImageFileReader::readHeader(const char* options) {
  return library_.readHeader(fileName_, fd_, fileType_, &header_, options);
}

int ImageFileReader::readReduced(std::int32_t minW, std::int32_t minH) {
  return library_.readReduced(fd_, fileType_, &header_, minW, minH);
}

int ImageFileReader::readPalette() {
  return library_.readPalette(fd_, fileType_, &header_, palette_);
}

int ImageFileReader::readData(std::uint8_t* data) {
  return library_.readData(fd_, fileType_, &header_, data);
}

int ImageFileReader::readRows(const GbmRowSink& sink) {
  if (library_.readRows == nullptr) return GBM_ERR_NOT_SUPP;
  return library_.readRows(fd_, fileType_, &header_, &sink);
}

int ImageFileReader::readStoredRows(const GbmRowSink& sink) {
  if (library_.readStoredRows == nullptr) return GBM_ERR_NOT_SUPP;
  return library_.readStoredRows(fd_, fileType_, &header_, &sink);
}

int ImageFileReader::turnStored(const std::uint8_t* stored, std::int32_t w, std::int32_t h,
                                std::int32_t bpp, std::uint8_t* displayed) {
  return library_.turnStored(fd_, fileType_, &header_, stored, w, h, bpp, displayed);
}

int ImageFileReader::readFrames(const char* options, std::int32_t& frames, std::int32_t& loops) {
  return library_.readFrames(fileName_, fd_, fileType_, &header_, &frames, &loops, options);
}

int ImageFileReader::readNextFrame(std::uint8_t* data, std::int32_t& delayMs) {
  return library_.readNextFrame(fd_, fileType_, &header_, data, &delayMs);
}

void ImageFileReader::close() {
  if (fd_ >= 0) library_.ioClose(fd_);
  fd_ = -1;
}

int readImageFile(const char* fileName, const char* options, ImageFile& image,
                  std::uint64_t maxDataBytes) {
  ImageFileReader reader(image.header, image.palette);
  if (int rc = reader.open(fileName); rc != GBM_ERR_OK) return rc;
  if (int rc = reader.readHeader(options); rc != GBM_ERR_OK) return rc;
  if (int rc = reader.readPalette(); rc != GBM_ERR_OK) return rc;
  const GBM& gbm = image.header;
  const std::uint64_t bytes = gbmImageBytes(gbm.w, gbm.h, gbm.bpp);
  if (bytes > maxDataBytes) {
    os::noteFailure("%s: %llu bytes of pels, more than the %llu allowed", fileName,
                    static_cast<unsigned long long>(bytes),
                    static_cast<unsigned long long>(maxDataBytes));
    return GBM_ERR_BAD_SIZE;
  }
  if (!image.data.allocateRowsUninitialised(gbmRowStride(gbm.w, gbm.bpp),
                                            static_cast<std::size_t>(gbm.h))) {
    os::noteFailure("%s: no memory for %llu bytes of pels", fileName,
                    static_cast<unsigned long long>(bytes));
    return GBM_ERR_MEM;
  }
  return reader.readData(image.data.data());
}

int writeImageFile(const char* fileName, int fileType, const GBM& gbm, const GBMRGB* palette,
                   const std::uint8_t* data, const char* options, GbmWrite write) {
  os::ReplacementFile file(fileName);
  if (file.fd() < 0) return GBM_ERR_WRITE;
  const int written = write(fileName, file.fd(), fileType, &gbm, palette, data, options);
  // Returning before commit keeps the old file; the caller sees the writer's code.
  if (written != GBM_ERR_OK) return written;
  return file.commit() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

// The frames of `source` through an animation begun on `fd`, which this ends also when it fails,
// so that the library lets go of the writer (the temporary file is dropped then).
int writeFrames(int fd, FrameSource& source) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    std::int32_t delayMs = 0;
    int rc = source.next(data, delayMs);
    if (rc == GBM_ERR_NOT_FOUND) return Gbm_write_frames_end(fd);
    if (rc == GBM_ERR_OK) rc = Gbm_write_next_frame(fd, data, delayMs);
    if (rc != GBM_ERR_OK) {
      Gbm_write_frames_end(fd);
      return rc;
    }
  }
}

int writeFramesFile(const char* fileName, int fileType, const GBM& gbm, std::int32_t loops,
                    const char* options, FrameSource& source) {
  os::ReplacementFile file(fileName);
  if (file.fd() < 0) return GBM_ERR_WRITE;
  int written = Gbm_write_frames_begin(fileName, file.fd(), fileType, &gbm, loops, options);
  if (written == GBM_ERR_OK) written = writeFrames(file.fd(), source);
  if (written != GBM_ERR_OK) return written;
  return file.commit() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace gbmhelp
