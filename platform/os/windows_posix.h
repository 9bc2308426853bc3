// The POSIX descriptor calls of the platform layers on the C library of Windows, included ahead of
// every source of those layers in the Windows build (cmake/Windows.cmake).
//
// Descriptors there are the C library's: open() without _O_BINARY would translate line ends, and
// an inherited descriptor is the counterpart of one left open across exec. O_CLOEXEC therefore
// stands for _O_BINARY | _O_NOINHERIT, which every open() of the layers passes. pread() and
// pwrite() read and write at an offset with the file's handle and leave the descriptor's
// position where it was; on Windows they take turns.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif

ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t bytes, off_t offset);
