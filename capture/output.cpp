/*
 * Turns the outcomes of GBM's format lookup and file writing into capture result codes.
 */
#include "capture/output.h"

#include "capture/result_codes.h"
#include "platform/gbmhelp/gbmfile.h"

namespace vesmarin {

const char* writeCapture(const var& target, const GBM& header, const GBMRGB* palette,
                         const std::uint8_t* pels) {
  int fileType = 0;
  // Looked up first, so a name without a known format returns before any writing.
  if (Gbm_guess_filetype(target, &fileType) != 0) return capture_result::noFileType;
  const int written = gbmhelp::writeImageFile(target, fileType, header, palette, pels, "");
  return written == GBM_ERR_OK ? capture_result::written : capture_result::targetNotWritten;
}

}  // namespace vesmarin
