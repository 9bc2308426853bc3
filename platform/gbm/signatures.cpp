#include "platform/gbm/signatures.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/gbm/formats.h"
#include "platform/gbm/io/byte_order.h"

namespace gbm {

namespace {

bool startsWith(std::span<const std::uint8_t> start, std::string_view magic) {
  return start.size() >= magic.size() && std::memcmp(start.data(), magic.data(), magic.size()) == 0;
}

bool isBmp(std::span<const std::uint8_t> s) { return startsWith(s, "BM") || startsWith(s, "BA"); }

bool isPng(std::span<const std::uint8_t> s) { return startsWith(s, "\x89PNG\r\n\x1a\n"); }

bool isJpeg(std::span<const std::uint8_t> s) { return startsWith(s, "\xff\xd8\xff"); }

bool isTiff(std::span<const std::uint8_t> s) {
  return startsWith(s, std::string_view("II*\0", 4)) || startsWith(s, std::string_view("MM\0*", 4));
}

bool isGif(std::span<const std::uint8_t> s) { return startsWith(s, "GIF87a") || startsWith(s, "GIF89a"); }

// P1 to P6 and a blank, a line end or a comment.
bool isPnm(std::span<const std::uint8_t> s) {
  return s.size() >= 3 && s[0] == 'P' && s[1] >= '1' && s[1] <= '6' &&
         std::strchr(" \t\r\n#", s[2]) != nullptr && s[2] != 0;
}

bool isWebp(std::span<const std::uint8_t> s) {
  return s.size() >= 12 && startsWith(s, "RIFF") && std::memcmp(s.data() + 8, "WEBP", 4) == 0;
}

// True when the file starts with an ISO base media 'ftyp' box that names one of `brands` (four
// letters each, blank-separated) as its major brand or as a compatible one.
bool hasBrand(std::span<const std::uint8_t> s, std::string_view brands) {
  if (s.size() < 16 || std::memcmp(s.data() + 4, "ftyp", 4) != 0) return false;
  const std::size_t end = std::min<std::size_t>(loadBe32(s.data()), s.size());
  const auto named = [&](std::size_t at) {
    for (std::size_t b = 0; b + 4 <= brands.size(); b += 5) {
      if (std::memcmp(s.data() + at, brands.data() + b, 4) == 0) return true;
    }
    return false;
  };
  if (named(8)) return true;  // the major brand; the minor version follows it
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (named(at)) return true;
  }
  return false;
}

bool isAvif(std::span<const std::uint8_t> s) { return hasBrand(s, "avif avis"); }

bool isHeif(std::span<const std::uint8_t> s) {
  return !isAvif(s) && hasBrand(s, "heic heix heim heis hevc hevx hevm hevs mif1 msf1");
}

// A bare codestream, or the container's signature box.
bool isJxl(std::span<const std::uint8_t> s) {
  return startsWith(s, "\xff\x0a") ||
         startsWith(s, std::string_view("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12));
}

struct Signature {
  const Codec* codec;
  bool (*matches)(std::span<const std::uint8_t> start);
};

const Signature kSignatures[] = {
    {&bmpCodec, isBmp},   {&pngCodec, isPng},   {&jpegCodec, isJpeg}, {&tiffCodec, isTiff},
    {&gifCodec, isGif},   {&pnmCodec, isPnm},   {&webpCodec, isWebp}, {&heifCodec, isHeif},
    {&avifCodec, isAvif}, {&jxlCodec, isJxl},
};

}  // namespace

int fileTypeOfSignature(std::span<const std::uint8_t> start) {
  const auto all = codecs();
  for (const Signature& signature : kSignatures) {
    if (!signature.matches(start)) continue;
    const auto at = std::find(all.begin(), all.end(), signature.codec);
    return at == all.end() ? -1 : static_cast<int>(at - all.begin());
  }
  return -1;
}

}  // namespace gbm
