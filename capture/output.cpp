#include "capture/output.h"

#include "platform/gbmhelp/gbmfile.h"

namespace vesmarin {

const char* writeCapture(const var& target, const GBM& header, const GBMRGB* palette,
                         const std::uint8_t* pels) {
  int fileType = 0;
  if (Gbm_guess_filetype(target, &fileType) != 0) return "11";
  return gbmhelp::writeImageFile(target, fileType, header, palette, pels, "") ? "0" : "29";
}

}  // namespace vesmarin
