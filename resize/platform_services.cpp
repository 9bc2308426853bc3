#include "platform/gbmhelp/gbmmem.h"
#include "platform/gbmhelp/gbmscale.h"
#include "resize/services.h"

namespace vesmarin {

const ResizeServices& platformServices() {
  static constexpr ResizeServices services = {
      Gbm_init,
      Gbm_deinit,
      gbmhelp::GbmReadOperations{},
      Gbm_query_filetype,
      Gbm_write,
      Gbm_flatten_transparent_index,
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
