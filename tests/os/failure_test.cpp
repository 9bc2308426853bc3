// The failure notes: what is kept of a call's notes, and what the trace writes with and without
// VESMARIN_TRACE.
#include "platform/os/failure.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Notes = std::vector<std::string>;

TEST(FailureNotes, AreOneLineEachAndBeginCallEmptiesThem) {
  os::beginCall();
  os::noteFailure("PNG: %s (%d)", "CRC error\n", 7);
  os::noteFailure("first\r\nsecond\n");
  EXPECT_EQ(os::failureNotes(), (Notes{"PNG: CRC error  (7)", "first  second"}));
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

}  // namespace
