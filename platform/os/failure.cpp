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

// The length of the UTF-8 sequence at text[i] when it is valid (the shortest form, no surrogate,
// at most U+10FFFF) and no C1 control (U+0080 to U+009F); 0 otherwise. ASCII is the caller's.
std::size_t printableSequenceAt(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = at(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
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
  // Library messages often end with a line feed, which is no part of what they say.
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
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

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t n = printableSequenceAt(text, i); n > 0) {
      out.append(text, i, n);
      i += n;
    } else {
      appendEscaped(out, byte);
      ++i;
    }
  }
  return out;
}

void traceFailure(const char* function, const char* file, const char* answer) {
  if (!tracing()) return;
  const Notes& list = notes();
  std::string lines = "vesmarin: " + printableText(function) + ": " +
                      printableText(file != nullptr ? file : "") + ": answer " +
                      printableText(answer) + "\n";
  if (list.leftOut > 0) {
    lines += "vesmarin:   (earlier notes left out: " + std::to_string(list.leftOut) + ")\n";
  }
  for (const std::string& note : list.kept) lines += "vesmarin:   " + printableText(note) + "\n";
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

}  // namespace os
