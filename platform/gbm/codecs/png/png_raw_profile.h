// Exif data in ImageMagick's "Raw profile type exif" text chunk, the way ImageMagick stored Exif in
// PNG files before the eXIf chunk existed. The chunk's text is
//
//   "\n" name "\n" blanks, the length in bytes in decimal, "\n", then the bytes as hexadecimal
//   digits in lines of 72,
//
// and the bytes are the Exif data (with or without JPEG's "Exif\0\0" before the TIFF structure),
// for exif.h to read. Also the XMP packet of the iTXt chunk with the keyword "XML:com.adobe.xmp",
// where PNG files carry XMP. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gbm {

// The largest Exif data read from such a chunk; larger declared lengths count as no Exif data.
inline constexpr std::size_t kMaxRawProfileExifBytes = 1 << 20;
// The largest XMP packet kept from an iTXt chunk, inflated or not: a larger one counts as none,
// since a packet cut short is no XML. Photo editors' packets, history included, stay far below.
inline constexpr std::size_t kMaxXmpPacketBytes = 16 << 20;

// The bytes that the text of a raw profile declares: exactly its declared length, read from
// hexadecimal digits between which only white space may stand. Empty when the text is not a raw
// profile, declares 0 bytes or more than kMaxRawProfileExifBytes, or holds fewer digits than its
// length or anything else among them.
std::vector<std::uint8_t> rawProfileBytes(std::string_view text);

// The Exif data of a PNG text chunk (`type` "tEXt", "zTXt" or "iTXt", `data` the chunk's data)
// whose keyword is "Raw profile type exif": its text inflated where the chunk is compressed (at
// most the text that kMaxRawProfileExifBytes needs), then read by rawProfileBytes. Empty for any
// other chunk or keyword, and for a chunk that is malformed or does not inflate.
std::vector<std::uint8_t> rawProfileExif(const char type[4], const std::uint8_t* data,
                                         std::size_t size);

// The XMP packet of a PNG chunk (`type` and `data` as above): the text of an iTXt chunk whose
// keyword is "XML:com.adobe.xmp", inflated where the chunk is compressed. Empty for any other
// chunk or keyword, for a malformed chunk, one that does not inflate, and a packet longer than
// kMaxXmpPacketBytes.
std::vector<std::uint8_t> xmpOfTextChunk(const char type[4], const std::uint8_t* data,
                                         std::size_t size);

}  // namespace gbm
