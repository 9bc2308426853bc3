// The function frame: arguments reach the body by position, the body's result reaches the
// interpreter's descriptor, and no exception gets past the frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/failure.h"
#include "rexx/function_frame.h"

namespace vesmarin {
namespace {

// Runs `body` as the interpreter would: its block of 256 bytes, the descriptors of `args` (null for
// an argument left out). Answers the result text.
std::string call(FunctionBody body, std::vector<const char*> args = {}) {
  std::vector<RXSTRING> descriptors;
  for (const char* a : args) {
    descriptors.push_back(RXSTRING{a != nullptr ? std::char_traits<char>::length(a) : 0,
                                   const_cast<char*>(a)});
  }
  char block[256];
  RXSTRING retstr{sizeof block, block};
  EXPECT_EQ(runFunction("TILOTEST", body, descriptors.size(), descriptors.data(), &retstr), 0u);
  return std::string(retstr.strptr, retstr.strlength);
}

TEST(FunctionFrame, PassesTheArgumentsByPositionAndAnswersTheBodysResult) {
  const FunctionBody describeArguments = [](const rexxapi::Arguments& args, var& result) {
    result.cpy(static_cast<int>(args.count()));
    for (std::size_t k = 1; k <= args.count() + 1; ++k) {
      result.cat(var(" ")).cat(var(args.present(k) ? args.text(k) : "-"));
    }
  };
  EXPECT_EQ(call(describeArguments), "0 -");
  EXPECT_EQ(call(describeArguments, {"a", nullptr, ""}), "3 a -  -");
}

TEST(FunctionFrame, AnswersACodeForEveryExceptionInPlaceOfThePartialResult) {
  const struct {
    const char* what;
    FunctionBody body;
    const char* result;
  } cases[] = {
      {"no memory",
       [](const rexxapi::Arguments&, var& result) {
         result.cpy("partial");
         throw std::bad_alloc();
       },
       "8"},
      {"a size that can't be allocated",
       [](const rexxapi::Arguments&, var& result) {
         result.cpy("partial");
         std::vector<char> huge;
         huge.reserve(huge.max_size() + 1);
       },
       "8"},
      {"a standard library failure",
       [](const rexxapi::Arguments&, var&) {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       "31"},
      {"something that is no std::exception",
       [](const rexxapi::Arguments&, var&) { throw 42; }, "31"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.body), c.result) << c.what;
}

TEST(FunctionFrame, TracesItsAnswerToAnExceptionAndStartsEachCallWithoutNotes) {
  const FunctionBody failing = [](const rexxapi::Arguments&, var&) {
    throw std::runtime_error("a reason");
  };
  os::noteFailure("left over from before the call");
  setenv("VESMARIN_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(call(failing), "31");
  const std::string traced = testing::internal::GetCapturedStderr();
  unsetenv("VESMARIN_TRACE");
  EXPECT_EQ(traced, "vesmarin: TILOTEST: : answer 31\nvesmarin:   exception: a reason\n");
}

}  // namespace
}  // namespace vesmarin
