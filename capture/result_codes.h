// The results of tiloCapture: "0", a code, or the upper-cased window selector followed by
// windowNotFound.
#pragma once

namespace vesmarin::capture_result {

inline constexpr const char* written = "0";
inline constexpr const char* windowNotFound = " not found.";  // after the selector
inline constexpr const char* noMemory = "8";                  // for the pels
inline constexpr const char* noFileType = "11";               // for the target's name
inline constexpr const char* noBitmap = "12";                 // a side below 1 or above 32767
inline constexpr const char* targetNotWritten = "29";         // can't be created or written

}  // namespace vesmarin::capture_result
