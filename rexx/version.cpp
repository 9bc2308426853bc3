#include "rexx/version.h"

#include "platform/gbm/gbm.h"

namespace vesmarin {

namespace {

// The project version that the build passes in (CMakeLists.txt).
constexpr const char* packageVersion = VESMARIN_PACKAGE_VERSION;
// " (Windows)" for the Windows build, "" for Linux (rexx/CMakeLists.txt).
constexpr const char* platformLabel = VESMARIN_PLATFORM_LABEL;
constexpr const char* packageLabel = "Vesmarin: version ";
constexpr const char* libraryLabel = ", GBM: version ";
constexpr const char* wordDelimiters = " ";
// A double keeps the fraction: 176 / 100.0 is 1.76, where an integer divisor would give 1.
constexpr double libraryVersionDivisor = 100.0;

double libraryVersion() {
  Gbm_init();
  const double version = Gbm_version() / libraryVersionDivisor;
  Gbm_deinit();
  return version;
}

}  // namespace

void versionQuery(const rexxapi::Arguments& args, var& result) {
  var options;
  if (args.present(1)) options.cpy(args.text(1));

  if (args.count() == 0) {
    result.cat(var(packageLabel)).cat(var(packageVersion)).cat(var(platformLabel));
    result.cat(var(libraryLabel)).cat(libraryVersion());
  } else if (options.wordBeginsWith(var("R"), wordDelimiters, false)) {
    result.cpy(packageVersion);
  } else if (options.wordBeginsWith(var("G"), wordDelimiters, false)) {
    result.cpy(libraryVersion());
  }
}

}  // namespace vesmarin
