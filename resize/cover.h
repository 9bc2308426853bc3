// Where `cover` cuts its window out of the scaled image: around the centre, around the most
// interesting region (`crop=attention`) or around the region of the highest entropy
// (`crop=entropy`). The decision is made on a small copy of the scaled image, at most
// kAnalysisSide cells on its longer side, so it costs a fraction of the scaling.
#pragma once

#include <cstdint>

#include "resize/finish.h"
#include "resize/pels.h"
#include "resize/request.h"

namespace vesmarin {

inline constexpr std::int64_t kAnalysisSide = 512;

// The width x height window (each at most the image's) that `anchor` keeps of `image`.
Window chooseWindow(const PelImage& image, std::int64_t width, std::int64_t height,
                    CropAnchor anchor);

}  // namespace vesmarin
