#pragma once

#include "platform/rexx/arguments.h"
#include "resize/services.h"
#include "var/var.h"

namespace vesmarin {

// tiloReSize( srcfName, tgtfName, w, h, opt, opt_in, opt_out )
//
// Reads the image file srcfName, scales it and writes it to tgtfName (default: srcfName itself),
// whose format follows from its extension. w and h are the final size in pels; one of them alone
// keeps the proportions; "aspect" anywhere in opt fits the image into w x h; a filter name at the
// start of opt ("bilinear", "bell", "bspline", "mitchell", "lanczos", "blackman", "catmullrom",
// "quadratic", "gaussian", "kaiser", or any beginning of one, exact case) selects a resampling
// filter, else nearest-neighbour sampling is used. With a filter, the reader may decode the source
// at a reduced size that keeps twice the final size (JPEG), once the final size is fixed from the
// full one. opt is also the image reader's option text (for example "index=2", or "fulldecode"
// against the reduced decode). opt_out is the target writer's option text (for example
// "quality=75 progressive"); opt_in is accepted and not read.
//
// With srcfName alone the result is the source's "width height bpp". Otherwise the result is a code
// (named in resize/result_codes.h):
//   "0"   the target was written          "2"   the source does not exist or can't be read
//   "5"   the source can't be opened       "8"   no memory
//   "11"  no file type for a name, or the source's header can't be read or has an unusable size
//         or depth
//   "13"  the scaler failed, or the final width or height is 0
//   "22"  no arguments (usage on standard error), or the source palette can't be read or expanded
//   "29"  the target can't be created or written; an existing target keeps its content
//   "30"  the source pixel data can't be read
//   "87"  opt_out holds a value the target's writer can't use; an existing target keeps its content
//   "120" the target's format can't store the output depth
//   "384" neither final dimension lies in 1 to 10000
void reSize(const rexxapi::Arguments& args, var& result);

// The same with the given platform services, for tests.
void reSizeWith(const ResizeServices& services, const rexxapi::Arguments& args, var& result);

}  // namespace vesmarin
