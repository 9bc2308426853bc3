#include "capture/request.h"

#include "var/number_text.h"

namespace vesmarin {

namespace {

constexpr const char* defaultTarget = "temporary.bmp";

// True when the last path component of `name` has an extension: a full stop that is neither its
// first nor its last character ('.profile' and 'shot.' have none).
bool hasExtension(const var& name) {
  const int slash = name.reverseBruteForceSearch('/', -1, true);
  const int dot = name.reverseBruteForceSearch('.', -1, true);
  return dot > slash + 1 && dot < name.len() - 1;
}

var targetName(const rexxapi::Arguments& args) {
  const std::size_t last = args.count();
  var name;
  if (last >= 2 && args.present(last)) name.cpy(args.text(last));
  if (name.len() == 0) return var(defaultTarget);
  if (!hasExtension(name)) name.cat(var(".bmp"));
  return name;
}

// Reads argument k as a rectangle edge when it is an integer.
bool readEdge(const rexxapi::Arguments& args, std::size_t k, std::int32_t& edge) {
  if (!args.present(k)) return false;
  const var text(args.text(k));
  if (!text.isInteger()) return false;
  edge = var_text::integerReading(text);
  return true;
}

}  // namespace

CaptureRequest readCaptureRequest(const rexxapi::Arguments& args) {
  CaptureRequest request;
  if (args.present(1)) {
    request.selector.cpy(args.text(1));
    request.selector.upper();
  }
  if (args.present(2) && !readEdge(args, 2, request.rectangle.xLeft)) {
    const var mode(args.text(2));
    request.interior = mode.cmp("INTERIOR", false) == 0;
  }
  // Each of these puts the rectangle in force; evaluating all three keeps every edge read.
  const bool bottom = readEdge(args, 3, request.rectangle.yBottom);
  const bool right = readEdge(args, 4, request.rectangle.xRight);
  const bool top = readEdge(args, 5, request.rectangle.yTop);
  request.rectangleInForce = bottom || right || top;
  request.target = targetName(args);
  return request;
}

}  // namespace vesmarin
