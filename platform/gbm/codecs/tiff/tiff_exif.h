// Exif in a TIFF file: its IFD0 tags and its Exif and GPS IFDs belong to the file's own
// structure, so they cannot travel as one block as in the other formats: the sub-IFDs are
// relocated into the file, their offsets rewritten. Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gbm/metadata/blocks.h"

namespace gbm {

// Where the Exif of a write went: the Exif and GPS IFDs are in the file, the text tags of IFD0 are
// for the writer to set.
struct PlacedExif {
  std::uint64_t exifIfd = 0;  // offset in the file, 0 for none
  std::uint64_t gpsIfd = 0;
  std::vector<std::pair<std::uint16_t, std::string>> texts;  // description, camera, date, author...
};

// Appends the Exif and GPS IFDs of an Exif block (a TIFF structure, as exifToEmbed gives it) with
// their values to the end of the file that `fd` is writing, in its byte order, entries whose
// values are not in the block left out. The caller points IFD0 at them.
int placeExif(int fd, const MetadataBlock& exif, bool bigEndian, PlacedExif& placed);

// The ASCII tags of IFD0 that travel with the Exif: description, camera, software, date, author,
// copyright.
const std::vector<std::uint16_t>& exifTextTags();

// The Exif of a TIFF file as a block of its own, for the writers of other formats: an IFD0 of the
// text tags that libtiff read and pointers to the file's Exif and GPS IFDs (offsets, 0 for none),
// which are copied with their values from a window of the file after the first of them. Entries
// whose values lie outside the window are left out; empty when the file has neither IFD.
MetadataBlock exifOfTiff(int fd, bool bigEndian, std::uint64_t exifIfd, std::uint64_t gpsIfd,
                         const std::vector<std::pair<std::uint16_t, std::string>>& texts);

}  // namespace gbm
