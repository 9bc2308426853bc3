// Resampling in linear light: the samples are decoded from sRGB (IEC 61966-2-1) into 16-bit
// linear light with a table, resampled by the 16-bit passes (48 or 64 bpp, alpha-weighted where
// there is alpha), and encoded back to sRGB at the source's width with a table. Alpha is not
// decoded (it is a coverage, not a light level).
#pragma once

#include <cstdint>

#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/resample.h"

namespace gbmhelp {

// As resample(), for the layouts Gray8 (through three equal 16-bit samples), Bgr8, Bgra8, Bgr16
// and Bgra16; false when there is no memory.
bool resampleLinear(const SourceImage& src, const OutputImage& dst, Layout layout,
                    const KernelDef& kernel);

// Its steps for a row at a time: the 16-bit layout that `layout` is resampled in (Bgra16 with
// alpha, else Bgr16), a row of `layout` decoded into it, and a resampled row encoded back.
Layout linearLayoutOf(Layout layout);
void decodeLinearRow(const std::uint8_t* in, std::int32_t width, Layout layout, std::uint16_t* out);
void encodeLinearRow(const std::uint16_t* in, std::int32_t width, Layout layout, std::uint8_t* out);

}  // namespace gbmhelp
