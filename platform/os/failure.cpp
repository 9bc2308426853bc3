#include "platform/os/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>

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

// The length of the well-formed UTF-8 sequence of two to four bytes at text[i] that encodes no
// C1 control (U+0080 to U+009F), or 0.
std::size_t printableSequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length;
  unsigned low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    if (lead == 0xc2) low = 0xa0;  // the C1 controls
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xbf) return 0;
  }
  return length;
}

void appendEscaped(unsigned char byte, std::string& out) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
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

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = printableSequence(text, i); length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      appendEscaped(byte, out);
      ++i;
    }
  }
  return out;
}

std::string failureReason() {
  std::string reason;
  for (const std::string& note : notes().kept) {
    if (!reason.empty()) reason += "; ";
    reason += printableText(note);
  }
  return reason;
}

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
