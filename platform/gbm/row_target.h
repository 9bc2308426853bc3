// Where a reader puts the rows it decodes: the caller's whole buffer (Gbm_read_data) or, band by
// band, a caller's sink (Gbm_read_rows). A reader written against RowTarget serves both. Internal
// to platform/gbm.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbm {

class RowTarget {
 public:
  virtual ~RowTarget() = default;
  // Before the first row: the direction of the rows and the most rows of a band; a non-zero
  // answer stops the read with that code.
  virtual int begin(bool topDown, std::int32_t bandRows) = 0;
  // The storage of row y (0 the bottom row) of the band being decoded.
  virtual std::uint8_t* row(std::int32_t y) = 0;
  // Rows [first, first + count) are complete.
  virtual void ready(std::int32_t first, std::int32_t count) = 0;
};

// The rows of a whole image in the caller's buffer, in the layout of gbm.h.
class ImageRows final : public RowTarget {
 public:
  ImageRows(std::uint8_t* data, std::int64_t w, std::int32_t bpp)
      : data_(data), stride_(gbmRowStride(w, bpp)) {}
  int begin(bool, std::int32_t) override { return GBM_ERR_OK; }
  std::uint8_t* row(std::int32_t y) override {
    return data_ + stride_ * static_cast<std::uint64_t>(y);
  }
  void ready(std::int32_t, std::int32_t) override {}

 private:
  std::uint8_t* data_;
  std::uint64_t stride_;
};

// The rows handed to a caller's sink.
class SinkRows final : public RowTarget {
 public:
  explicit SinkRows(const GbmRowSink& sink) : sink_(sink) {}
  int begin(bool topDown, std::int32_t bandRows) override {
    return sink_.begin(sink_.context, topDown ? 1 : 0, bandRows);
  }
  std::uint8_t* row(std::int32_t y) override { return sink_.row(sink_.context, y); }
  void ready(std::int32_t first, std::int32_t count) override {
    sink_.ready(sink_.context, first, count);
  }

 private:
  const GbmRowSink& sink_;
};

}  // namespace gbm
