#include "platform/os/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "platform/os/failure.h"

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

// The name that a chain of symbolic links starting at `path` ends in: `path` itself when it is no
// link, the name of a missing file when the last link dangles. None for a loop of links.
std::optional<std::string> followLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on links in one lookup
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return std::nullopt;
    const std::string named(target, static_cast<std::size_t>(length));
    path = named.front() == '/' ? named : directoryOf(path) + "/" + named;
  }
  return std::nullopt;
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

// Owner and group of the replaced file, as far as this process may give them: root any, another
// user only a group of its own. What cannot be given stays this process's.
void copyOwner(int fd, const struct stat& replaced) {
  if (replaced.st_uid == geteuid() && replaced.st_gid == getegid()) return;
  if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
    (void)fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

// The value of one extended attribute; none when it went away or cannot be read.
std::optional<std::vector<char>> attributeValue(const char* file, const char* name) {
  const ssize_t size = getxattr(file, name, nullptr, 0);
  if (size < 0) return std::nullopt;
  std::vector<char> value(static_cast<std::size_t>(size));
  const ssize_t read = getxattr(file, name, value.data(), value.size());
  if (read < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(read));
  return value;
}

// The extended attributes of `file` (its ACLs among them) onto the descriptor. An attribute that
// the file system or this process's privileges refuse is left out, and file capabilities never
// travel: like the setuid bit they are privileges, not something the image had.
void copyExtendedAttributes(const char* file, int fd) {
  const ssize_t size = listxattr(file, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t listed = listxattr(file, names.data(), names.size());
  for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    const char* name = &names[at];
    if (std::strcmp(name, "security.capability") == 0) continue;
    if (const auto value = attributeValue(file, name))
      (void)fsetxattr(fd, name, value->data(), value->size(), 0);
  }
}

// Gives the new file what the user had on the file it replaces, or the default permission bits of
// a new file when it replaces none. The owner comes first, since a change of owner clears bits.
bool takeOver(int fd, const std::string& replacedName) {
  struct stat replaced;
  if (stat(replacedName.c_str(), &replaced) != 0) return fchmod(fd, defaultFileMode()) == 0;
  copyOwner(fd, replaced);
  if (fchmod(fd, replaced.st_mode & 0777) != 0) return false;
  copyExtendedAttributes(replacedName.c_str(), fd);
  return true;
}

// Makes the rename durable; a directory that cannot be synced leaves the file in place all the
// same.
void syncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

sigset_t fileSizeSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

bool fileSizeSignalPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGXFSZ) == 1;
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

FileSizeSignalBlock::FileSizeSignalBlock() {
  const sigset_t set = fileSizeSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  blockedBefore_ = sigismember(&previous, SIGXFSZ) == 1;
  pendingBefore_ = fileSizeSignalPending();
}

FileSizeSignalBlock::~FileSizeSignalBlock() {
  const sigset_t set = fileSizeSignalSet();
  if (!pendingBefore_ && fileSizeSignalPending()) {
    const timespec noWait{};
    sigtimedwait(&set, nullptr, &noWait);
  }
  if (!blockedBefore_) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

ReplacementFile::ReplacementFile(const char* finalName) {
  if (finalName == nullptr || *finalName == '\0') return;
  const auto replaced = followLinks(finalName);
  if (!replaced) {
    noteFailure("%s: its links cannot be followed", finalName);
    return;
  }
  replacedName_ = *replaced;
  // Renaming over a file needs only a writable directory; an existing file that this process may
  // not write is refused here, as opening it for writing would be.
  if (access(replacedName_.c_str(), F_OK) == 0 && access(replacedName_.c_str(), W_OK) != 0) {
    noteFailure("%s: %s", replacedName_.c_str(), std::strerror(errno));
    return;
  }
  fd_ = createUniqueFile(directoryOf(replacedName_), tempName_);
  if (fd_ < 0) {
    noteFailure("%s: no temporary file beside it: %s", replacedName_.c_str(), std::strerror(errno));
  }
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
  if (!takeOver(fd_, replacedName_) || fsync(fd_) != 0) {
    noteFailure("%s: %s", tempName_.c_str(), std::strerror(errno));
    discard();
    return false;
  }
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed || rename(tempName_.c_str(), replacedName_.c_str()) != 0) {
    noteFailure("%s: %s", replacedName_.c_str(), std::strerror(errno));
    unlink(tempName_.c_str());
    return false;
  }
  syncDirectory(directoryOf(replacedName_));
  return true;
}

}  // namespace os
