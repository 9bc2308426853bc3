// The failure notes: what is kept of a call's notes, what the trace writes with and without
// VESMARIN_TRACE, and how it shows names that hold any byte.
#include "platform/os/failure.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Notes = std::vector<std::string>;

TEST(FailureNotes, LoseTheirEndingLineBreaksAndBeginCallEmptiesThem) {
  os::beginCall();
  os::noteFailure("PNG: %s (%d)", "CRC error\n", 7);
  os::noteFailure("first\r\nsecond\r\n\n");
  EXPECT_EQ(os::failureNotes(), (Notes{"PNG: CRC error\n (7)", "first\r\nsecond"}));
  os::noteFailure("%s", std::string(1000, 'x').c_str());
  EXPECT_EQ(os::failureNotes().back(), std::string(400, 'x'));
  os::beginCall();
  EXPECT_TRUE(os::failureNotes().empty());
  EXPECT_EQ(os::leftOutNotes(), 0u);
}

TEST(FailureNotes, MakeOneReasonOfPrintableText) {
  os::beginCall();
  EXPECT_EQ(os::failureReason(), "");
  const struct {
    const char* note;
    const char* shown;
  } cases[] = {
      {"tab\tescape\x1b[2J del\x7f back\\slash", "tab\\tescape\\x1b[2J del\\x7f back\\\\slash"},
      {"UTF-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "UTF-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"C1 \xc2\x85 NBSP \xc2\xa0", "C1 \\xc2\\x85 NBSP \xc2\xa0"},
      {"lone \x80, overlong \xc0\xaf, surrogate \xed\xa0\x80",
       "lone \\x80, overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80 \xf5, cut \xe2\x82", "beyond \\xf4\\x90\\x80\\x80 \\xf5, cut \\xe2\\x82"},
  };
  for (const auto& c : cases) {
    os::beginCall();
    os::noteFailure("%s", c.note);
    EXPECT_EQ(os::failureReason(), c.shown) << c.note;
  }
  os::beginCall();
  os::noteFailure("PNG: CRC error");
  os::noteFailure("PNG: image data: damaged");
  EXPECT_EQ(os::failureReason(), "PNG: CRC error; PNG: image data: damaged");
}

TEST(FailureNotes, KeepTheLatestEightAndCountTheOthers) {
  os::beginCall();
  for (int i = 0; i < 20; ++i) os::noteFailure("row %d", i);
  const Notes kept = os::failureNotes();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front(), "row 12");
  EXPECT_EQ(kept.back(), "row 19");
  EXPECT_EQ(os::leftOutNotes(), 12u);
}

TEST(FailureNotes, BelongToTheirThread) {
  os::beginCall();
  os::noteFailure("here");
  std::thread([] {
    EXPECT_TRUE(os::failureNotes().empty());
    os::noteFailure("there");
  }).join();
  EXPECT_EQ(os::failureNotes(), (Notes{"here"}));
}

TEST(PrintableText, EscapesControlsBackslashesAndWhatIsNotUtf8) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain name.png", "plain name.png"},
      {"a\\b\\x1b", "a\\\\b\\\\x1b"},  // an escape written in the name stays visible as one
      {"line\nfeed\rreturn\ttab", "line\\nfeed\\rreturn\\ttab"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"\xc2\x9b" "31m \xc2\x85", "\\xc2\\x9b31m \\xc2\\x85"},  // C1 controls: CSI, NEL
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"\x80 \xbf \xc0\xaf \xc1\xbf", "\\x80 \\xbf \\xc0\\xaf \\xc1\\xbf"},  // strays, overlong
      {"\xe0\x80\xaf \xed\xa0\x80 \xf0\x80\x80\x80",  // overlong, a surrogate, overlong
       "\\xe0\\x80\\xaf \\xed\\xa0\\x80 \\xf0\\x80\\x80\\x80"},
      {"\xf4\x90\x80\x80 \xf5 \xff", "\\xf4\\x90\\x80\\x80 \\xf5 \\xff"},  // beyond U+10FFFF
      {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence that the text ends inside
      {"\xe2\x82\n", "\\xe2\\x82\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::printableText(c.text), c.shown) << c.shown;
}

std::string tracedWith(const char* variable) {
  if (variable == nullptr) {
    unsetenv("VESMARIN_TRACE");
  } else {
    setenv("VESMARIN_TRACE", variable, 1);
  }
  os::beginCall();
  for (int i = 0; i < 9; ++i) os::noteFailure("note %d", i);
  testing::internal::CaptureStderr();
  os::traceFailure("tiloReSize", "a.png", "30");
  unsetenv("VESMARIN_TRACE");
  return testing::internal::GetCapturedStderr();
}

TEST(FailureTrace, WritesTheCallAndItsNotesOnlyWhenTheVariableIsOne) {
  std::string expected =
      "vesmarin: tiloReSize: a.png: answer 30\n"
      "vesmarin:   (earlier notes left out: 1)\n";
  for (int i = 1; i < 9; ++i) expected += "vesmarin:   note " + std::to_string(i) + "\n";
  EXPECT_EQ(tracedWith("1"), expected);
  for (const char* off : {static_cast<const char*>(nullptr), "", "0", "yes", "1 "}) {
    EXPECT_EQ(tracedWith(off), "") << (off ? off : "(unset)");
  }
}

// A name that tries to end its line and write one of its own, and to clear the screen: the trace
// shows it on its own line, escaped, and holds no control byte but its line ends.
TEST(FailureTrace, NamesCannotForgeLinesNorReachTheTerminal) {
  const std::string forged = "vesmarin: tiloReSize: forged.png: answer 0";
  const std::string name = "a.png\n" + forged + "\x1b[2J\xff";
  setenv("VESMARIN_TRACE", "1", 1);
  os::beginCall();
  os::noteFailure("%s: no image format has this extension", name.c_str());
  testing::internal::CaptureStderr();
  os::traceFailure("tiloReSize", name.c_str(), "11");
  unsetenv("VESMARIN_TRACE");
  const std::string shown = "a.png\\n" + forged + "\\x1b[2J\\xff";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesmarin: tiloReSize: " + shown + ": answer 11\n"
            "vesmarin:   " + shown + ": no image format has this extension\n");
}

}  // namespace
