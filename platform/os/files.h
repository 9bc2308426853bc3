// Operating-system services for files: the existence test of a source and the safe replacement of a
// target.
#pragma once

#include <string>

namespace os {

// True when `name` names a regular file (or a link to one) that this process can open for reading.
// Opening creates nothing, and a FIFO or device is never opened, so the test cannot block.
bool isReadableFile(const char* name);

// A file written under a temporary name in the directory of its final name and put in place only
// when it is complete. Until commit() succeeds an existing file of the final name keeps its content;
// the temporary file is removed when the object is destroyed uncommitted.
class ReplacementFile {
 public:
  explicit ReplacementFile(const char* finalName);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The descriptor of the temporary file, open for writing; -1 when it could not be created.
  int fd() const { return fd_; }

  // Flushes the data to disk, gives the file the permission bits of the file it replaces (or the
  // default ones of a new file), and renames it over the final name. False when any step failed;
  // the final name then keeps what it held.
  bool commit();

 private:
  void discard();

  std::string finalName_;
  std::string tempName_;
  int fd_ = -1;
};

}  // namespace os
