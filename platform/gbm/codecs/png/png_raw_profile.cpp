#include "platform/gbm/codecs/png/png_raw_profile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace gbm {

namespace {

constexpr std::string_view kRawProfileKeyword = "Raw profile type exif";
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
constexpr std::uint8_t kDeflate = 0;  // the one compression method of PNG
// Two digits a byte, a line break every 72 digits, and the few lines before them.
constexpr std::size_t kMaxTextBytes = 2 * kMaxRawProfileExifBytes + kMaxRawProfileExifBytes / 36 + 256;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text after `at` from its first character that is not white space.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// `data` inflated, at most `limit` bytes of it; nothing when the stream is damaged. The text grows
// as the stream fills it, so that a large limit costs only what the stream holds.
std::optional<std::string> inflated(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  constexpr std::size_t kFirstBytes = 64 << 10;
  std::string text;
  stream.next_in = const_cast<Bytef*>(data);  // zlib does not write its input
  stream.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  while (rc == Z_OK && text.size() < limit) {
    const std::size_t produced = text.size();
    text.resize(std::min(limit, std::max(kFirstBytes, 2 * produced)));
    stream.next_out = reinterpret_cast<Bytef*>(text.data() + produced);
    stream.avail_out = static_cast<uInt>(text.size() - produced);
    rc = inflate(&stream, Z_FINISH);
    if (rc == Z_BUF_ERROR && stream.avail_out == 0) rc = Z_OK;  // the text is full, not the stream
    text.resize(text.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  // A text longer than the limit is cut there: its start is what counts.
  if (rc != Z_STREAM_END && (rc != Z_OK || text.size() < limit)) return std::nullopt;
  return text;
}

// The text of a tEXt, zTXt or iTXt chunk after its keyword and NUL, inflated where compressed.
std::optional<std::string> chunkText(std::string_view type, const std::uint8_t* rest,
                                     std::size_t size, std::size_t limit) {
  if (type == "tEXt") return std::string(reinterpret_cast<const char*>(rest), size);
  if (type == "zTXt") {
    if (size < 1 || rest[0] != kDeflate) return std::nullopt;
    return inflated(rest + 1, size - 1, limit);
  }
  // iTXt: compression flag and method, language tag and translated keyword (each NUL-ended).
  if (size < 2) return std::nullopt;
  const bool compressed = rest[0] != 0;
  if (compressed && rest[1] != kDeflate) return std::nullopt;
  std::size_t at = 2;
  for (int field = 0; field < 2; ++field) {
    const void* nul = std::memchr(rest + at, 0, size - at);
    if (nul == nullptr) return std::nullopt;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - rest) + 1;
  }
  if (compressed) return inflated(rest + at, size - at, limit);
  return std::string(reinterpret_cast<const char*>(rest + at), size - at);
}

// The text of a tEXt, zTXt or iTXt chunk (`kind`) whose keyword is `keyword`, at most `limit`
// bytes of it where it is compressed.
std::optional<std::string> textOfChunk(std::string_view kind, const std::uint8_t* data,
                                       std::size_t size, std::string_view keyword,
                                       std::size_t limit) {
  if (kind != "tEXt" && kind != "zTXt" && kind != "iTXt") return std::nullopt;
  if (data == nullptr || size <= keyword.size() ||
      std::memcmp(data, keyword.data(), keyword.size()) != 0 || data[keyword.size()] != 0) {
    return std::nullopt;
  }
  const std::size_t textStart = keyword.size() + 1;
  return chunkText(kind, data + textStart, size - textStart, limit);
}

}  // namespace

std::vector<std::uint8_t> rawProfileBytes(std::string_view text) {
  // The profile's name on a line of its own, then its length.
  std::size_t at = skipBlanks(text, 0);
  const std::size_t nameEnd = text.find('\n', at);
  if (at == text.size() || nameEnd == std::string_view::npos) return {};
  at = skipBlanks(text, nameEnd);
  std::size_t length = 0;
  const std::size_t digitsStart = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    length = length * 10 + static_cast<std::size_t>(text[at] - '0');
    if (length > kMaxRawProfileExifBytes) return {};
  }
  if (at == digitsStart || length == 0) return {};

  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  int high = -1;  // the first digit of a byte, until its second one comes
  for (; at < text.size() && bytes.size() < length; ++at) {
    if (isBlank(text[at])) continue;
    const int digit = hexValue(text[at]);
    if (digit < 0) return {};
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (bytes.size() < length) return {};
  return bytes;
}

std::vector<std::uint8_t> rawProfileExif(const char type[4], const std::uint8_t* data,
                                         std::size_t size) {
  const std::optional<std::string> text =
      textOfChunk(std::string_view(type, 4), data, size, kRawProfileKeyword, kMaxTextBytes);
  return text ? rawProfileBytes(*text) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> xmpOfTextChunk(const char type[4], const std::uint8_t* data,
                                         std::size_t size) {
  const std::string_view kind(type, 4);
  if (kind != "iTXt") return {};
  // One byte beyond the bound tells a packet that is too long from one that just fits.
  const std::optional<std::string> text =
      textOfChunk(kind, data, size, kXmpKeyword, kMaxXmpPacketBytes + 1);
  if (!text || text->size() > kMaxXmpPacketBytes) return {};
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace gbm
