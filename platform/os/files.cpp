#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace os {

namespace {

// The permission bits a new file gets from open(..., 0666) under the process's umask. The umask can
// only be read by setting it, so it is set back at once.
mode_t defaultFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string randomSuffix() {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device entropy;
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += digits[entropy() % (sizeof digits - 1)];
  return suffix;
}

// Creates a new file in `directory` with a name no other file has; answers its descriptor or -1.
int createUniqueFile(const std::string& directory, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = directory + "/.vesmarin-" + randomSuffix() + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename durable; a directory that cannot be synced leaves the file in place all the same.
void syncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool isReadableFile(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

ReplacementFile::ReplacementFile(const char* finalName) : finalName_(finalName ? finalName : "") {
  if (finalName_.empty()) return;
  // Renaming over a file needs only a writable directory; an existing file that this process may not
  // write is refused here, as opening it for writing would be.
  if (access(finalName_.c_str(), F_OK) == 0 && access(finalName_.c_str(), W_OK) != 0) return;
  fd_ = createUniqueFile(directoryOf(finalName_), tempName_);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(tempName_.c_str());
  fd_ = -1;
}

bool ReplacementFile::commit() {
  if (fd_ < 0) return false;
  struct stat existing;
  const mode_t mode = stat(finalName_.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                              : defaultFileMode();
  if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
    discard();
    return false;
  }
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed || rename(tempName_.c_str(), finalName_.c_str()) != 0) {
    unlink(tempName_.c_str());
    return false;
  }
  syncDirectory(directoryOf(finalName_));
  return true;
}

}  // namespace os
