// The option text of the readers and the writers: one syntax, one reader.
//
// Options are words separated by blanks (spaces or tabs), each either a bare `name` (a flag, such
// as `lossless`) or `name=value` (such as `index=2` or `quality=75`). Names match in any letter
// case. Words that no lookup asks for are ignored, so a writer's options may share a text with
// another writer's. A name given more than once counts at its last occurrence; every occurrence
// must be valid. Read by the codecs and by the functions that have option words of their own.
#pragma once

#include <string_view>

namespace gbm {

class OptionText {
 public:
  // `text` may be null (no options); it must outlive the object.
  explicit OptionText(const char* text);

  // True when the bare word `name` appears (`name=...` is not the flag).
  bool flag(std::string_view name) const;

  // Reads `name=N`. Answers GBM_ERR_OK and leaves `value` alone when the name is absent; sets
  // `value` when N is a decimal number of at most 9 digits from `lo` to `hi`; answers
  // GBM_ERR_BAD_OPTION for any other value (empty, signed, not a number, out of range).
  int integer(std::string_view name, int lo, int hi, int& value) const;

  // Reads `name=value`: true and `value` set to the text after the first `=` of the last
  // occurrence (possibly empty); false and `value` untouched when the name is absent.
  bool text(std::string_view name, std::string_view& value) const;

 private:
  std::string_view text_;
};

// The writer words about the source's metadata and colour space, read by Gbm_write for every
// format.
struct MetadataWords {
  bool keepExif = false;  // `keepexif` or `keepmeta`; also `nogps`, which keeps the rest of it
  bool keepXmp = false;   // `keepxmp` or `keepmeta`
  bool noGps = false;     // `nogps`
  bool strip = false;     // `strip`: no Exif, XMP nor ICC profile, whatever else is asked
  bool srgb = false;      // `srgb`: the pels converted to sRGB from the source's profile
};
MetadataWords metadataWords(const OptionText& text);

}  // namespace gbm
