// ImageMagick's raw profile of Exif data in PNG text chunks: the text, the chunk kinds, and what
// is refused; the XMP packet of an iTXt chunk.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/gbm/codecs/png/png_raw_profile.h"
#include "platform/gbm/metadata/exif.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kKeyword = "Raw profile type exif";

// A big-endian TIFF structure whose IFD0 holds the orientation, after JPEG's "Exif\0\0".
Bytes exifWithOrientation(int orientation) {
  return {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
          0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
}

// The text as ImageMagick writes it: name, length, hexadecimal digits in lines of 72.
std::string rawProfileText(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) hex += {digits[b >> 4], digits[b & 15]};
  std::string text = "\nexif\n" + std::string(8 - std::to_string(bytes.size()).size(), ' ') +
                     std::to_string(bytes.size()) + "\n";
  for (std::size_t i = 0; i < hex.size(); i += 72) text += hex.substr(i, 72) + "\n";
  return text;
}

Bytes deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes exifOf(const char* type, const Bytes& data) {
  return gbm::rawProfileExif(type, data.data(), data.size());
}

}  // namespace

TEST(PngRawProfile, TextGivesTheBytesOfItsDeclaredLength) {
  const Bytes exif = exifWithOrientation(6);
  EXPECT_EQ(gbm::rawProfileBytes(rawProfileText(exif)), exif);
  // Digits after the declared length are not read; upper-case digits and other line lengths do.
  EXPECT_EQ(gbm::rawProfileBytes("\nexif\n 2\n0A\r\nff00 junk"), (Bytes{0x0A, 0xFF}));
  const struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"empty", ""},
      {"no length", "\nexif\n\n00"},
      {"length 0", "\nexif\n0\n"},
      {"no line after the name", "exif 2 0a0b"},
      {"fewer digits than the length", "\nexif\n3\n0a0b"},
      {"an odd digit short", "\nexif\n2\n0a0"},
      {"not a digit among them", "\nexif\n2\n0a,0b"},
      {"beyond the bound", "\nexif\n" + std::to_string(gbm::kMaxRawProfileExifBytes + 1) + "\n00"},
      {"a length that overflows", "\nexif\n99999999999999999999999999\n00"},
  };
  for (const auto& [what, text] : refused) EXPECT_TRUE(gbm::rawProfileBytes(text).empty()) << what;
}

TEST(PngRawProfile, EveryTextChunkKindCarriesIt) {
  const Bytes exif = exifWithOrientation(3);
  const std::string text = rawProfileText(exif);
  const Bytes key = concat({textBytes(kKeyword), {0}});
  EXPECT_EQ(exifOf("tEXt", concat({key, textBytes(text)})), exif);
  EXPECT_EQ(exifOf("zTXt", concat({key, {0}, deflated(text)})), exif);
  EXPECT_EQ(exifOf("iTXt", concat({key, {1, 0}, textBytes("en"), {0}, {0}, deflated(text)})), exif);
  EXPECT_EQ(exifOf("iTXt", concat({key, {0, 0}, {0}, {0}, textBytes(text)})), exif);
  EXPECT_EQ(gbm::exifOrientation(exif.data(), exif.size()), gbm::Orientation::HalfTurn);

  const Bytes stream = deflated(text);
  const struct {
    const char* what;
    const char* type;
    Bytes data;
  } refused[] = {
      {"another keyword", "tEXt", concat({textBytes("Raw profile type iptc"), {0}, textBytes(text)})},
      {"keyword without its end", "tEXt", textBytes(kKeyword + text)},
      {"another chunk", "iCCP", concat({key, {0}, stream})},
      {"unknown compression", "zTXt", concat({key, {1}, stream})},
      {"stream cut short", "zTXt", concat({key, {0}, Bytes(stream.begin(), stream.end() - 6)})},
      {"damaged stream", "zTXt", concat({key, {0}, Bytes(stream.size(), 0x5A)})},
      {"iTXt without its language tag's end", "iTXt", concat({key, {1, 0}, textBytes("en")})},
      {"keyword only", "tEXt", key},
  };
  for (const auto& [what, type, data] : refused) EXPECT_TRUE(exifOf(type, data).empty()) << what;
  EXPECT_TRUE(gbm::rawProfileExif("tEXt", nullptr, 0).empty());
}

TEST(PngXmp, TheITxtChunkOfItsKeywordCarriesThePacket) {
  const Bytes key = concat({textBytes("XML:com.adobe.xmp"), {0}});
  const auto xmpOf = [](const char* type, const Bytes& data) {
    return gbm::xmpOfTextChunk(type, data.data(), data.size());
  };
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  // Longer than the first piece that inflating fills, so that the text grows.
  const std::string large(300'000, 'x');
  EXPECT_EQ(xmpOf("iTXt", concat({key, {0, 0}, {0}, {0}, textBytes(packet)})), textBytes(packet));
  EXPECT_EQ(xmpOf("iTXt", concat({key, {1, 0}, textBytes("en"), {0}, {0}, deflated(large)})),
            textBytes(large));

  const Bytes stream = deflated(large);
  const struct {
    const char* what;
    const char* type;
    Bytes data;
  } refused[] = {
      {"tEXt", "tEXt", concat({key, textBytes(packet)})},
      {"zTXt", "zTXt", concat({key, {0}, deflated(packet)})},
      {"another keyword", "iTXt",
       concat({textBytes("XML:com.adobe.xmq"), {0, 0, 0, 0, 0}, textBytes(packet)})},
      {"stream cut short", "iTXt",
       concat({key, {1, 0, 0, 0}, Bytes(stream.begin(), stream.end() - 6)})},
  };
  for (const auto& [what, type, data] : refused) EXPECT_TRUE(xmpOf(type, data).empty()) << what;
}
