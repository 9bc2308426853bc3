#include "platform/os/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace os {

namespace {

constexpr std::size_t kMaxNotes = 8;
constexpr std::size_t kMaxNoteBytes = 400;

struct Notes {
  std::deque<std::string> kept;
  std::size_t leftOut = 0;
};

Notes& notes() {
  thread_local Notes list;
  return list;
}

}  // namespace

void beginCall() { notes() = Notes{}; }

void noteFailure(const char* format, ...) {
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
  Notes& list = notes();
  if (list.kept.size() == kMaxNotes) {
    list.kept.pop_front();
    ++list.leftOut;
  }
  list.kept.emplace_back(text, length);
}

std::vector<std::string> failureNotes() {
  const Notes& list = notes();
  return {list.kept.begin(), list.kept.end()};
}

std::size_t leftOutNotes() { return notes().leftOut; }

bool tracing() {
  const char* value = std::getenv("VESMARIN_TRACE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void traceFailure(const char* function, const char* file, const char* answer) {
  if (!tracing()) return;
  const Notes& list = notes();
  std::fprintf(stderr, "vesmarin: %s: %s: answer %s\n", function, file != nullptr ? file : "",
               answer);
  if (list.leftOut > 0) {
    std::fprintf(stderr, "vesmarin:   (earlier notes left out: %zu)\n", list.leftOut);
  }
  for (const std::string& note : list.kept) std::fprintf(stderr, "vesmarin:   %s\n", note.c_str());
  std::fflush(stderr);
}

}  // namespace os
