// The scalers: nearest-neighbour sampling and resampling with eleven standard filter kernels.
//
// Buffers hold pixel data in the layout of platform/gbm/gbm.h: rows bottom first, each padded to a
// multiple of 4 bytes ((w * bpp + 31) / 32 * 4), 1 and 4 bpp rows bit-packed most significant bits
// first, 24 bpp pels blue, green, red, 32 bpp blue, green, red, alpha, 48 and 64 bpp the same with
// 16-bit samples in host byte order. The source is only read; every byte of every output row is
// written, the bits and bytes that pad a row included (they are set to 0), so the same call always
// gives the same bytes.
//
// Every scaler answers ScaleOk (0) on success and one of the other ScaleResult codes on failure;
// a failing call leaves the output buffer and the output palette untouched.
//
// Filtered resampling, common to filteredScaleGray and filteredScaleColour:
// - Separable: each axis is resampled on its own, with the filter's weights computed once per
//   call and normalised to a sum of 1 for every output pel.
// - Positions are pixel-centred: output pel i of an axis scaled from n to m pels is centred on
//   source position (i + 0.5) * n / m, the centre of source pel j being j + 0.5.
// - When an axis is reduced by a factor f, the kernel is stretched by f (its support widens by f),
//   so that the result is antialiased; when it is enlarged, the kernel keeps its size.
// - An axis whose size does not change is copied unchanged, even with a smoothing kernel.
// - At the image's edges the window of taps is cut to the pels that exist and the remaining
//   weights are renormalised to a sum of 1 (no padding, no mirroring).
// - Results are rounded to the nearest level and clamped to the sample range.
// - 8-bit samples are filtered in fixed point with enough precision and guard bits that every
//   result lies within 1 level of the exact result rounded; 16-bit samples are filtered in 32-bit
//   floating point.
// - 32 and 64 bpp images are filtered alpha-weighted (premultiplied): each pel's colour counts in
//   proportion to its alpha, so the colour of transparent pels never bleeds into visible ones.
//   Every pel also carries a tiny weight floor of 2^-40 of full alpha; where all pels under the
//   kernel are fully transparent that floor decides, and the output keeps the plain filtered colour
//   of the source instead of black (an image whose alpha channel is unused, all 0, is scaled
//   like one without alpha). Output alpha is filtered like any other sample. Any other output pel
//   whose alpha rounds to 0 (a trace of a nearby visible pel, or the ringing of a sharp kernel
//   next to one) is black.
// - Memory: besides its weight tables, a call takes a few rows per worker and no intermediate
//   image (both passes are streamed row by row); the gray scaler also takes one 8-bit copy of
//   the source unless it is an 8-bit image whose palette is the identity ramp.
// - Large images are scaled by worker threads, as many as the process may run on (its CPU
//   affinity), started and joined within the call; small images are scaled on the calling thread.
//   The output is bit-identical whatever the number of threads and whatever the processor's
//   vector unit.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

enum ScaleResult : int {
  ScaleOk = 0,
  ScaleBadArgument = 1,  // a null buffer or palette, a width or height below 1, or (filtered
                         //   scalers) a width above kMaxFilteredWidth
  ScaleBadDepth = 2,     // a bits-per-pixel value the scaler does not take
  ScaleBadFilter = 3,    // a filter id that is not a ScaleFilter
  ScaleNotGray = 4,      // a source palette entry that the depth can address is not gray
  ScaleNoMemory = 5,     // no memory for the scaler's own tables and rows
};

// The widest source or output that the filtered scalers take: their row arithmetic counts
// samples in 32 bits.
inline constexpr std::int32_t kMaxFilteredWidth = 1 << 27;

