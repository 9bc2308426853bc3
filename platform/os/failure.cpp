#include "platform/os/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {

constexpr std::size_t kMaxNotes = 8;
constexpr std::size_t kMaxNoteBytes = 400;

std::vector<std::string>& notes() {
  thread_local std::vector<std::string> list;
  return list;
}

}  // namespace

void beginCall() { notes().clear(); }

void noteFailure(const char* format, ...) {
  auto& list = notes();
  if (list.size() >= kMaxNotes) return;
  char text[kMaxNoteBytes + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Library messages often end with a line feed; a note is one line.
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n' || text[i] == '\r') text[i] = ' ';
  }
  list.emplace_back(text, length);
}

std::vector<std::string> failureNotes() { return notes(); }

bool tracing() {
  const char* value = std::getenv("VESMARIN_TRACE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void traceFailure(const char* function, const char* file, const char* answer) {
  if (!tracing()) return;
  std::fprintf(stderr, "vesmarin: %s: %s: answer %s\n", function, file, answer);
  for (const std::string& note : notes()) std::fprintf(stderr, "vesmarin:   %s\n", note.c_str());
  std::fflush(stderr);
}

}  // namespace os
