#include "platform/gbm/codecs/webp/webp_animation.h"

#include <algorithm>

namespace gbm {

std::unique_ptr<WebpAnimation> WebpAnimation::parse(const std::vector<std::uint8_t>& file) {
  const WebPData data{file.data(), file.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
  if (demux == nullptr || (state != WEBP_DEMUX_PARSED_HEADER && state != WEBP_DEMUX_DONE)) {
    WebPDemuxDelete(demux);
    return nullptr;
  }
  return std::unique_ptr<WebpAnimation>(new WebpAnimation(file, demux, state == WEBP_DEMUX_DONE));
}

WebpAnimation::WebpAnimation(const std::vector<std::uint8_t>& file, WebPDemuxer* demux,
                             bool complete)
    : data_{file.data(), file.size()},
      demux_(demux),
      complete_(complete),
      width_(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
      height_(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)),
      frameCount_(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT)),
      loopCount_(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT)) {}

WebpAnimation::~WebpAnimation() {
  WebPAnimDecoderDelete(decoder_);
  WebPDemuxDelete(demux_);
}

int WebpAnimation::frameDuration(std::uint32_t index) const {
  WebPIterator frame;
  // The demuxer counts frames from 1.
  if (index >= frameCount_ || !WebPDemuxGetFrame(demux_, static_cast<int>(index) + 1, &frame)) {
    return -1;
  }
  const int duration = frame.duration;
  WebPDemuxReleaseIterator(&frame);
  return duration;
}

std::uint64_t WebpAnimation::unpaintedPels() const {
  const std::uint64_t canvas = std::uint64_t{width_} * height_;
  // The part of [offset, offset + length) that lies within [0, size).
  const auto within = [](int offset, int length, std::uint32_t size) -> std::uint64_t {
    const std::uint64_t from = std::min<std::uint64_t>(static_cast<std::uint32_t>(offset), size);
    return std::min<std::uint64_t>(from + static_cast<std::uint32_t>(length), size) - from;
  };
  std::uint64_t painted = 0;
  WebPIterator frame;
  if (WebPDemuxGetFrame(demux_, 1, &frame)) {
    do {
      painted += within(frame.x_offset, frame.width, width_) *
                 within(frame.y_offset, frame.height, height_);
    } while (painted < canvas && WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  return canvas > painted ? canvas - painted : 0;
}

std::uint64_t WebpAnimation::composingBytes() const {
  return std::uint64_t{2} * 4 * width_ * height_;
}

bool WebpAnimation::composedFrame(std::uint32_t index, const std::uint8_t*& bgra) {
  if (!complete_ || index >= frameCount_) return false;
  if (decoder_ == nullptr) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    decoder_ = WebPAnimDecoderNew(&data_, &options);
    if (decoder_ == nullptr) return false;
  }
  if (index < nextFrame_) {
    WebPAnimDecoderReset(decoder_);
    nextFrame_ = 0;
  }
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  while (nextFrame_ <= index) {
    if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp)) {
      WebPAnimDecoderReset(decoder_);
      nextFrame_ = 0;
      return false;
    }
    ++nextFrame_;
  }
  bgra = canvas;
  return true;
}

}  // namespace gbm