// The filter ids of filteredScaleGray and filteredScaleColour. Kernels are functions of the
// distance x between a source pel's centre and the output pel's centre, in source pels (in
// stretched units when reducing); "support" is the distance beyond which a kernel is 0.
enum class ScaleFilter : std::int32_t {
  Box = 1,         // 1 for -0.5 <= x < 0.5; support 0.5
  Triangle = 2,    // tent 1 - |x|, linear interpolation; support 1
  Bell = 3,        // quadratic B-spline 3/4 - x^2, then (|x| - 3/2)^2 / 2; support 1.5
  BSpline = 4,     // cubic B-spline (Mitchell-Netravali B = 1, C = 0), smooth; support 2
  Mitchell = 5,    // Mitchell-Netravali cubic with B = C = 1/3; support 2
  Lanczos = 6,     // sinc(x) sinc(x / 3), 3 lobes; support 3
  Blackman = 7,    // sinc(x) (0.42 + 0.5 cos(pi x / 3) + 0.08 cos(2 pi x / 3)); support 3
  CatmullRom = 8,  // Catmull-Rom cubic (B = 0, C = 1/2), interpolating; support 2
  Quadratic = 9,   // interpolating quadratic 1 - 2x^2, then x^2 - 5|x|/2 + 3/2; support 1.5
  Gaussian = 10,   // exp(-x^2 / (2 sigma^2)), sigma = 0.5, cut at 4 sigma; support 2
  Kaiser = 11,     // sinc(x) I0(b sqrt(1 - (x / 3)^2)) / I0(b), Kaiser window b = 6.5; support 3
};
// The ids run without gaps from ScaleFilter::Box to this one.
inline constexpr ScaleFilter kLastScaleFilter = ScaleFilter::Kaiser;

// Nearest-neighbour sampling: output pel (x, y) takes the source pel whose area holds the output
// pel's centre, that is column floor((x + 0.5) * sw / dw) and row floor((y + 0.5) * sh / dh).
// `bpp` is 1, 4, 8, 24, 32, 48 or 64, the same for source and output; palette indices are copied
// unchanged, so the source palette stays valid for the output. Equal sizes copy the pels.
int simpleScale(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
                std::int32_t dw, std::int32_t dh, std::int32_t bpp);

// Filtered resampling of a palette image whose palette is gray. The source has `sbpp` 1, 4 or 8
// and every palette entry it can address (2, 16 or 256) must have three equal components; each
// pel's gray level is its entry's level, so the palette need not be an ordered ramp. The output
// has 8 bits per pixel holding gray levels, and all 256 entries of `dstPalette` are written as the
// ramp (v, v, v). `srcPalette` and `dstPalette` may be the same array.
int filteredScaleGray(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::int32_t sbpp,
                      const GBMRGB* srcPalette, std::uint8_t* dst, std::int32_t dw, std::int32_t dh,
                      GBMRGB* dstPalette, std::int32_t filter);

// Filtered resampling of a true-colour image of `bpp` 24, 32, 48 or 64, the same for source and
// output; each component is filtered on its own (alpha-weighted at 32 and 64 bpp, see above).
int filteredScaleColour(const std::uint8_t* src, std::int32_t sw, std::int32_t sh,
                        std::uint8_t* dst, std::int32_t dw, std::int32_t dh, std::int32_t bpp,
                        std::int32_t filter);

// The same two in linear light: the samples are decoded from sRGB to linear light, filtered in
// 16 bits per channel (the passes of 48 and 64 bpp, alpha-weighted where there is alpha) and
// encoded back to sRGB at the source's sample width; alpha is filtered as it is. Averaging light
// instead of its encoding keeps the brightness of fine detail: a pattern of black and white
// lines halved gives level 188, not 128. Memory: besides the scaler's own, a 16-bit copy of the
// source (3 samples a pel, 4 with alpha; gray too) and, for 8-bit samples, one of the output.
// Arguments and results as above.
int linearScaleGray(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::int32_t sbpp,
                    const GBMRGB* srcPalette, std::uint8_t* dst, std::int32_t dw, std::int32_t dh,
                    GBMRGB* dstPalette, std::int32_t filter);
int linearScaleColour(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
                      std::int32_t dw, std::int32_t dh, std::int32_t bpp, std::int32_t filter);
