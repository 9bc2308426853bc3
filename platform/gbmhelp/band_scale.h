// The scalers for a source that arrives in bands of rows, as a decoder makes them: memory is the
// output, a window of source rows and the scaler's tables, whatever the source's size.
//
// Each output row is made as soon as the source rows that its filter window reads have arrived,
// with the arithmetic of the whole-image scalers (gbmscale.h), so the output is byte for byte
// the one that simpleScale, filteredScaleGray, filteredScaleColour, linearScaleGray or
// linearScaleColour make of the whole image. Rows come in one direction, from the top or from
// the bottom, each band right after the one before it.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/buffer.h"

namespace gbmhelp {

enum class ScaleMethod { Nearest, Filtered, Linear };

// A scale of a source of sw x sh pels of `sbpp` bits (the depths of gbm.h) to dw x dh pels.
struct BandScale {
  ScaleMethod method;
  std::int32_t filter;  // a ScaleFilter id, for the filtered methods
  std::int32_t sw;
  std::int32_t sh;
  std::int32_t sbpp;
  const GBMRGB* palette;  // the source's, for 1, 4 and 8 bpp
  std::int32_t dw;
  std::int32_t dh;
};

// The output's depth: the source's for nearest neighbour and true colour; 8 (gray levels) for a
// filtered palette image whose palette is gray, 24 for one whose palette is not.
std::int32_t bandScaleOutputBpp(const BandScale& scale);

class BandScaler {
 public:
  BandScaler();
  ~BandScaler();
  BandScaler(const BandScaler&) = delete;
  BandScaler& operator=(const BandScaler&) = delete;

  // Checks the scale as the whole-image scalers do and takes the scaler's memory; answers a
  // ScaleResult, ScaleNoMemory also when the window of source rows would take more than the 4 GiB
  // of one pixel buffer (a target far flatter than its source). `dst` takes dh rows of dw pels at bandScaleOutputBpp(scale), in the layout of
  // gbm.h; `dstPalette` receives the gray ramp of a gray output. Rows arrive from the top when
  // `topDown`, else from the bottom, in bands of at most `bandRows` rows.
  int begin(const BandScale& scale, std::uint8_t* dst, GBMRGB* dstPalette, bool topDown,
            std::int32_t bandRows);
  // Where source row y (0 the bottom row) of the band being filled goes, in the source's layout.
  std::uint8_t* row(std::int32_t y);
  // Source rows [first, first + count) are filled; the output rows they complete are made.
  void ready(std::int32_t first, std::int32_t count);
  // ScaleOk once every source row has arrived and every output row is made; ScaleBadArgument
  // when rows are missing.
  int finish();

  struct State;

 private:
  State* state_;
};

}  // namespace gbmhelp
