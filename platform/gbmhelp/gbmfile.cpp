/*
 * Hands the writer a replacement file's descriptor and commits that file only on success.
 */
#include "platform/gbmhelp/gbmfile.h"

#include "platform/os/files.h"

namespace gbmhelp {

int writeImageFile(const char* fileName, int fileType, const GBM& gbm, const GBMRGB* palette,
                   const std::uint8_t* data, const char* options, GbmWrite write) {
  os::ReplacementFile file(fileName);
  if (file.fd() < 0) return GBM_ERR_WRITE;
  const int written = write(fileName, file.fd(), fileType, &gbm, palette, data, options);
  // Returning before commit keeps the old file; the caller sees the writer's code.
  if (written != GBM_ERR_OK) return written;
  return file.commit() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace gbmhelp
