// libhwy, opened on the scalers' first dispatch instead of with the package
// (platform/os/shared_library.h): libhwy 1.0.3 measures its timer's resolution in a static
// initialiser, about 4 ms of every process that loads it, and most processes that load the package
// never scale an image.
#pragma once

namespace gbmhelp {

// True when libhwy opened with the functions that Highway's dynamic dispatch calls; the first
// call opens it. Without it the scalers run their plain passes, which give the same bits.
bool libhwyLoaded();

}  // namespace gbmhelp
