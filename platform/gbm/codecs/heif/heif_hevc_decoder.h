// The HEVC decoder that libheif uses in place of its own: the same libde265, with worker threads
// where libheif's own gives it one. Internal to codecs/heif.
#pragma once

namespace gbm {

// Registers the decoder with libheif, ahead of libheif's own, when libde265 opens; otherwise
// libheif keeps its own. To be called after each heif_init: libheif forgets every decoder at the
// heif_deinit that ends its last session.
void registerHevcDecoder();

// For the life of the object, the HEVC images that libheif decodes on the calling thread are
// decoded by libde265 on `threads` worker threads. Those it decodes on threads of its own, the
// tiles of a grid that it decodes side by side, are decoded each on the thread that asks for it.
class HevcDecodingThreads {
 public:
  explicit HevcDecodingThreads(int threads);
  ~HevcDecodingThreads();
  HevcDecodingThreads(const HevcDecodingThreads&) = delete;
  HevcDecodingThreads& operator=(const HevcDecodingThreads&) = delete;

 private:
  int previous_;
};

}  // namespace gbm
