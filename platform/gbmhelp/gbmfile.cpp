#include "platform/gbmhelp/gbmfile.h"

#include "platform/os/files.h"

namespace gbmhelp {

bool writeImageFile(const char* fileName, int fileType, const GBM& gbm, const GBMRGB* palette,
                    const std::uint8_t* data, const char* options, GbmWrite write) {
  os::ReplacementFile file(fileName);
  if (file.fd() < 0) return false;
  if (write(fileName, file.fd(), fileType, &gbm, palette, data, options) != 0) return false;
  return file.commit();
}

}  // namespace gbmhelp
