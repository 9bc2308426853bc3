// Operating-system services for files: the existence test of a source and the safe replacement of a
// target. The Windows implementation (files_windows.cpp) takes names in the active code page and
// keeps the same promises with that system's means: a file on a disk for the test; for the
// replacement a temporary file beside the target put in place with ReplaceFileW, which keeps the
// replaced file's attributes and security descriptor and fails, leaving it intact, while another
// program has it open. Windows has no file-size signal, so FileSizeSignalBlock does nothing there.
#pragma once

#include <signal.h>

#include <string>

namespace os {

// True when `name` names a regular file (or a link to one) that this process can open for reading.
// Opening creates nothing, and a FIFO or device is never opened, so the test cannot block.
bool isReadableFile(const char* name);

// Keeps SIGXFSZ blocked in the calling thread while it lives, so that a write past the process's
// file-size limit fails with EFBIG instead of ending the process. A SIGXFSZ that becomes pending
// meanwhile is consumed when the object goes; one that was pending before is left pending. The
// signal's disposition is never touched.
class FileSizeSignalBlock {
 public:
  FileSizeSignalBlock();
  ~FileSizeSignalBlock();
  FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
  FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

 private:
  bool blockedBefore_ = false;
  bool pendingBefore_ = false;
};

// A file written under a temporary name in the directory of the file it replaces and put in place
// only when it is complete. Until commit() succeeds an existing file keeps its content; the
// temporary file is removed when the object is destroyed uncommitted. Writes to the descriptor
// fail (EFBIG) instead of raising SIGXFSZ while the object lives, provided they are made on the
// thread that created it.
//
// The file replaced is the one that the final name leads to: a symbolic link (or a chain of them)
// is followed and stays as it is, and a link to a missing file creates that file. Another hard link
// to the replaced file keeps the old content, since the name gets a new file.
class ReplacementFile {
 public:
  explicit ReplacementFile(const char* finalName);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The descriptor of the temporary file, open for writing; -1 when it could not be created.
  int fd() const { return fd_; }

  // Flushes the data to disk, gives the file what the user had on the file it replaces (owner and
  // group where this process may set them, the permission bits without setuid, setgid and sticky,
  // the extended attributes and ACLs that the file system takes) or the default permissions of a
  // new file, and renames it over the replaced file. False when any step failed; the replaced file
  // then keeps what it held.
  bool commit();

 private:
  void discard();

  FileSizeSignalBlock fileSizeSignal_;  // first: blocked before the file exists, until it is gone
  std::string replacedName_;
  std::string tempName_;
  int fd_ = -1;
};

}  // namespace os
