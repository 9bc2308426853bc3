#include "capture/output.h"

#include "platform/os/files.h"

namespace vesmarin {

const char* writeCapture(const var& target, const GBM& header, const GBMRGB* palette,
                         const std::uint8_t* pels) {
  int fileType = 0;
  if (Gbm_guess_filetype(target, &fileType) != 0) return "11";
  os::ReplacementFile file(target);
  if (file.fd() < 0) return "29";
  if (Gbm_write(target, file.fd(), fileType, &header, palette, pels, "") != 0) return "29";
  return file.commit() ? "0" : "29";
}

}  // namespace vesmarin
