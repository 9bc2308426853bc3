#include "capture/output.h"

#include "capture/result_codes.h"
#include "platform/os/files.h"

namespace vesmarin {

const char* writeCapture(const var& target, const GBM& header, const GBMRGB* palette,
                         const std::uint8_t* pels) {
  int fileType = 0;
  if (Gbm_guess_filetype(target, &fileType) != 0) return capture_result::noFileType;
  os::ReplacementFile file(target);
  if (file.fd() < 0) return capture_result::targetNotWritten;
  if (Gbm_write(target, file.fd(), fileType, &header, palette, pels, "") != 0) {
    return capture_result::targetNotWritten;
  }
  return file.commit() ? capture_result::written : capture_result::targetNotWritten;
}

}  // namespace vesmarin
