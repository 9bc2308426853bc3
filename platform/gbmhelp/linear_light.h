// Resampling in linear light: the samples are decoded from sRGB (IEC 61966-2-1) into 16-bit
// linear light with a table, resampled by the 16-bit passes (48 or 64 bpp, alpha-weighted where
// there is alpha), and encoded back to sRGB at the source's width with a table. Alpha is not
// decoded (it is a coverage, not a light level).
#pragma once

#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/resample.h"

namespace gbmhelp {

// As resample(), for the layouts Gray8 (through three equal 16-bit samples), Bgr8, Bgra8, Bgr16
// and Bgra16; false when there is no memory.
bool resampleLinear(const SourceImage& src, const OutputImage& dst, Layout layout,
                    const KernelDef& kernel);

}  // namespace gbmhelp
