#include "platform/gbmhelp/gbmmem.h"
#include "platform/gbmhelp/gbmscale.h"
#include "resize/services.h"

namespace vesmarin {

const ResizeServices& platformServices() {
  static constexpr ResizeServices services = {
      Gbm_init,
      Gbm_deinit,
      Gbm_guess_filetype,
      Gbm_query_filetype,
      Gbm_io_open,
      Gbm_io_close,
      Gbm_read_header,
      Gbm_read_reduced,
      Gbm_read_palette,
      Gbm_read_data,
      Gbm_write,
      [](std::size_t bytes) { return bufferAlloc(bytes); },
      gbmmem_free,
      simpleScale,
      filteredScaleGray,
      filteredScaleColour,
      linearScaleGray,
      linearScaleColour,
  };
  return services;
}

}  // namespace vesmarin
