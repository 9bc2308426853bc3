// Why a call failed, in words. The result code stays what a caller tests; these notes are for the
// person reading a log.
//
// The layer that fails says why, once, where it knows it: `noteFailure("PNG: %s", message)` with the
// format and the reason (the codec library's own message where there is one). The notes are the
// calling thread's own, emptied by `beginCall` when a package function starts, and at most a few
// short lines are kept: the latest ones, since a failure is noted from the inside out (the
// library's message, then each layer's conclusion), and a library that reports every damaged row
// cannot flood them.
//
// With VESMARIN_TRACE=1 in the environment, `traceFailure` writes the failed call (its function,
// its file and its answer) followed by the notes, one line each, to the standard error stream.
// Without the variable (or with any other value) nothing is ever written. A file name may hold any
// byte, so everything the trace writes goes through `printableText`: no name can end a line early,
// forge one, or reach a terminal as a control sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The dialect of printf that the compiler checks the formats against: the C library's, which the
// Windows build takes from MinGW-w64 (C99's, cmake/Windows.cmake) instead of the system's.
#ifndef VESMARIN_PRINTF_DIALECT
#define VESMARIN_PRINTF_DIALECT printf
#endif

namespace os {

// Empties the calling thread's notes.
void beginCall();

// Adds a note, formatted as printf does; the line breaks that end a library's message are left
// out, any other byte is kept. A note is cut at 400 bytes, and beyond eight notes of a call the
// oldest one is left out.
void noteFailure(const char* format, ...) __attribute__((format(VESMARIN_PRINTF_DIALECT, 1, 2)));

// The calling thread's notes kept since beginCall, oldest first, and how many were left out. A
// note may hold any byte a name held: show it through printableText.
std::vector<std::string> failureNotes();
std::size_t leftOutNotes();

// The calling thread's notes in one line, oldest first, each through printableText, joined by
// "; ": for an answer that carries its reason, which no name quoted from a file nor a library's
// message can break or turn into a terminal's control sequence.
std::string failureReason();

// True when VESMARIN_TRACE is "1".
bool tracing();

// `text` as one line of printable text: valid UTF-8 but for control characters stays as it is; a
// backslash becomes "\\" (so that no escape below can be forged), a line feed "\n", a carriage
// return "\r", a tab "\t", and every other control character (C0, DEL, and the C1 controls that
// terminals obey as well) and every byte that is no part of valid UTF-8 "\xhh", each byte on its
// own, in lower-case hex.
std::string printableText(std::string_view text);

// When tracing: one line "vesmarin: FUNCTION: FILE: answer ANSWER", then one line per note
// ("vesmarin:   NOTE"), after a line that counts the notes left out, if any, each part through
// printableText; the lines go out in one write, so that the traces of calls on other threads do
// not interleave with them. Writes nothing otherwise.
void traceFailure(const char* function, const char* file, const char* answer);

}  // namespace os
