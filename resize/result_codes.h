// The result codes of tiloReSize (besides the source's "width height bpp" of a one-argument call).
// One code may answer several failures; each failure has its own name.
#pragma once

namespace vesmarin::resize_result {

inline constexpr const char* written = "0";
inline constexpr const char* sourceMissing = "2";          // does not exist or can't be read
inline constexpr const char* sourceNotOpened = "5";        // the image library can't open it
inline constexpr const char* noMemory = "8";               // for a pixel buffer
inline constexpr const char* noFileType = "11";            // for the source's or the target's name
inline constexpr const char* unusableHeader = "11";        // unreadable, no pels, or a depth
                                                           //   the scalers don't take
inline constexpr const char* badOptionWord = "11";         // crop= with an unknown anchor
inline constexpr const char* scalerFailed = "13";
inline constexpr const char* nothingToScale = "13";        // a final width or height of 0
inline constexpr const char* noArguments = "22";           // after the usage text
inline constexpr const char* paletteFailed = "22";         // unreadable, or no memory to expand it
inline constexpr const char* targetNotWritten = "29";      // can't be created or written
inline constexpr const char* sourceDataUnreadable = "30";
inline constexpr const char* badWriterOption = "87";       // a value in opt_out the writer can't use,
                                                           //   or background= that is no colour
inline constexpr const char* depthNotStorable = "120";     // by the target's format
inline constexpr const char* sizeOutOfRange = "384";       // neither dimension in 1 to 10000

}  // namespace vesmarin::resize_result
