// The steps around the image-file library that every function writing an image takes: a session
// of the library for the function's lifetime, and the writing of a whole file that replaces its
// target only once it is complete. The library's operations are arguments (the real ones unless
// a caller's tests stand in for them).
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbmhelp {

// Gbm_init for the lifetime of the object, then Gbm_deinit.
class GbmSession {
 public:
  explicit GbmSession(int (*init)() = Gbm_init, int (*deinit)() = Gbm_deinit) : deinit_(deinit) {
    init();
  }
  ~GbmSession() { deinit_(); }
  GbmSession(const GbmSession&) = delete;
  GbmSession& operator=(const GbmSession&) = delete;

 private:
  int (*deinit_)();
};

using GbmWrite = int (*)(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
                         const std::uint8_t* data, const char* opt);

// Writes the image as file type `fileType` (with `options` for its writer) into a temporary file
// beside `fileName`, which takes the place of `fileName` only once it is complete. Answers
// GBM_ERR_OK when the file is written and in place; the writer's code when it fails (among them
// GBM_ERR_BAD_OPTION, an option value it cannot use); GBM_ERR_WRITE when the file could not be
// created or put in place. On every failure an existing file of that name keeps its content and no
// partial file stays behind.
int writeImageFile(const char* fileName, int fileType, const GBM& gbm, const GBMRGB* palette,
                   const std::uint8_t* data, const char* options, GbmWrite write = Gbm_write);

}  // namespace gbmhelp
