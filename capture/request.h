// The request of one tiloCapture call, as read from its arguments.
#pragma once

#include <cstdint>

#include "platform/pm/pm.h"
#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

struct CaptureRequest {
  // The first argument in upper case; empty when omitted.
  var selector;
  // The second argument compared equal to "INTERIOR" (case-blind, as an abbreviation: "i" will do).
  bool interior = false;
  // Left, bottom, right and top edge in pels of the captured window, origin at its lower left
  // corner, both edges inside. An integer second argument gives the left edge, an integer third,
  // fourth or fifth argument the bottom, right or top edge. An edge that no argument gives is 0.
  pm::RECTL rectangle{};
  // Set by an integer third, fourth or fifth argument only: an integer second argument alone leaves
  // the whole window (or interior) captured.
  bool rectangleInForce = false;
  // The last argument when the call has two or more and the last is present and not empty; otherwise
  // "temporary.bmp". A name whose last path component has no extension gets ".bmp" appended.
  var target;
};

CaptureRequest readCaptureRequest(const rexxapi::Arguments& args);

}  // namespace vesmarin
