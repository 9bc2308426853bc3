// The frames of an animated WebP file as a viewer shows them, through libwebp's demuxer and its
// animation decoder: each frame blended onto the canvas over what the frames before it left there
// (after their disposal), on a canvas that starts fully transparent (libwebp does not paint the
// file's background colour, as browsers do not). Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <webp/demux.h>

namespace gbm {

class WebpAnimation {
 public:
  // Parses the chunks of `file`, which must stay unchanged while the object lives. Null when
  // libwebp's demuxer cannot parse them as far as the canvas and the frames that follow.
  static std::unique_ptr<WebpAnimation> parse(const std::vector<std::uint8_t>& file);
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The frames found; of a file cut short, those before the cut.
  std::uint32_t frameCount() const { return frameCount_; }
  // False when the file ends inside a chunk: no frame can be composed then.
  bool complete() const { return complete_; }
  // How often the animation is played; 0 for forever.
  std::uint32_t loopCount() const { return loopCount_; }
  // How long frame `index` (0 the first) is shown, in milliseconds; -1 past the last frame.
  int frameDuration(std::uint32_t index) const;

  // Pels of the canvas beyond the areas of its frames added up (each cut to the canvas): at least
  // so many no frame ever paints, so that they are the file's claim alone.
  std::uint64_t unpaintedPels() const;

  // The memory that composing takes beside the file: libwebp keeps the canvas and the canvas as the
  // previous frame left it, 4 bytes a pel each.
  std::uint64_t composingBytes() const;

  // Composes the frames up to `index` and sets `bgra` to the canvas as frame `index` shows it:
  // blue, green, red, alpha (not premultiplied), the top row first, width() * 4 bytes a row. The
  // canvas stays valid until the next call. Frames are composed in order, so a later frame costs
  // the decoding of those between; an earlier one starts again from the first. False when a frame
  // cannot be decoded or lack of memory stops the decoder, or past the last frame.
  bool composedFrame(std::uint32_t index, const std::uint8_t*& bgra);

 private:
  WebpAnimation(const std::vector<std::uint8_t>& file, WebPDemuxer* demux, bool complete);

  WebPData data_;
  WebPDemuxer* demux_;
  WebPAnimDecoder* decoder_ = nullptr;  // made by the first composedFrame
  std::uint32_t nextFrame_ = 0;         // the frame the decoder gives next
  bool complete_;
  std::uint32_t width_, height_, frameCount_, loopCount_;
};

}  // namespace gbm
